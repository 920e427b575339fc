// The trial open of the port listings is bounded: a device that never answers its open
// is reported after the wait, and the listing goes on while that open still hangs. The
// open is given: one that blocks until the test lets it go, with a wait of a few ms.

#include "serial/LocalPort.h"

#include <QHostAddress>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

using platform::OpenCheck;

namespace {

// An open that does not return until release(); the test holds it in hand.
struct HangingOpen {
    std::mutex mutex;
    std::condition_variable released;
    bool free = false;
    std::atomic<bool> entered{false};
    std::atomic<bool> returned{false};

    void release() {
        const std::lock_guard lock(mutex);
        free = true;
        released.notify_all();
    }
};

constexpr int ShortWaitMs = 20;
// Long enough never to be reached by an open that answers at once.
constexpr int LongWaitMs = 60000;

}  // namespace

TEST(PortOpen, ADeviceThatNeverAnswersIsGivenUpAfterTheWait) {
    const auto hanging = std::make_shared<HangingOpen>();
    const OpenCheck check = platform::boundedOpen(
        QStringLiteral("\\\\.\\COM3"),
        [hanging](const QString&) {
            hanging->entered = true;
            std::unique_lock lock(hanging->mutex);
            hanging->released.wait(lock, [&] { return hanging->free; });
            hanging->returned = true;
            return OpenCheck{};
        },
        ShortWaitMs);
    EXPECT_EQ(check.error, QSerialPort::TimeoutError);
    EXPECT_EQ(check.reason, QStringLiteral("did not answer its open within 0.02 s"));
    EXPECT_TRUE(hanging->entered.load());
    EXPECT_FALSE(hanging->returned.load()) << "the answer came without waiting for the open";
    hanging->release();  // the abandoned thread ends on its own
}

TEST(PortOpen, AnAnswerWithinTheWaitIsPassedOn) {
    struct Case {
        const char* what;
        OpenCheck answer;
    };
    const Case cases[] = {
        {"opened", {}},
        {"refused", {QSerialPort::PermissionError, QStringLiteral("Permission denied")}},
        {"not there", {QSerialPort::DeviceNotFoundError, QStringLiteral("No such file or directory")}},
    };
    for (const Case& c : cases) {
        QString asked;
        const OpenCheck check = platform::boundedOpen(
            QStringLiteral("/dev/ttyUSB0"),
            [&c](const QString& device) {
                OpenCheck answer = c.answer;
                if (!answer.reason.isEmpty()) answer.reason += QStringLiteral(" (") + device + QLatin1Char(')');
                return answer;
            },
            LongWaitMs);
        EXPECT_EQ(check.error, c.answer.error) << c.what;
        EXPECT_EQ(check.reason, c.answer.reason.isEmpty() ? QString() : c.answer.reason + QStringLiteral(" (/dev/ttyUSB0)"))
            << c.what;
    }
}

TEST(PortOpen, NoDeviceAndNetworkAddressesAreNotOpenedAsSerialPorts) {
    EXPECT_EQ(platform::openFailureReason(QString()), QStringLiteral("no device"));
    // A network port is connected to and closed again: one that listens opens, and once
    // it listens no more the network's reason is given (no serial open, no bound).
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QString address = QStringLiteral("socket://127.0.0.1:%1").arg(server.serverPort());
    const OpenCheck opened = platform::checkOpen(address);
    EXPECT_EQ(opened.reason, QString());
    EXPECT_EQ(opened.error, QSerialPort::NoError);
    server.close();
    const OpenCheck refused = platform::checkOpen(address);
    EXPECT_FALSE(refused.reason.isEmpty());
    EXPECT_NE(refused.error, QSerialPort::NoError);
    EXPECT_NE(refused.error, QSerialPort::TimeoutError);
}
