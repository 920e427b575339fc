// The port's thread and its open: a device whose open never returns (a wedged driver, a
// COM port under wine that blocks) fails the open after the wait, and the thread it holds
// cleans up after itself once the open does return.

#include "serial/ThreadedSerial.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>

#include <gtest/gtest.h>

#include <memory>

using namespace platform;

namespace {

constexpr int WaitMs = 200;
constexpr int GenerousMs = 10000;

// A device that does nothing; it says when it is closed and when the worker is freed.
class QuietWorker : public serialdetail::PortWorker {
public:
    QuietWorker(std::shared_ptr<QSemaphore> closed, std::shared_ptr<QSemaphore> freed)
        : closed_(std::move(closed)), freed_(std::move(freed)) {}
    ~QuietWorker() override { freed_->release(); }
    void purgeInput() override {}
    void purgeOutput() override {}

protected:
    void send(const QByteArray&) override {}
    qint64 unsentBytes() const override { return 0; }
    void closeDevice() override { closed_->release(); }
    bool takeLast() override { return false; }
    void endLine() override {}

private:
    std::shared_ptr<QSemaphore> closed_;
    std::shared_ptr<QSemaphore> freed_;
};

// Opens through the port's thread with an open that returns only once `answer` is given.
class WedgedSerial : public ThreadedSerial {
public:
    bool open(int /*comNumber*/) override {
        auto* worker = new QuietWorker(closed, freed);
        error = startPort(QStringLiteral("COM3"), worker, [answer = answer] {
            answer->acquire();
            return SerialError{};
        }, WaitMs);
        return error.reason.isEmpty();
    }

    std::shared_ptr<QSemaphore> answer = std::make_shared<QSemaphore>();
    std::shared_ptr<QSemaphore> closed = std::make_shared<QSemaphore>();
    std::shared_ptr<QSemaphore> freed = std::make_shared<QSemaphore>();
    SerialError error;
};

TEST(ThreadedSerialOpen, AnOpenThatDoesNotAnswerFailsAfterTheWaitAndItsThreadCleansUpLater) {
    WedgedSerial port;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(port.open(3));
    const qint64 tookMs = clock.elapsed();
    EXPECT_GE(tookMs, WaitMs);
    EXPECT_LT(tookMs, GenerousMs);
    EXPECT_EQ(port.error.code, QSerialPort::TimeoutError);
    EXPECT_EQ(port.error.reason, QStringLiteral("did not answer its open within 0.2 s"));
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(port.closed->tryAcquire()) << "closed before its open returned";

    // The open returns at last: what it opened is closed at once, the thread ends, and its
    // worker is freed on this thread.
    port.answer->release();
    EXPECT_TRUE(port.closed->tryAcquire(1, GenerousMs));
    QElapsedTimer waited;
    waited.start();
    while (!port.freed->tryAcquire() && waited.elapsed() < GenerousMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_LT(waited.elapsed(), GenerousMs) << "the left thread's worker was never freed";

    // The backend opens again, on a thread of its own, as if nothing had happened.
    port.answer->release();
    EXPECT_TRUE(port.open(3));
    EXPECT_TRUE(port.isOpen());
    port.close();
    EXPECT_FALSE(port.isOpen());
    EXPECT_TRUE(port.closed->tryAcquire(1, GenerousMs));
    EXPECT_TRUE(port.freed->tryAcquire()) << "a closed port's worker is freed at once";
}

// An open that answers within the wait is as if there were no wait.
TEST(ThreadedSerialOpen, AnOpenThatAnswersInTimeOpens) {
    WedgedSerial port;
    port.answer->release();
    EXPECT_TRUE(port.open(3));
    EXPECT_EQ(port.error.code, QSerialPort::NoError);
    EXPECT_TRUE(port.isOpen());
    port.close();
    EXPECT_TRUE(port.closed->tryAcquire(1, GenerousMs));
}

}  // namespace
