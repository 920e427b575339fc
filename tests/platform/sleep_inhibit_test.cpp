// Keeping the machine awake during an upgrade: the process's one inhibitor behind the
// requests of its sessions, and the Qt backend's request. The window, which asks for it
// from the start of an upgrade run to its end, is tests/ui/window_awake_test.cpp.

#include "platform/QtCorePlatform.h"
#include "platform/SleepInhibitor.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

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

}  // namespace
