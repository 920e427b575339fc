// Keeping the machine awake during an upgrade: the process's one inhibitor behind the
// requests of its sessions, the Qt backend's request, and the window, which asks for it
// from the start of an upgrade run to its end, whether the run succeeds or fails (virtual
// time, a scripted TA).

#include "support/VirtualTimeFixture.h"

#include "platform/QtCorePlatform.h"
#include "platform/SleepInhibitor.h"
#include "support/ScriptedDevice.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace platform;

// Notes what it is asked; takes a lock unless told to fail.
class FakeInhibitor : public SleepInhibitor {
public:
    bool take(const QString& who, const QString& why) override {
        calls.push_back("take");
        lastWho = who;
        lastWhy = why;
        return !refuse;
    }
    void release() override { calls.push_back("release"); }

    std::vector<std::string> calls;
    QString lastWho, lastWhy;
    bool refuse = false;
};

// Puts a fake under the process's requests for one test.
class FakeInhibitorTest : public ::testing::Test {
protected:
    void SetUp() override { AwakeRequest::useInhibitor(fake); }
    void TearDown() override { AwakeRequest::useInhibitor(nullptr); }
    std::shared_ptr<FakeInhibitor> fake = std::make_shared<FakeInhibitor>();
};

using AwakeRequestTest = FakeInhibitorTest;

// Two sessions (isdn-ta-cli upgrading two TAs) share one lock: taken when the first goes
// on, given back when the last goes off; repeating a state asks nothing.
TEST_F(AwakeRequestTest, OneLockForTheProcessWhileAnyRequestIsOn) {
    struct Step {
        int request;
        bool on;
        std::vector<std::string> calls;  // all calls so far
        bool held;
    };
    const Step steps[] = {
        {0, true, {"take"}, true},
        {0, true, {"take"}, true},
        {1, true, {"take"}, true},
        {0, false, {"take"}, true},
        {0, false, {"take"}, true},
        {1, false, {"take", "release"}, false},
        {1, true, {"take", "release", "take"}, true},
    };
    AwakeRequest requests[2];
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        requests[steps[i].request].set(steps[i].on);
        EXPECT_EQ(fake->calls, steps[i].calls);
        EXPECT_EQ(AwakeRequest::held(), steps[i].held);
    }
    EXPECT_FALSE(fake->lastWho.isEmpty());
    EXPECT_FALSE(fake->lastWhy.isEmpty());
}

// A request that ends with its owner (a session that goes away in mid-upgrade) gives the
// lock back; a lock the system refused is not given back, and the next upgrade asks again.
TEST_F(AwakeRequestTest, AGoneRequestGivesBackAndARefusedLockIsAskedForAgain) {
    {
        AwakeRequest request;
        request.set(true);
    }
    EXPECT_EQ(fake->calls, (std::vector<std::string>{"take", "release"}));
    EXPECT_FALSE(AwakeRequest::held());

    fake->calls.clear();
    fake->refuse = true;
    AwakeRequest request;
    request.set(true);
    EXPECT_FALSE(AwakeRequest::held());
    request.set(false);
    fake->refuse = false;
    request.set(true);
    EXPECT_EQ(fake->calls, (std::vector<std::string>{"take", "take"}));
    EXPECT_TRUE(AwakeRequest::held());
}

using QtCoreAwakeTest = FakeInhibitorTest;

// The Qt backend's stayAwake is one request per platform: a platform destroyed while on
// gives the lock back.
TEST_F(QtCoreAwakeTest, EachPlatformIsOneRequest) {
    auto first = std::make_unique<QtCorePlatform>();
    QtCorePlatform second;
    first->stayAwake(true);
    second.stayAwake(true);
    second.stayAwake(false);
    EXPECT_TRUE(AwakeRequest::held());
    first.reset();
    EXPECT_FALSE(AwakeRequest::held());
    EXPECT_EQ(fake->calls, (std::vector<std::string>{"take", "release"}));
}

#if defined(Q_OS_WIN)
// Windows' inhibitor: taken, given back, and taken again after that (a keeper thread left
// waiting would hang the release, one left behind would fail the second round).
TEST(SystemInhibitorTest, OnWindowsTheExecutionStateIsTakenAndGivenBack) {
    const auto inhibitor = makeSystemSleepInhibitor();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(inhibitor->take(QStringLiteral("isdn-ta-tool"), QStringLiteral("test")));
        inhibitor->release();
    }
}
#else
// Without a system bus (a container, a build machine) the system's inhibitor takes nothing
// and says nothing: the upgrade goes on as it would.
TEST(SystemInhibitorTest, WithoutASystemBusNothingIsTakenAndNothingIsSaid) {
    const QByteArray saved = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/isdn-ta-test-bus");
    std::FILE* captured = std::tmpfile();
    ASSERT_NE(captured, nullptr);
    std::fflush(stderr);
    const int savedStderr = ::dup(2);
    ::dup2(::fileno(captured), 2);

    const auto inhibitor = makeSystemSleepInhibitor();
    const bool taken = inhibitor->take(QStringLiteral("isdn-ta-tool"), QStringLiteral("test"));
    inhibitor->release();

    std::fflush(stderr);
    ::dup2(savedStderr, 2);
    ::close(savedStderr);
    const long said = std::ftell(captured);
    std::fclose(captured);
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", saved);
    EXPECT_FALSE(taken);
    EXPECT_EQ(said, 0) << "something was said on standard error";
}
#endif

