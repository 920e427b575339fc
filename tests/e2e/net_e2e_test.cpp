// The programs against ta-sim served by the real ser2net on 127.0.0.1: one RFC 2217 and
// one raw TCP listener on free ports, from a generated ser2net 4 configuration, both over
// the simulator's pseudo-terminal. isdn-ta-cli detects, reads, writes and upgrades over
// each (every firmware byte checked at the simulator), the window finds the TA on the COM
// slot its settings file maps to an rfc2217:// address, and ser2net stopped in mid-transfer fails the run as a
// lost line. Without ser2net these tests skip, except under CI=true, where they fail.

#include "CliRun.h"
#include "Harness.h"
#include "Ser2net.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

using namespace std::chrono;

namespace {

const std::string BigFirmware = std::string(SAMPLE_DIR) + "/fw-4000.s37";
const char OldVersion[] = "ISDN TA KPX7710 V2.27";
const std::string ScanEnd = "status Select COM PORT and FILE,Press [UPGRADE]...";

// isdn-ta-cli to its end, every COM slot but those in env on a path that does not exist.
CliRun runCli(const std::vector<std::string>& args, milliseconds limit, std::vector<std::string> env = {},
              const std::function<void(Child&)>& meanwhile = {}) {
    const CliProgram cli{{CLI_PATH}, [](int n) { return "/nonexistent/isdn-net-tty" + std::to_string(n); }};
    env.push_back("LC_ALL=C");
    return runCliProgram(cli, args, limit, env, meanwhile);
}

}  // namespace

TEST(NetEndToEnd, CliDetectsReadsWritesAndUpgradesOverRfc2217AndRawTcp) {
    REQUIRE_SER2NET(program);
    for (const bool rfc2217 : {true, false}) {
        SCOPED_TRACE(rfc2217 ? "rfc2217" : "raw tcp");
        TempDir dir;
        const std::string link = dir.path() + "/ttyTA";
        const std::string capture = dir.path() + "/received.bin";
        auto sim = startSimulator(link, {"--capture", capture, "--state", dir.path() + "/state"});
        Ser2net server(program, dir.path(), link);
        ASSERT_TRUE(server.ready()) << "ser2net did not start";
        const std::string address = rfc2217 ? server.rfc2217() : server.raw();

        // Through a COM slot that names the address, and as a PORT argument.
        const CliRun detect = runCli({"detect", "--json", "COM4"}, seconds(120), {"ISDN_TA_COM4=" + address});
        ASSERT_EQ(detect.status, 0) << detect.out;
        EXPECT_EQ(text(firstPort(detect)["old-version"]), OldVersion);
        EXPECT_EQ(text(firstPort(detect)["device"]), address);

        const CliRun write = runCli({"write", "--json", "--set", "spid1=0101", "--set", "msn1=5551234", address}, seconds(120));
        ASSERT_EQ(write.status, 0) << write.out;
        const CliRun read = runCli({"read", address}, seconds(120));
        ASSERT_EQ(read.status, 0) << read.out;
        EXPECT_NE(read.out.find("spid1=0101"), std::string::npos) << read.out;
        EXPECT_NE(read.out.find("msn1=5551234"), std::string::npos) << read.out;

        const CliRun upgrade = runCli({"upgrade", "--json", "--file", BigFirmware, address}, seconds(300));
        ASSERT_EQ(upgrade.status, 0) << upgrade.out;
        EXPECT_EQ(text(firstPort(upgrade)["result"]), "succeeded");
        sim.reset();  // ta-sim writes its capture when it ends
        EXPECT_EQ(readFile(capture), linesWithCr(BigFirmware));
    }
}

