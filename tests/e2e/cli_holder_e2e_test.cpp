// isdn-ta-cli on a port that another program holds: one isdn-ta-cli upgrades a simulated
// TA, a second asked for the same port fails at once and names the first with its PID.

#include "e2e/Harness.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

using namespace std::chrono;

namespace {

bool waitForText(const std::string& path, const std::string& text, milliseconds limit) {
    const auto deadline = steady_clock::now() + limit;
    while (readFile(path).find(text) == std::string::npos) {
        if (steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(milliseconds(20));
    }
    return true;
}

TEST(CliHolderEndToEnd, APortHeldByAnotherProgramFailsNamingItsHolder) {
    TempDir dir;
    const std::string link = dir.path() + "/ta";
    const auto sim = startSimulator(link, {});
    ASSERT_TRUE(sim);

    // The first holds the port from the firmware's first line for as long as the transfer
    // of 4000 lines takes (at least 16 s).
    const std::string log = dir.path() + "/first.log";
    Child first({CLI_PATH, "upgrade", "--log", log, "--file", std::string(SAMPLE_DIR) + "/fw-4000.s37", link}, {"LC_ALL=C"});
    ASSERT_TRUE(waitForText(log, " tx S3", seconds(120))) << readFile(log);

    Child second({CLI_PATH, "detect", "--json", link}, {"LC_ALL=C"});
    const int status = second.waitExit(seconds(60));
    second.expect("\x01 never printed", milliseconds(300));  // what is still in the pipe
    std::string out;
    for (const std::string& line : second.lines()) out += line + '\n';
    const bool firstStillHolds = first.running();

    // The first is stopped at once (a second signal), so the test does not wait out its transfer.
    ::kill(first.pid(), SIGINT);
    std::this_thread::sleep_for(milliseconds(300));
    ::kill(first.pid(), SIGINT);
    EXPECT_EQ(first.waitExit(seconds(60)), 130);

    ASSERT_TRUE(firstStillHolds) << "the first ended before the second asked for the port";
    EXPECT_EQ(status, 1) << out;
    const QJsonObject report = QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
    const QJsonArray ports = report[QStringLiteral("ports")].toArray();
    ASSERT_EQ(ports.size(), 1) << out;
    const std::string reason = ports[0][QStringLiteral("reason")].toString().toStdString();
    EXPECT_EQ(ports[0][QStringLiteral("result")].toString().toStdString(), "failed") << out;
    EXPECT_NE(reason.find(link + " is in use: "), std::string::npos) << reason;
    EXPECT_NE(reason.find("held by isdn-ta-cli (pid " + std::to_string(first.pid()) + ")"), std::string::npos) << reason;
}

// A program that keeps its claim in a lock file holding its PID alone (lockdev's and
// minicom's "%10d\n"): the port is not taken, the holder is named, and its lock stays.
TEST(CliHolderEndToEnd, ALockFileOfALiveProgramKeepsThePortInAnyForm) {
    const std::string lockDir = "/run/lock";
    if (::access(lockDir.c_str(), W_OK) != 0) GTEST_SKIP() << lockDir << " cannot be written here";
    TempDir dir;
    // The lock is named by the device's file name, as lockdev names it: a name of this test's
    // own, so that no other test's TA on a link of the same name is held meanwhile.
    const std::string link = dir.path() + "/ta-held-" + std::to_string(::getpid());
    const auto sim = startSimulator(link, {});
    ASSERT_TRUE(sim);
    Child holder({"/bin/sleep", "120"}, {});
    const std::string lock = lockDir + "/LCK.." + link.substr(link.rfind('/') + 1);
    {
        char text[16];
        std::snprintf(text, sizeof text, "%10d\n", int(holder.pid()));
        std::ofstream(lock) << text;
    }

    Child cli({CLI_PATH, "detect", "--json", link}, {"LC_ALL=C"});
    const int status = cli.waitExit(seconds(60));
    cli.expect("\x01 never printed", milliseconds(300));
    std::string out;
    for (const std::string& line : cli.lines()) out += line + '\n';
    const bool lockKept = !readFile(lock).empty();
    ::kill(holder.pid(), SIGTERM);
    holder.waitExit(seconds(10));
    std::remove(lock.c_str());

    EXPECT_EQ(status, 1) << out;
    const QJsonObject report = QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
    const std::string reason = report[QStringLiteral("ports")].toArray()[0][QStringLiteral("reason")].toString().toStdString();
    EXPECT_NE(reason.find("held by sleep (pid " + std::to_string(holder.pid()) + ")"), std::string::npos) << reason;
    EXPECT_TRUE(lockKept) << "the other program's lock was removed";
}

}  // namespace