// ---------------------------------------------------------------- the window's upgrade run

// The virtual backend, noting every change of the stay-awake state with the job then.
class AwakePlatform : public VirtualPlatform {
public:
    struct Change {
        bool on;
        qint64 atMs;
    };
    void stayAwake(bool on) override {
        if (on != on_) changes.push_back({on, nowMs()});
        on_ = on;
    }
    bool on() const { return on_; }
    std::vector<Change> changes;

private:
    bool on_ = false;
};

class WindowAwakeTest : public VirtualTimeFixture<AwakePlatform> {
protected:
    static constexpr int TaCom = 3;

    ~WindowAwakeTest() override { form.reset(); }

    std::shared_ptr<ScriptedDevice> attachScripted() {
        auto device = std::make_shared<ScriptedDevice>();
        vp.attach(TaCom, device);
        return device;
    }

    // The window idle after a detection that found the TA on COM3, the file in Edit1.
    void startIdle(const QByteArray& firmware) {
        const QString path = dir.filePath(QStringLiteral("fw.s37"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(firmware);
        file.close();
        start();
        form->Session.Close();
        form->ComPort->setText(QStringLiteral("COM%1").arg(TaCom));
        form->Edit1->setText(path);
    }

    // Clicks Upgrade, does what the test does then, and runs until the run is over;
    // whether the state was on at every step of the run.
    bool runUpgrade(const std::function<void()>& afterClick) {
        bool onThroughout = true;
        form->UPGRADE->click();
        EXPECT_EQ(form->Session.job(), Job::UpgradeRun);
        onThroughout &= vp.on();
        afterClick();
        // Looked at after every event of the run, up to the one that ends it.
        EXPECT_TRUE(vp.runUntil(
            [&] {
                const bool running = form->Session.job() == Job::UpgradeRun;
                if (running) onThroughout &= vp.on();
                return !running;
            },
            120000));
        return onThroughout;
    }

    QTemporaryDir dir;
};

const QByteArray FirmwareText = "S1-A\r\nS1-B\r\nS9-END\r\n";

// On at the click that starts the run, off when it ends: a whole run, a TA that never
// answers ATUPG (the watchdog ends it), a file gone by its transfer step (an error ends it).
TEST_F(WindowAwakeTest, TheMachineStaysAwakeFromTheRunsStartToItsEndHoweverItEnds) {
    struct Case {
        const char* name;
        bool answers;
        bool fileGone;
        bool succeeds;
    };
    const Case cases[] = {
        {"whole run", true, false, true},
        {"no answer", false, false, false},
        {"file gone", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto ta = attachScripted();
        if (c.answers) {
            ta->on("ATUPG\r", "ATUPG\r\r\nISDN TA upgrade procedure starts:\r\nErase flash and load new driver (Y/N)?\r\n", 10);
            ta->on("Y\r", "Y\r\r\nErasing flash ...\r\n", 10);
            ta->on("Y\r", "Erase done, send the file now\r\n", 1500);
            ta->on("S9-END\r", "\r\nDownload complete, 3 lines, 0 errors. Reset now <Y/N>?\r\n", 10);
            ta->on("N\r", "N\r\r\nRestarting ...\r\n", 10);
            for (const QByteArray& command : QByteArrayList{"AT", "ATH3", "ATZ"})
                ta->on(command + "\r", command + "\r\r\nOK\r\n", 10);
            ta->on("ATI0\r", "ATI0\r\r\nISDN TA V9.99\r\n\r\nOK\r\n", 10);
        }
        startIdle(FirmwareText);
        vp.changes.clear();
        const qint64 click = vp.nowMs();
        EXPECT_TRUE(runUpgrade([&] {
            if (c.fileGone) QFile::remove(form->Edit1->text());
        }));
        EXPECT_EQ(form->Panel14->text() == slotText(*form, StatusMoment::UpgradeDone), c.succeeds);
        EXPECT_EQ(vp.boxes().empty(), !c.fileGone);
        ASSERT_EQ(vp.changes.size(), 2u);
        EXPECT_TRUE(vp.changes[0].on);
        EXPECT_EQ(vp.changes[0].atMs, click);
        EXPECT_FALSE(vp.changes[1].on);
        EXPECT_FALSE(vp.on());
        form.reset();
        vp.detach(TaCom);
    }
}

}  // namespace