TEST(NetEndToEnd, Ser2netStoppedInMidTransferFailsTheRunAsALostLine) {
    REQUIRE_SER2NET(program);
    TempDir dir;
    const std::string link = dir.path() + "/ttyTA";
    auto sim = startSimulator(link, {});
    Ser2net server(program, dir.path(), link);
    ASSERT_TRUE(server.ready()) << "ser2net did not start";
    const std::string log = dir.path() + "/dialogue.log";
    const CliRun run = runCli({"upgrade", "--json", "--log", log, "--file", BigFirmware, server.rfc2217()}, seconds(300), {},
                              [&](Child&) {
                                  // Stopped once a few hundred firmware lines have gone.
                                  const auto deadline = steady_clock::now() + seconds(120);
                                  for (;;) {
                                      const std::string sofar = readFile(log);
                                      const auto lines = std::count(sofar.begin(), sofar.end(), '\n');
                                      if (sofar.find("tx S3") != std::string::npos && lines >= 300) break;
                                      if (steady_clock::now() > deadline) break;
                                      std::this_thread::sleep_for(milliseconds(50));
                                  }
                                  server.stop();
                              });
    EXPECT_EQ(run.status, 1) << run.out;
    const QJsonObject port = firstPort(run);
    EXPECT_EQ(text(port["result"]), "failed");
    // Killed, the server's system closes its side; with bytes of ours still unread there, as a reset.
    const std::string reason = text(port["reason"]);
    EXPECT_TRUE(reason.find("line lost (the server closed the connection)") != std::string::npos ||
                reason.find("line lost (the connection was reset)") != std::string::npos)
        << reason;
}

TEST(NetEndToEnd, TheWindowFindsTheTaOnTheComSlotItsSettingsFileMapsToAnRfc2217Address) {
    REQUIRE_SER2NET(program);
    TempDir dir;
    const std::string link = dir.path() + "/ttyTA";
    auto sim = startSimulator(link, {});
    Ser2net server(program, dir.path(), link);
    ASSERT_TRUE(server.ready()) << "ser2net did not start";
    // COM3 named only by the settings file, under a configuration folder of the test's own.
    std::filesystem::create_directories(dir.path() + "/config/isdn-ta-tool");
    std::ofstream(dir.path() + "/config/isdn-ta-tool/isdn-ta-tool.ini") << "[ports]\nCOM3=" << server.rfc2217() << "\n";
    std::vector<std::string> env{"XDG_CONFIG_HOME=" + dir.path() + "/config", "ISDN_TA_AUTOMATION=1",
                                 "QT_QPA_PLATFORM=offscreen", "LC_ALL=C", "LANG=C", "LC_MESSAGES=C"};
    for (int n = 1; n <= 8; ++n)
        if (n != 3) env.push_back("ISDN_TA_COM" + std::to_string(n) + "=/nonexistent/isdn-net-tty" + std::to_string(n));

    {
        Child list({TOOL_PATH, "--list-ports"}, env);
        EXPECT_EQ(list.waitExit(seconds(30)), 0);
        list.expect("\x01 never printed", milliseconds(500));
        std::string com3;
        for (const std::string& line : list.lines())
            if (line.rfind("COM3 ", 0) == 0) com3 = line;
        EXPECT_NE(com3.find(server.rfc2217()), std::string::npos) << com3;
        EXPECT_NE(com3.find("settings"), std::string::npos) << com3;
        EXPECT_NE(com3.find("network, RFC 2217"), std::string::npos) << com3;
        EXPECT_EQ(com3.substr(com3.size() - 3), "yes") << com3;
    }

    auto tool = std::make_unique<Child>(std::vector<std::string>{TOOL_PATH}, env);
    ASSERT_NE(tool->expect("ready", seconds(30)), "") << "the program did not start";
    ASSERT_NE(tool->expect("status Detecting COM3...", seconds(30)), "");
    ASSERT_NE(tool->expect(ScanEnd, seconds(60)), "");
    EXPECT_EQ(getValue(*tool, "ComPort").text, "COM3");
    EXPECT_EQ(getValue(*tool, "Panel7").text, OldVersion);
    EXPECT_EQ(getValue(*tool, "CountryType").index, 6);  // the settings were read back
    for (const std::string& line : tool->lines()) EXPECT_EQ(line.rfind("box ", 0), std::string::npos) << line;
    tool->send("quit");
    EXPECT_EQ(tool->waitExit(seconds(20)), 0);
}
