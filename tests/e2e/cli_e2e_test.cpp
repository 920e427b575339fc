// isdn-ta-cli against ta-sim instances on pseudo-terminals, in real time: many TAs at
// once, a line lost in one of them, settings read, written and read again, and Ctrl-C in
// the middle of an upgrade. Limits are generous; assertions are on content and order.

#include "CliRun.h"
#include "Harness.h"

#include "model/Settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono;

namespace {

const std::string SmallFirmware = std::string(SAMPLE_DIR) + "/fw-small.s37";
const std::string BigFirmware = std::string(SAMPLE_DIR) + "/fw-4000.s37";
const char OldVersion[] = "ISDN TA KPX7710 V2.27";
const char NewVersion[] = "ISDN TA KPX7710 V3.01";  // fw-small's S0 header

// isdn-ta-cli; every COM slot is mapped onto a path that does not exist unless env maps it.
// With bothStreams, its output has standard error too.
CliProgram cliProgram(bool bothStreams) {
    CliProgram cli{{CLI_PATH}, [](int n) { return "/nonexistent/isdn-cli-tty" + std::to_string(n); }};
    if (bothStreams) cli.command = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", CLI_PATH};
    return cli;
}

std::unique_ptr<Child> startCli(const std::vector<std::string>& args, std::vector<std::string> env = {},
                                bool bothStreams = false) {
    env.push_back("LC_ALL=C");
    return startCliProgram(cliProgram(bothStreams), args, std::move(env));
}

// isdn-ta-cli with its standard error into stderrFile (its standard output alone is the
// run's output).
std::unique_ptr<Child> startCliWithStderr(const std::vector<std::string>& args, const std::string& stderrFile) {
    CliProgram cli = cliProgram(false);
    cli.command = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>'" + stderrFile + "'", CLI_PATH};
    return startCliProgram(cli, args, {"LC_ALL=C"});
}

// Runs isdn-ta-cli to its end (see startCli).
CliRun runCli(const std::vector<std::string>& args, milliseconds limit, std::vector<std::string> env = {},
              const std::function<void(Child&)>& meanwhile = {}, bool bothStreams = false) {
    env.push_back("LC_ALL=C");
    return runCliProgram(cliProgram(bothStreams), args, limit, std::move(env), meanwhile);
}


// The commands a simulator received, in order, from its --log.
std::vector<std::string> received(const std::string& simLog) {
    std::vector<std::string> out;
    std::istringstream lines(simLog);
    for (std::string line; std::getline(lines, line);) {
        const size_t rx = line.find(" rx ");
        if (rx != std::string::npos) out.push_back(line.substr(rx + 4));
    }
    return out;
}

// The commands a simulator received, in order, from its --log: the chunks joined and cut
// at each CR (as the log writes it), so that a command read in two chunks is one.
std::vector<std::string> commandsReceived(const std::string& simLog) {
    std::string joined;
    for (const std::string& chunk : received(simLog)) joined += chunk.substr(1, chunk.size() - 2);  // its quotes off
    std::vector<std::string> out;
    for (size_t from = 0, cr; (cr = joined.find("\\r", from)) != std::string::npos; from = cr + 2)
        out.push_back(joined.substr(from, cr - from));
    return out;
}

// The lines of a firmware file, without their line ends.
std::vector<std::string> fileLines(const std::string& path) {
    std::vector<std::string> out;
    std::istringstream in(readFile(path));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) out.push_back(line);
    }
    return out;
}

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

bool waitForText(const std::string& path, const std::string& text, milliseconds limit) {
    const auto deadline = steady_clock::now() + limit;
    while (readFile(path).find(text) == std::string::npos) {
        if (steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(milliseconds(5));
    }
    return true;
}

// As waitForText, for text that comes after the first mark in the file.
bool waitForTextAfter(const std::string& path, const std::string& mark, const std::string& text, milliseconds limit) {
    const auto deadline = steady_clock::now() + limit;
    for (;;) {
        const std::string now = readFile(path);
        const size_t at = now.find(mark);
        if (at != std::string::npos && now.find(text, at + mark.size()) != std::string::npos) return true;
        if (steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(milliseconds(5));
    }
}

}  // namespace

TEST(CliEndToEnd, UpgradesThreeTasAtOnce) {
    TempDir dir;
    std::vector<std::unique_ptr<Child>> sims;
    std::vector<std::string> links;
    for (int i = 1; i <= 3; ++i) {
        links.push_back(dir.path() + "/ta" + std::to_string(i));
        sims.push_back(startSimulator(links.back(), {"--capture", dir.path() + "/capture" + std::to_string(i)}));
    }
    // One TA through its COM slot, two through their paths.
    const CliRun run = runCli({"upgrade", "--json", "--log", dir.path() + "/dialogue.log", "--file", SmallFirmware,
                               "COM5", links[1], links[2]},
                              seconds(240), {"ISDN_TA_COM5=" + links[0]});
    ASSERT_EQ(run.status, 0) << run.out;

    const QJsonObject report = json(run);
    EXPECT_EQ(report["format"].toInt(), 1);
    EXPECT_EQ(text(report["command"]), "upgrade");
    EXPECT_EQ(report["exit-status"].toInt(), 0);
    EXPECT_FALSE(report["dry-run"].toBool());
    const QJsonObject firmware = report["firmware"].toObject();
    EXPECT_EQ(firmware["lines"].toInt(), 20);
    EXPECT_EQ(firmware["size"].toInteger(), qint64(readFile(SmallFirmware).size()));
    EXPECT_EQ(text(firmware["version"]), NewVersion);
    EXPECT_EQ(text(firmware["sha256"]).size(), 64u);
    ASSERT_EQ(report["ports"].toArray().size(), 3);
    for (const std::string& port : {std::string("COM5"), links[1], links[2]}) {
        const QJsonObject entry = portEntry(report, port);
        EXPECT_EQ(text(entry["result"]), "succeeded") << port;
        EXPECT_EQ(text(entry["old-version"]), OldVersion) << port;
        EXPECT_EQ(text(entry["old-version-number"]), "2.27") << port;
        EXPECT_EQ(text(entry["new-version"]), NewVersion) << port;
        EXPECT_EQ(text(entry["new-version-number"]), "3.01") << port;
        EXPECT_FALSE(entry["version-unchanged"].toBool()) << port;
        EXPECT_EQ(text(entry["model"]), "KPX7710") << port;
        EXPECT_TRUE(entry["reason"].isNull()) << port;
    }
    EXPECT_EQ(text(portEntry(report, "COM5")["device"]), links[0]);

    // The sessions ran side by side: each port's first firmware line went out before any
    // port had finished its transfer.
    const std::string log = readFile(dir.path() + "/dialogue.log");
    for (const std::string& port : {std::string("COM5"), links[1], links[2]}) {
        EXPECT_NE(log.find(" " + port + " tx S0"), std::string::npos) << port;
        EXPECT_LT(log.find(" " + port + " tx S0"), log.find("tx S7")) << port;
    }

    sims.clear();  // each simulator writes its capture when it ends
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(readFile(dir.path() + "/capture" + std::to_string(i)), linesWithCr(SmallFirmware)) << i;
}

// --type N is the window's TYPE=N: the session starts in upgrade mode N-1, so the probe
// asks with ATI3 for types 1 and 2 and with ATI0 for 3 and 4, as the window's first scan
// does. The run that follows is the Upgrade button's whatever the type, as in the window:
// its script, ATUPG to ATZ with the file sent by SEND3 (and no INIT file).
TEST(CliEndToEnd, TypeProbesAsTheWindowsTypeAndTheRunFollowsTheUpgradeButtonsScript) {
    struct Case {
        int type;
        const char* probe;
    };
    const Case cases[] = {{1, "ATI3"}, {2, "ATI3"}, {3, "ATI0"}, {4, "ATI0"}};
    // The Upgrade button's script as the TA receives it, the firmware's lines aside.
    const std::vector<std::string> script{"ATUPG", "Y", "N", "AT", "ATI0", "ATH3", "ATZ"};
    const std::vector<std::string> firmware = fileLines(SmallFirmware);
    ASSERT_EQ(firmware.size(), 20u);

    TempDir dir;
    struct Run {
        std::string link, log, capture;
        std::unique_ptr<Child> sim, cli;
    };
    // All four at once: an upgrade spends most of its time in the dialogue's own waits.
    std::vector<Run> runs;
    for (const Case& c : cases) {
        const std::string name = dir.path() + "/type" + std::to_string(c.type);
        Run run{name, name + ".log", name + ".capture", nullptr, nullptr};
        run.sim = startSimulator(run.link, {"--log", run.log, "--capture", run.capture});
        run.cli = startCli({"upgrade", "--json", "--type", std::to_string(c.type), "--file", SmallFirmware, run.link});
        runs.push_back(std::move(run));
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        const Case& c = cases[i];
        Run& run = runs[i];
        SCOPED_TRACE("--type " + std::to_string(c.type));
        const CliRun result = finishCli(*run.cli, seconds(240));
        EXPECT_EQ(result.status, 0) << result.out;
        const QJsonObject entry = portEntry(json(result), run.link);
        EXPECT_EQ(text(entry["result"]), "succeeded") << text(entry["reason"]);
        EXPECT_EQ(text(entry["old-version"]), OldVersion);
        EXPECT_EQ(text(entry["new-version"]), NewVersion);

        run.sim.reset();  // its log and capture are whole once it has ended
        const std::string log = readFile(run.log);
        const std::vector<std::string> commands = commandsReceived(log);
        ASSERT_GE(commands.size(), 2u) << log;
        EXPECT_EQ(commands[0], "ATE1") << log;
        EXPECT_EQ(commands[1], c.probe) << log;
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "ATI3"), c.type <= 2 ? 1 : 0) << log;
        // The run is what follows the read-back's last query (ATI5) up to its own last
        // command; then the settings are read again, as the run's mode probes (ATI0).
        const auto runStart = std::find(commands.begin(), commands.end(), "ATUPG");
        ASSERT_NE(runStart, commands.end()) << log;
        EXPECT_EQ(*(runStart - 1), "ATI5") << log;
        const auto runEnd = std::find(runStart, commands.end(), "ATZ");
        ASSERT_NE(runEnd, commands.end()) << log;
        std::vector<std::string> followed;
        for (auto it = runStart; it != runEnd + 1; ++it)
            if (std::find(firmware.begin(), firmware.end(), *it) == firmware.end()) followed.push_back(*it);
        EXPECT_EQ(followed, script) << log;
        const std::vector<std::string> after(runEnd + 1, commands.end());
        ASSERT_GE(after.size(), 3u) << log;
        EXPECT_EQ(after[0], "ATE1") << log;
        EXPECT_EQ(after[1], "ATI0") << log;
        EXPECT_EQ(after.back(), "ATI5") << log;
        for (const std::string& command : after) EXPECT_EQ(command.find('='), std::string::npos) << command;
        EXPECT_EQ(entry["settings-kept"], QJsonValue(true));
        EXPECT_EQ(readFile(run.capture), linesWithCr(SmallFirmware));
    }
}

// The line goes while the probe waits for its answer (the simulator ends): the port fails
// with "line lost", not as a port where no TA answered.
TEST(CliEndToEnd, ALineLostDuringTheProbeIsSaidSo) {
    TempDir dir;
    const std::string link = dir.path() + "/ta";
    const std::string cliLog = dir.path() + "/dialogue.log";
    auto sim = startSimulator(link, {"--reply-delay", "1500"});
    const CliRun run = runCli({"detect", "--json", "--log", cliLog, link}, seconds(60), {}, [&](Child&) {
        ASSERT_TRUE(waitForText(cliLog, "tx ATI0", seconds(30)));
        sim.reset();
    });
    EXPECT_EQ(run.status, 1) << run.out;
    const QJsonObject entry = portEntry(json(run), link);
    EXPECT_EQ(text(entry["result"]), "failed");
    EXPECT_NE(text(entry["reason"]).find("line lost"), std::string::npos) << text(entry["reason"]);
}

// An RFC 2217 port whose server takes the connection and never says a word: the port fails
// naming the option it did not answer, not as a port where no TA answered.
TEST(CliEndToEnd, ASilentRfc2217ServerIsNamedAsNotAnsweringTheOption) {
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(server, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The system completes the connection from its backlog; nobody ever accepts or speaks.
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(server, 4), 0);
    ASSERT_EQ(::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string port = "rfc2217://127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    const CliRun run = runCli({"detect", "--json", port}, seconds(60));
    ::close(server);
    EXPECT_EQ(run.status, 1) << run.out;
    const QJsonObject entry = portEntry(json(run), port);
    EXPECT_EQ(text(entry["result"]), "failed");
    EXPECT_NE(text(entry["reason"]).find("no answer to the COM port option"), std::string::npos) << text(entry["reason"]);
}

TEST(CliEndToEnd, ALineLostInOneTaFailsThatPortOnly) {
    TempDir dir;
    const std::string a = dir.path() + "/taA", b = dir.path() + "/taB", c = dir.path() + "/taC";
    auto simA = startSimulator(a, {"--capture", dir.path() + "/captureA"});
    auto simB = startSimulator(b, {"--hangup-after-lines", "10"});
    auto simC = startSimulator(c, {"--capture", dir.path() + "/captureC"});

    const CliRun run = runCli({"upgrade", "--json", "--file", SmallFirmware, a, b, c}, seconds(240));
    EXPECT_EQ(run.status, 1) << run.out;
    const QJsonObject report = json(run);
    EXPECT_EQ(report["exit-status"].toInt(), 1);
    EXPECT_EQ(text(portEntry(report, a)["result"]), "succeeded");
    EXPECT_EQ(text(portEntry(report, c)["result"]), "succeeded");
    EXPECT_EQ(text(portEntry(report, a)["new-version"]), NewVersion);
    const QJsonObject lost = portEntry(report, b);
    EXPECT_EQ(text(lost["result"]), "failed");
    EXPECT_EQ(text(lost["old-version"]), OldVersion);
    EXPECT_TRUE(lost["new-version"].isNull());
    // The reason names the transfer the line was lost in, and what that leaves the TA with.
    EXPECT_NE(text(lost["reason"]).find("SEND3"), std::string::npos) << text(lost["reason"]);
    EXPECT_NE(text(lost["reason"]).find("without firmware"), std::string::npos) << text(lost["reason"]);
    EXPECT_EQ(simB->waitExit(seconds(10)), 0) << "the simulator should have hung up";

    simA.reset();
    simC.reset();
    EXPECT_EQ(readFile(dir.path() + "/captureA"), linesWithCr(SmallFirmware));
    EXPECT_EQ(readFile(dir.path() + "/captureC"), linesWithCr(SmallFirmware));
}

TEST(CliEndToEnd, ReadWriteFromReadShowsExactlyTheChangeStored) {
    TempDir dir;
    const std::string link = dir.path() + "/ta";
    const std::string state = dir.path() + "/state";
    auto sim = startSimulator(link, {"--state", state});

    const CliRun before = runCli({"read", "COM2"}, seconds(120), {"ISDN_TA_COM2=" + link});
    ASSERT_EQ(before.status, 0) << before.out;
    ASSERT_NE(before.out.find("\nmsn2=\n"), std::string::npos) << before.out;
    ASSERT_NE(before.out.find("\ncountry-type=Euro ISDN\n"), std::string::npos) << before.out;

    std::string changed = before.out;
    changed.replace(changed.find("\nmsn2=\n"), 7, "\nmsn2=5551234\n");
    const std::string from = dir.path() + "/settings.txt";
    std::ofstream(from) << changed;
    const CliRun write = runCli({"write", "--json", "COM2", "--from", from}, seconds(120), {"ISDN_TA_COM2=" + link});
    ASSERT_EQ(write.status, 0) << write.out;
    EXPECT_EQ(text(portEntry(json(write), "COM2")["result"]), "succeeded");

    // Stored: a simulator started afresh from its state file has it.
    sim.reset();
    sim = startSimulator(link, {"--state", state});
    const CliRun after = runCli({"read", "COM2"}, seconds(120), {"ISDN_TA_COM2=" + link});
    ASSERT_EQ(after.status, 0) << after.out;
    EXPECT_EQ(after.out, changed);
}

// A write is good only when the TA confirmed its store and answers, read back, what was
// sent: a store refused or unanswered fails the port, as does a value the TA passed over.
TEST(CliEndToEnd, WriteFailsUnlessTheTaConfirmedAndReadsBackWhatWasSent) {
    struct Case {
        const char* name;
        std::vector<std::string> simOptions;
        std::vector<std::string> reasonHas;
    };
    const Case cases[] = {
        {"store_answered_error", {"--refuse", "AT&W"}, {"ERROR", "'AT&W0&W1'", "not stored"}},
        // Unanswered, the store may still be carried out: nothing is claimed either way.
        {"store_not_answered", {"--ignore", "AT&W"}, {"no answer to 'AT&W0&W1'", "may or may not be stored; read them back"}},
        {"value_passed_over", {"--ignore", "ATSPID0="}, {"differ", "spid1: sent '0101', read ''"}},
        // The first command unanswered ends the write; the TA may still carry it out.
        {"first_command_not_answered", {"--ignore", "ATP="},
         {"no answer to 'ATP=6'", "the settings were not stored (the TA may still carry out 'ATP=6'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string link = dir.path() + "/ta";
        std::vector<std::string> options{"--state", dir.path() + "/state"};
        options.insert(options.end(), c.simOptions.begin(), c.simOptions.end());
        auto sim = startSimulator(link, options);

        const CliRun write = runCli({"write", "--json", "--set", "spid1=0101", "COM1"}, seconds(120),
                                    {"ISDN_TA_COM1=" + link});
        EXPECT_EQ(write.status, 1) << write.out;
        const QJsonObject entry = portEntry(json(write), "COM1");
        EXPECT_EQ(text(entry["result"]), "failed");
        for (const std::string& part : c.reasonHas)
            EXPECT_NE(text(entry["reason"]).find(part), std::string::npos) << text(entry["reason"]);
    }
}

// A TA that refuses the first settings command: the write ends there and nothing more goes
// to the TA, not even by a tick that falls due after its end; the program ends with the
// failure.
TEST(CliEndToEnd, AWriteRefusedAtItsFirstCommandSendsNothingMore) {
    TempDir dir;
    const std::string link = dir.path() + "/ta";
    const std::string simLog = dir.path() + "/sim.log";
    auto sim = startSimulator(link, {"--refuse", "ATP=", "--log", simLog});

    const CliRun write = runCli({"write", "--json", "--set", "spid1=0101", "COM1"}, seconds(120),
                                {"ISDN_TA_COM1=" + link});
    EXPECT_EQ(write.status, 1) << write.out;
    const QJsonObject entry = portEntry(json(write), "COM1");
    EXPECT_EQ(text(entry["result"]), "failed");
    EXPECT_NE(text(entry["reason"]).find("'ATP=6'"), std::string::npos) << text(entry["reason"]);
    // Whatever the program might still have had pending has had time to fall due.
    std::this_thread::sleep_for(seconds(2));
    const std::vector<std::string> commands = commandsReceived(readFile(simLog));
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back(), "ATP=6") << "after the refused command the TA heard more";
}

// --no-verify takes the TA's "OK" to the store as the end.
TEST(CliEndToEnd, WriteWithoutVerifyEndsAtTheConfirmedStore) {
    TempDir dir;
    const std::string link = dir.path() + "/ta";
    auto sim = startSimulator(link, {"--ignore", "ATSPID0="});
    const CliRun write = runCli({"write", "--no-verify", "--set", "spid1=0101", "COM1"}, seconds(120),
                                {"ISDN_TA_COM1=" + link});
    EXPECT_EQ(write.status, 0) << write.out;
}

// A TA that holds a 40-digit MSN (no SAD) takes a write of the codec alone: the MSN goes
// back whole, and the TA's settings read afterwards show it with the new codec.
TEST(CliEndToEnd, AWriteKeepsAFortyDigitMsnTheTaHolds) {
    TempDir dir;
    const std::string link = dir.path() + "/ta";
    const std::string state = dir.path() + "/state";
    const std::string simLog = dir.path() + "/sim.log";
    const std::string msn(40, '4');
    sim::TaSettings held;
    held.muLaw = true;
    held.msn[0] = {msn, ""};
    held.msn[3] = {"5551234", "12"};
    ASSERT_TRUE(sim::saveSettings(state, held));
    auto simulator = startSimulator(link, {"--state", state, "--log", simLog});

    const CliRun write = runCli({"write", "--json", "--set", "codec=A-Law", link}, seconds(120));
    ASSERT_EQ(write.status, 0) << write.out;
    EXPECT_EQ(text(portEntry(json(write), link)["result"]), "succeeded");

    // The settings the TA holds now. (Its stored copy is not compared: the port is closed
    // as soon as the store command is handed to the driver, and on a pseudo-terminal a
    // simulator slower than that loses it to the purge on close.)
    const CliRun after = runCli({"read", link}, seconds(120));
    ASSERT_EQ(after.status, 0) << after.out;
    EXPECT_NE(after.out.find("\nmsn1=" + msn + "\nsad1=\n"), std::string::npos) << after.out;
    EXPECT_NE(after.out.find("\ncodec=A-Law\n"), std::string::npos) << after.out;
    EXPECT_NE(after.out.find("\nmsn4=5551234\nsad4=12\n"), std::string::npos) << after.out;

    simulator.reset();
    const std::string dialogue = readFile(simLog);
    EXPECT_NE(dialogue.find("rx \"AT&ZI0=" + msn + "*\\r\""), std::string::npos) << dialogue;
    EXPECT_NE(dialogue.find("rx \"ATCODEC=0\\r\""), std::string::npos) << dialogue;
}

TEST(CliEndToEnd, CtrlCInAnUpgradeLeavesTheTaAsCancelDoesAndClosesThePort) {
    TempDir dir;
    const std::string link = dir.path() + "/ta";
    const std::string simLog = dir.path() + "/sim.log";
    const std::string capture = dir.path() + "/capture";
    const std::string cliLog = dir.path() + "/dialogue.log";
    auto sim = startSimulator(link, {"--log", simLog, "--capture", capture});

    pid_t cliPid = -1;
    const CliRun run = runCli({"upgrade", "--json", "--log", cliLog, "--file", SmallFirmware, link}, seconds(240), {},
                              [&](Child& cli) {
                                  cliPid = cli.pid();
                                  // The TA asks whether to erase its flash: it is inside its
                                  // upgrade procedure.
                                  ASSERT_TRUE(waitForText(cliLog, "Erase flash and load new driver (Y/N)?", seconds(60)));
                                  ::kill(cli.pid(), SIGINT);
                              });
    EXPECT_EQ(run.status, 130) << run.out;
    const QJsonObject report = json(run);
    EXPECT_TRUE(report["interrupted"].toBool());
    const QJsonObject entry = portEntry(report, link);
    EXPECT_EQ(text(entry["result"]), "interrupted");
    EXPECT_FALSE(processHoldsOpen(cliPid, link));

    const std::string dialogue = readFile(simLog);
    const size_t question = dialogue.find("Erase flash and load new driver (Y/N)?");
    ASSERT_NE(question, std::string::npos);
    const bool beforeErase = dialogue.find("rx \"Y\\r\"") == std::string::npos;
    if (beforeErase) {
        // Stopped before the erase: the TA was told "N", as Cancel tells it, restarted
        // and keeps its firmware; nothing of the file went out.
        EXPECT_NE(dialogue.find("rx \"N\\r\"", question), std::string::npos) << dialogue;
        EXPECT_NE(text(entry["reason"]).find("told N and keeps its firmware"), std::string::npos) << text(entry["reason"]);
    } else {
        // A machine slow enough that the erase was confirmed before the signal: the
        // transfer is finished first, then the TA is told "N" and restarts with it.
        std::cerr << "note: the signal came after the erase; the deferred stop was tested instead\n";
        EXPECT_NE(text(entry["reason"]).find("after the firmware transfer"), std::string::npos) << text(entry["reason"]);
    }
    EXPECT_NE(dialogue.find("Restarting", question), std::string::npos) << dialogue;

    // The TA is out of its procedure: a detection finds it answering, with its old
    // firmware, or with the new one whose transfer was let finish.
    const CliRun detect = runCli({"detect", "--json", link}, seconds(60));
    EXPECT_EQ(detect.status, 0) << detect.out;
    EXPECT_EQ(text(portEntry(json(detect), link)["old-version"]), beforeErase ? OldVersion : NewVersion);
    sim.reset();
    EXPECT_EQ(readFile(capture), beforeErase ? std::string() : linesWithCr(SmallFirmware));
}

// The terminal closed (SIGHUP) after the erase: a stop request like Ctrl-C, so the transfer
// is finished first and the TA is then told "N" and restarts with the new firmware.
TEST(CliEndToEnd, AClosedTerminalAfterTheEraseLetsTheTransferFinish) {
    TempDir dir;
    const std::string link = dir.path() + "/ta";
    const std::string capture = dir.path() + "/capture";
    const std::string cliLog = dir.path() + "/dialogue.log";
    auto sim = startSimulator(link, {"--capture", capture});

    const CliRun run = runCli({"upgrade", "--json", "--log", cliLog, "--file", BigFirmware, link}, seconds(240), {},
                              [&](Child& cli) {
                                  ASSERT_TRUE(waitForText(cliLog, " tx S3", seconds(60)));
                                  ::kill(cli.pid(), SIGHUP);
                              });
    EXPECT_EQ(run.status, 130) << run.out;
    const QJsonObject entry = portEntry(json(run), link);
    EXPECT_EQ(text(entry["result"]), "interrupted");
    EXPECT_NE(text(entry["reason"]).find("after the firmware transfer"), std::string::npos) << text(entry["reason"]);
    sim.reset();
    EXPECT_EQ(readFile(capture), linesWithCr(BigFirmware));
}

// A TA that stops reading in mid-transfer, for longer than the program waits: its line
// fills, the run ends within a bound, and the report says the flash is erased and how many
// lines the TA was sent whole. No "N" is sent or claimed, and what the TA read is the
// file's own lines. Ctrl-C during the stall ends the run the same way.
TEST(CliEndToEnd, ATaThatStopsReadingInMidTransferEndsTheRunSayingWhatItWasSent) {
    const std::vector<std::string> lines = fileLines(BigFirmware);
    for (const bool interrupted : {false, true}) {
        SCOPED_TRACE(interrupted ? "ctrl_c_during_the_stall" : "waited_for");
        TempDir dir;
        const std::string link = dir.path() + "/ta";
        const std::string capture = dir.path() + "/capture";
        const std::string cliLog = dir.path() + "/dialogue.log";
        auto sim = startSimulator(link, {"--stall-after-lines", "300", "--capture", capture});

        const auto started = steady_clock::now();
        const CliRun run = runCli({"upgrade", "--json", "--log", cliLog, "--file", BigFirmware, link}, seconds(240), {},
                                  [&](Child& cli) {
                                      if (!interrupted) return;
                                      // Past the 300th line the line fills; then the stop.
                                      ASSERT_TRUE(waitForText(cliLog, lines[319], seconds(120)));
                                      std::this_thread::sleep_for(seconds(2));
                                      ::kill(cli.pid(), SIGINT);
                                  });
        EXPECT_LT(steady_clock::now() - started, seconds(150)) << "the stall was not bounded";
        EXPECT_EQ(run.status, interrupted ? 130 : 1) << run.out;
        const QJsonObject entry = portEntry(json(run), link);
        EXPECT_EQ(text(entry["result"]), interrupted ? "interrupted" : "failed");
        EXPECT_TRUE(entry["flash-erased"].toBool());
        const int sent = entry["firmware-lines-sent"].toInt();
        EXPECT_GE(sent, 300);
        EXPECT_LT(sent, 4000);
        const std::string reason = text(entry["reason"]);
        EXPECT_NE(reason.find("The TA has erased its flash and was sent " + std::to_string(sent) + " of 4000 lines whole"),
                  std::string::npos)
            << reason;
        EXPECT_EQ(reason.find("told N"), std::string::npos) << reason;
        EXPECT_EQ(count(readFile(cliLog), " tx N\\r"), 0u) << "N behind a line the TA has not read";

        sim.reset();
        const std::string whole = linesWithCr(BigFirmware);
        const std::string taken = readFile(capture);
        EXPECT_EQ(count(taken, "\r"), 300u);
        EXPECT_EQ(whole.compare(0, taken.size(), taken), 0) << "the TA read something the file does not hold";
    }
}

// A TA that stops reading before the file's last line: the port takes the whole file, but
// the TA never confirms it, so the report does not take the firmware for whole.
TEST(CliEndToEnd, AFileThePortTookButTheTaNeverConfirmedLeavesTheTaWithoutFirmware) {
    TempDir dir;
    const std::string link = dir.path() + "/ta";
    const size_t lines = fileLines(SmallFirmware).size();
    auto sim = startSimulator(link, {"--stall-after-lines", std::to_string(lines - 1)});

    const CliRun run = runCli({"upgrade", "--json", "--file", SmallFirmware, link}, seconds(120));
    EXPECT_EQ(run.status, 1) << run.out;
    const QJsonObject entry = portEntry(json(run), link);
    EXPECT_EQ(entry["firmware-lines-sent"].toInt(), int(lines));
    EXPECT_TRUE(entry["flash-erased"].toBool());
    const std::string reason = text(entry["reason"]);
    EXPECT_NE(reason.find("no answer to 'SEND3'"), std::string::npos) << reason;
    EXPECT_NE(reason.find("the TA may be left without firmware"), std::string::npos) << reason;
}

// A TA that stops reading for a few seconds, less than the program waits, then reads on:
// it gets every line whole and in order, and the upgrade ends as any other.
TEST(CliEndToEnd, ATaThatStopsReadingForAFewSecondsGetsEveryLineWhole) {
    TempDir dir;
    const std::string link = dir.path() + "/ta";
    const std::string capture = dir.path() + "/capture";
    auto sim = startSimulator(link, {"--stall-after-lines", "300", "--stall-ms", "4000", "--capture", capture});

    const CliRun run = runCli({"upgrade", "--json", "--file", BigFirmware, link}, seconds(240));
    EXPECT_EQ(run.status, 0) << run.out;
    const QJsonObject entry = portEntry(json(run), link);
    EXPECT_EQ(text(entry["result"]), "succeeded");
    EXPECT_EQ(entry["firmware-lines-sent"].toInt(), 4000);
    EXPECT_FALSE(entry["flash-erased"].toBool());
    sim.reset();
    EXPECT_EQ(readFile(capture), linesWithCr(BigFirmware));
}

// A TA that stops reading just before the store, and reads on once the program has given
// up: the unanswered store is not claimed as not stored, and the TA has in fact stored it.
TEST(CliEndToEnd, AStoreTheTaReadsOnlyAfterTheProgramGaveUpIsNotClaimedEitherWay) {
    TempDir dir;
    const std::string link = dir.path() + "/ta";
    const std::string simLog = dir.path() + "/sim.log";
    auto sim = startSimulator(link, {"--state", dir.path() + "/state", "--stall-after", "AT&ZO1=", "--stall-ms", "6000",
                                     "--log", simLog});

    const CliRun write = runCli({"write", "--json", "--set", "spid1=0101", "COM1"}, seconds(120),
                                {"ISDN_TA_COM1=" + link});
    EXPECT_EQ(write.status, 1) << write.out;
    const std::string reason = text(portEntry(json(write), "COM1")["reason"]);
    EXPECT_NE(reason.find("no answer to 'AT&W0&W1'"), std::string::npos) << reason;
    EXPECT_NE(reason.find("may or may not be stored; read them back"), std::string::npos) << reason;
    EXPECT_EQ(reason.find("not stored"), std::string::npos) << reason;

    ASSERT_TRUE(waitForText(simLog, "stall ended", seconds(30)));
    const CliRun read = runCli({"read", "--json", "COM1"}, seconds(120), {"ISDN_TA_COM1=" + link});
    EXPECT_EQ(read.status, 0) << read.out;
    EXPECT_EQ(text(portEntry(json(read), "COM1")["settings"].toObject()["spid1"]), "0101")
        << "the TA carried the store out once it read on";
}

// Ctrl-C while the write waits for the TA's answer to its store command (the TA reads it
// and never answers): the store may or may not have been made, and the report says so and
// to read the settings back; it never says that nothing was stored.
TEST(CliEndToEnd, CtrlCWhileTheStoreIsUnansweredClaimsNeitherWay) {
    TempDir dir;
    const std::string link = dir.path() + "/ta";
    const std::string simLog = dir.path() + "/sim.log";
    const std::string cliLog = dir.path() + "/dialogue.log";
    auto sim = startSimulator(link, {"--ignore", "AT&W", "--log", simLog});
    const CliRun run = runCli({"write", "--json", "--log", cliLog, "--set", "codec=A-Law", link}, seconds(120), {},
                              [&](Child& cli) {
                                  // The store is out; its answer is awaited for a second.
                                  ASSERT_TRUE(waitForText(cliLog, " tx AT&W0&W1\\r", seconds(60)));
                                  ::kill(cli.pid(), SIGINT);
                              },
                              true);
    EXPECT_EQ(run.status, 130) << run.out;
    const size_t start = run.out.find("{\n");
    ASSERT_NE(start, std::string::npos) << run.out;
    const std::string jsonText = run.out.substr(start, run.out.find("\n}\n", start) + 3 - start);
    const QJsonObject entry = portEntry(json(CliRun{run.status, jsonText}), link);
    EXPECT_EQ(text(entry["result"]), "interrupted");
    const std::string reason = text(entry["reason"]);
    EXPECT_NE(reason.find("while the TA's answer to 'AT&W0&W1' was awaited"), std::string::npos) << reason;
    EXPECT_NE(reason.find("may or may not be stored; read them back ('isdn-ta-cli read')"), std::string::npos) << reason;
    EXPECT_EQ(reason.find("not stored"), std::string::npos) << reason;
    EXPECT_EQ(reason.find("nothing was stored"), std::string::npos) << reason;
    // The terminal's words are the report's.
    EXPECT_NE(run.out.find("isdn-ta-cli: " + link + ": " + reason + "\n"), std::string::npos) << run.out;
    sim.reset();
    EXPECT_EQ(count(readFile(simLog), "rx \"AT&W0&W1\\r\""), 1u) << readFile(simLog);
}

// Ctrl-C as an upgrade without --keep-settings ends, or during the read of the settings
// after it: the report says what the TA confirmed. Either the stop came before the run's
// last answer, and the port is interrupted without a new version; or the TA confirmed the
// run and its new version was read, and the port succeeded with that version, its settings
// not compared. Several TAs, each stopped at another moment of the last step's wait
// (about 300 ms after its answer is checked), and one stopped during the read after the
// restart (the TA stops reading after the run's last command). With --keep-settings the
// stop during that read leaves the port interrupted, saying that the firmware was upgraded.
TEST(CliEndToEnd, CtrlCAsAnUpgradeEndsReportsWhatTheTaConfirmed) {
    struct Case {
        const char* name;
        std::vector<std::string> simOptions;
        bool keepSettings;
        int afterCheckMs;  // the stop after the last step's check is logged; -1: once the read after the restart began
    };
    // The stop polled for every 50 ms sees the run still waiting, or finds it ended: the
    // moments lie close together towards the end, where a stop can come after the last
    // poll and before the run's result is taken.
    std::vector<Case> cases;
    for (const int ms : {150, 240, 260, 270, 276, 280, 284, 288, 291, 294, 297, 300, 303, 306})
        cases.push_back({nullptr, {}, false, ms});
    cases.push_back({"stop_during_the_read_after", {"--stall-after", "ATZ"}, false, -1});
    cases.push_back({"stop_during_the_read_after_keep", {"--stall-after", "ATZ"}, true, -1});
    std::vector<std::string> names;
    for (const Case& c : cases)
        names.push_back(c.name ? c.name : "stop_" + std::to_string(c.afterCheckMs) + "ms_after_the_check");
    TempDir dir;
    struct Run {
        std::string link, cliLog, stderrFile;
        std::unique_ptr<Child> sim, cli;
        std::thread stopper;
    };
    std::vector<Run> runs;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string name = dir.path() + "/" + names[i];
        Run run{name, name + ".dialogue", name + ".stderr", nullptr, nullptr, {}};
        run.sim = startSimulator(run.link, c.simOptions);
        std::vector<std::string> args{"upgrade", "--json", "--log", run.cliLog, "--file", SmallFirmware, run.link};
        if (c.keepSettings) args.push_back("--keep-settings");
        run.cli = startCliWithStderr(args, run.stderrFile);
        runs.push_back(std::move(run));
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        const Case c = cases[i];
        Run& run = runs[i];
        const pid_t pid = run.cli->pid();
        const std::string cliLog = run.cliLog;
        run.stopper = std::thread([c, pid, cliLog] {
            if (c.afterCheckMs >= 0) {
                // The run's last step (ATZ, index 0 again) has its answer checked, then waits
                // for its end.
                if (!waitForText(cliLog, "-- upgrade check reply 0\n", seconds(200))) return;
                std::this_thread::sleep_for(milliseconds(c.afterCheckMs));
            } else if (!waitForTextAfter(cliLog, "-- status: Upgrade over . Thank you !!", " tx ATE1\\r", seconds(200))) {
                return;
            }
            ::kill(pid, SIGINT);
        });
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        const Case& c = cases[i];
        Run& run = runs[i];
        SCOPED_TRACE(names[i]);
        const CliRun result = finishCli(*run.cli, seconds(280));
        run.stopper.join();
        EXPECT_EQ(result.status, 130) << result.out;
        const QJsonObject report = json(result);
        EXPECT_TRUE(report["interrupted"].toBool());
        const QJsonObject entry = portEntry(report, run.link);
        const std::string reason = text(entry["reason"]);
        const std::string said = readFile(run.stderrFile);
        EXPECT_TRUE(entry["settings-kept"].isNull()) << reason;
        EXPECT_TRUE(entry["settings-after-upgrade"].isNull()) << reason;
        if (c.keepSettings) {
            EXPECT_EQ(text(entry["result"]), "interrupted") << reason;
            EXPECT_EQ(text(entry["new-version"]), NewVersion) << reason;
            EXPECT_NE(reason.find(std::string("the firmware was upgraded (the TA now reports '") + NewVersion +
                                  "'); its settings were not compared"),
                      std::string::npos)
                << reason;
            continue;
        }
        if (text(entry["result"]) == "interrupted") {
            // Stopped while the run still waited: the TA's last answer was not taken.
            EXPECT_GE(c.afterCheckMs, 0) << reason;
            EXPECT_TRUE(entry["new-version"].isNull()) << reason;
            EXPECT_NE(reason.find("its new version was not read"), std::string::npos) << reason;
            std::cerr << "note: " << names[i] << ": the stop came before the run ended\n";
            continue;
        }
        EXPECT_EQ(text(entry["result"]), "succeeded") << reason;
        EXPECT_EQ(text(entry["new-version"]), NewVersion) << reason;
        EXPECT_NE(reason.find("the upgrade succeeded, but the settings could not be compared"), std::string::npos) << reason;
        EXPECT_NE(reason.find("stopped"), std::string::npos) << reason;
        EXPECT_NE(said.find("isdn-ta-cli: " + run.link + ": warning: " + reason + "\n"), std::string::npos) << said;
        std::cerr << "note: " << names[i] << ": the stop came after the run ended\n";
    }
}

// Nothing outside the TA stops a job: output the program cannot write (a pipe whose reader
// has gone, a full disk, a log whose reader stopped reading) is no stop request. The
// upgrade runs to its end, then the exit status says the output was lost; a FIFO that no
// program reads is refused before anything is sent.
TEST(CliEndToEnd, OutputThatCannotBeWrittenIsNoStopRequest) {
    struct Case {
        const char* name;
        std::string script;        // bash: "$0" is the program, "$@" its arguments; what it
                                   // says on standard error is read on standard output
        std::vector<std::string> options;
        std::string firmware;      // empty: a detect, no upgrade
        bool fifoReaderThatStops;  // the log is a FIFO opened by a reader that never reads
        std::vector<std::string> said;  // on standard error
    };
    const Case cases[] = {
        // Standard output and error into head, which goes after three lines; the log on a
        // full disk.
        {"pipe_reader_gone_and_log_on_a_full_disk", R"("$0" "$@" 2>&1 | head -n 3 >/dev/null; exit "${PIPESTATUS[0]}")",
         {"--log", "/dev/full"}, SmallFirmware, false, {}},
        {"log_reader_stopped", R"("$0" "$@" 2>&1)", {"--log", "fifo"}, BigFirmware, true,
         {"write error: ", "lines of the log were lost: the log took nothing more"}},
        {"log_on_a_full_disk", R"("$0" "$@" 2>&1)", {"--log", "/dev/full"}, "", false,
         {"write error: ", "lines of the log were lost: No space left on device"}},
        {"standard_output_full", R"("$0" "$@" 2>&1 >/dev/full)", {}, "", false,
         {"write error: standard output did not take everything"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string link = dir.path() + "/ta";
        const std::string capture = dir.path() + "/capture";
        auto sim = startSimulator(link, {"--capture", capture});
        std::vector<std::string> options = c.options;
        int reader = -1;
        if (c.fifoReaderThatStops) {
            options.back() = dir.path() + "/fifo";
            ASSERT_EQ(::mkfifo(options.back().c_str(), 0600), 0);
            reader = ::open(options.back().c_str(), O_RDONLY | O_NONBLOCK);
            ASSERT_GE(reader, 0);
        }
        std::vector<std::string> argv{"/bin/bash", "-c", c.script, CLI_PATH};
        if (c.firmware.empty())
            argv.push_back("detect");
        else
            argv.insert(argv.end(), {"upgrade", "--file", c.firmware});
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(link);
        Child cli(argv, {"LC_ALL=C"});
        const int status = cli.waitExit(seconds(240));
        std::string said;
        for (const std::string& line : cli.lines()) said += line + "\n";
        if (reader >= 0) ::close(reader);
        // The job did all it had to, and the status says what was lost.
        EXPECT_EQ(status, 3) << said;
        for (const std::string& part : c.said) EXPECT_NE(said.find(part), std::string::npos) << said;
        sim.reset();
        EXPECT_EQ(readFile(capture), c.firmware.empty() ? std::string() : linesWithCr(c.firmware))
            << "the TA did not get the whole file";
    }

    TempDir dir;
    const std::string link = dir.path() + "/ta";
    const std::string simLog = dir.path() + "/sim.log";
    const std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto sim = startSimulator(link, {"--log", simLog});
    const CliRun run = runCli({"upgrade", "--log", fifo, "--file", SmallFirmware, link}, seconds(30), {}, {}, true);
    EXPECT_EQ(run.status, 2) << run.out;
    EXPECT_NE(run.out.find("a FIFO that no program reads"), std::string::npos) << run.out;
    EXPECT_TRUE(received(readFile(simLog)).empty()) << readFile(simLog);
}

TEST(CliEndToEnd, RefusedInputSendsNothing) {
    TempDir dir;
    const std::string link = dir.path() + "/ta";
    const std::string simLog = dir.path() + "/sim.log";
    auto sim = startSimulator(link, {"--log", simLog});
    const std::string longLine = dir.path() + "/long.s37";
    std::ofstream(longLine) << "S00F000049534448\r\n" << std::string(200, '0') << "\r\nS70500000000FA\r\n";
    const std::string empty = dir.path() + "/empty.s37";
    std::ofstream(empty) << "";
    // Lines, but none with data: the TA would erase its flash for a transfer of nothing.
    const std::string blank = dir.path() + "/blank.s37";
    std::ofstream(blank) << "\r\n\r\n\r\n";

    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
    };
    const Case cases[] = {
        {{"upgrade", "--file", longLine, link}, {}},
        {{"upgrade", "--file", empty, link}, {}},
        {{"upgrade", "--file", blank, link}, {}},
        {{"upgrade", "--file", dir.path() + "/missing.s37", link}, {}},
        // The same device twice, through a COM slot and its path.
        {{"upgrade", "--file", SmallFirmware, link, "COM3"}, {"ISDN_TA_COM3=" + link}},
        {{"write", link, "--set", "spid1=" + std::string(72, '1')}, {}},
        {{"write", link, "--set", "codec=mu-Law"}, {}},
        // A "*" in an MSN or a SAD would move the split between the two.
        {{"write", link, "--set", "msn1=12*34", "--set", "sad1=56"}, {}},
        {{"write", link, "--set", "sad4=5*6"}, {}},
        {{"write", link, "--set", "colour=blue"}, {}},
        {{"write", link, "--from", dir.path() + "/missing.txt"}, {}},
        {{"write", link, "--from", "/dev/zero"}, {}},
        {{"read"}, {}},
        {{"read", "COM9"}, {}},
    };
    for (const Case& c : cases) {
        const CliRun run = runCli(c.args, seconds(30), c.env);
        EXPECT_EQ(run.status, 2) << c.args[0] << " " << c.args.back();
        // With --json the refusal is a JSON object on standard output, with the same status.
        std::vector<std::string> withJson = c.args;
        withJson.insert(withJson.begin(), "--json");
        const CliRun asJson = runCli(withJson, seconds(30), c.env);
        EXPECT_EQ(asJson.status, 2) << c.args[0] << " " << c.args.back();
        const QJsonObject error = json(asJson);
        EXPECT_EQ(error["format"].toInt(), 1);
        EXPECT_EQ(error["exit-status"].toInt(), 2);
        EXPECT_FALSE(text(error["error"]).empty()) << asJson.out;
    }
    EXPECT_EQ(readFile(simLog).find(" rx "), std::string::npos) << readFile(simLog);
}

// A dry run probes and reads as detect and read do, checks everything, says what it
// would send, and sends nothing more: the TA receives exactly what a detect (an upgrade's
// probe) or a read (a write's) sends it.
TEST(CliEndToEnd, ADryRunSendsNothingAfterTheProbe) {
    TempDir dir;
    struct Sim {
        std::string link, log;
        std::unique_ptr<Child> child;
    };
    auto start = [&](const std::string& name) {
        Sim sim{dir.path() + "/" + name, dir.path() + "/" + name + ".log", nullptr};
        sim.child = startSimulator(sim.link, {"--log", sim.log});
        return sim;
    };
    Sim probed = start("probed"), upgraded = start("upgraded"), read = start("read"), written = start("written");
    Sim kept = start("kept");

    EXPECT_EQ(runCli({"detect", probed.link}, seconds(120)).status, 0);
    const CliRun upgrade = runCli({"upgrade", "--dry-run", "--json", "-f", SmallFirmware, upgraded.link}, seconds(120));
    EXPECT_EQ(upgrade.status, 0) << upgrade.out;
    const QJsonObject upgradeReport = json(upgrade);
    EXPECT_TRUE(upgradeReport["dry-run"].toBool());
    EXPECT_EQ(upgradeReport["firmware"]["lines"].toInt(), 20);
    const QJsonObject upgradeEntry = portEntry(upgradeReport, upgraded.link);
    EXPECT_EQ(text(upgradeEntry["result"]), "succeeded");
    EXPECT_EQ(text(upgradeEntry["old-version"]), OldVersion);
    EXPECT_TRUE(upgradeEntry["new-version"].isNull());
    // --keep-settings checks what the probe read, and sends nothing more either.
    const CliRun keep = runCli({"upgrade", "--dry-run", "--keep-settings", "--json", "-f", SmallFirmware, kept.link}, seconds(120));
    EXPECT_EQ(keep.status, 0) << keep.out;
    const QJsonObject keepEntry = portEntry(json(keep), kept.link);
    EXPECT_EQ(text(keepEntry["result"]), "succeeded");
    EXPECT_EQ(text(keepEntry["settings-before-upgrade"].toObject()["country-type"]), "Euro ISDN");
    EXPECT_TRUE(keepEntry["settings-kept"].isNull());

    EXPECT_EQ(runCli({"read", read.link}, seconds(120)).status, 0);
    const CliRun write = runCli({"write", "--dry-run", "--json", "--set", "codec=u-Law", "--set", "msn1=5551234", written.link},
                                seconds(120));
    EXPECT_EQ(write.status, 0) << write.out;
    const QJsonArray changes = portEntry(json(write), written.link)["changes"].toArray();
    ASSERT_EQ(changes.size(), 2) << write.out;
    EXPECT_EQ(text(changes[0]["name"]), "codec");
    EXPECT_EQ(text(changes[0]["before"]), "A-Law");
    EXPECT_EQ(text(changes[0]["after"]), "u-Law");
    EXPECT_EQ(text(changes[1]["name"]), "msn1");
    EXPECT_EQ(text(changes[1]["before"]), "");
    EXPECT_EQ(text(changes[1]["after"]), "5551234");

    for (Sim* sim : {&probed, &upgraded, &read, &written, &kept}) sim->child.reset();  // the logs are whole
    const std::vector<std::string> probe = received(readFile(probed.log));
    ASSERT_FALSE(probe.empty());
    EXPECT_EQ(received(readFile(upgraded.log)), probe);
    EXPECT_EQ(received(readFile(kept.log)), probe);
    EXPECT_EQ(received(readFile(written.log)), received(readFile(read.log)));
    EXPECT_EQ(readFile(written.log).find("ATCODEC=1"), std::string::npos);
}

// An upgrade file that names the version the TA already reports is not sent (exit 0,
// "skipped") unless --force; forced, the report flags that the version did not change.
TEST(CliEndToEnd, AnUpgradeToTheVersionTheTaHasIsSkippedUnlessForced) {
    TempDir dir;
    const std::string link = dir.path() + "/ta";
    const std::string simLog = dir.path() + "/sim.log";
    auto sim = startSimulator(link, {"--firmware-version", NewVersion, "--log", simLog});

    const CliRun skipped = runCli({"upgrade", "--json", "--file", SmallFirmware, link}, seconds(120));
    EXPECT_EQ(skipped.status, 0) << skipped.out;
    const QJsonObject entry = portEntry(json(skipped), link);
    EXPECT_EQ(text(entry["result"]), "skipped");
    EXPECT_NE(text(entry["reason"]).find(NewVersion), std::string::npos) << text(entry["reason"]);
    EXPECT_NE(text(entry["reason"]).find("--force"), std::string::npos) << text(entry["reason"]);

    const CliRun forced = runCli({"upgrade", "--json", "--force", "--file", SmallFirmware, link}, seconds(240));
    EXPECT_EQ(forced.status, 0) << forced.out;
    const QJsonObject again = portEntry(json(forced), link);
    EXPECT_EQ(text(again["result"]), "succeeded");
    EXPECT_EQ(text(again["new-version"]), NewVersion);
    EXPECT_TRUE(again["version-unchanged"].toBool());

    sim.reset();
    // ATUPG went out once: for the forced run only.
    EXPECT_EQ(count(readFile(simLog), "rx \"ATUPG\\r\""), 1u) << readFile(simLog);
}

// --expect-version fails a port whose version after the upgrade does not contain the text.
TEST(CliEndToEnd, ExpectVersionFailsAnUpgradeToAnotherVersion) {
    TempDir dir;
    const std::string link = dir.path() + "/ta";
    auto sim = startSimulator(link, {});
    const CliRun run = runCli({"upgrade", "--json", "--expect-version", "V3.02", "--file", SmallFirmware, link}, seconds(240));
    EXPECT_EQ(run.status, 1) << run.out;
    const QJsonObject entry = portEntry(json(run), link);
    EXPECT_EQ(text(entry["result"]), "failed");
    EXPECT_EQ(text(entry["new-version"]), NewVersion);
    EXPECT_NE(text(entry["reason"]).find("does not contain 'V3.02'"), std::string::npos) << text(entry["reason"]);
}

// A TA whose new firmware comes up with the factory settings: --keep-settings reads them
// after the restart, writes the old ones back and stores them, and a later read finds the
// old values; without the option the settings are read after the restart all the same
// and the port succeeds with a warning that names what changed, nothing is written and the
// TA keeps the defaults; a TA that keeps its settings through the restart is written
// nothing, with or without the option. With the option a write back the TA refuses, or a
// read after the restart that gets no answer, fails the port, and the reason still says
// that the firmware was upgraded; without it such a read leaves the port succeeded, its
// settings not compared, and says so. All seven TAs at once: an upgrade spends most of its
// time in the dialogue's own waits.
TEST(CliEndToEnd, KeepSettingsWritesBackWhatTheRestartLost) {
    sim::TaSettings held;
    held.switchType = 9;  // Germany
    held.spid0 = "0101";
    held.standbySeconds = 7;
    held.muLaw = true;
    held.audio31k = true;
    held.msn[1] = {"5551234", "12"};
    enum class Kept { Null, True, False };
    struct Case {
        const char* name;
        std::vector<std::string> simOptions;
        bool keepSettings;
        Kept kept;
        bool restored;             // settings-restored set
        bool readAfter;            // settings-after-upgrade set
        bool storedDefaults;       // the TA's stored settings afterwards: the defaults, else held
        size_t stores;             // AT&W0&W1 the TA received
        size_t probes;             // probes it answered (each begins with ATE1), the later read's too
        bool fails;
        // Parts of the reason: the failure's, or the warning's of a port that succeeded
        // (standard error has it after "warning: "); empty: no reason.
        std::vector<std::string> reasonHas;
    };
    const std::string upgraded = std::string("the firmware was upgraded (the TA now reports '") + NewVersion + "')";
    const Case cases[] = {
        // Before, after the restart, the read-back of what was restored, the later read.
        {"restored", {"--defaults-after-upgrade"}, true, Kept::False, true, true, false, 1, 4, false, {}},
        // Before, after the restart (read only), and the later read.
        {"not_asked", {"--defaults-after-upgrade"}, false, Kept::False, false, true, true, 0, 3, false,
         {"after the restart the TA has other settings than before the upgrade: ",
          "country-type: 'Germany' -> 'Euro ISDN'", "msn2: '5551234' -> ''", "nothing was written back",
          "'isdn-ta-cli write' puts them back", "--keep-settings"}},
        {"kept", {}, true, Kept::True, false, true, false, 0, 2, false, {}},
        {"kept_not_asked", {}, false, Kept::True, false, true, false, 0, 2, false, {}},
        {"store_refused", {"--defaults-after-upgrade", "--refuse", "AT&W"}, true, Kept::False, false, true, true, 1, 2, true,
         {upgraded, "could not be restored", "country-type: 'Germany' -> 'Euro ISDN'", "msn2: '5551234' -> ''",
          "ERROR to 'AT&W0&W1'", "the settings were not stored"}},
        // The TA stops reading once it has answered the run's last command.
        {"no_answer_after_the_restart", {"--stall-after", "ATZ"}, true, Kept::Null, false, false, false, 0, 1, true,
         {upgraded, "could not be read after the restart: no TA answered", "nothing was written back"}},
        {"no_answer_after_the_restart_not_asked", {"--stall-after", "ATZ"}, false, Kept::Null, false, false, false, 0, 1,
         false, {"the settings could not be compared", "the read after the restart failed: no TA answered"}},
    };

    TempDir dir;
    struct Run {
        std::string link, state, log, stderrFile;
        std::unique_ptr<Child> sim, cli;
    };
    std::vector<Run> runs;
    for (const Case& c : cases) {
        const std::string name = dir.path() + "/" + c.name;
        Run run{name, name + ".state", name + ".log", name + ".stderr", nullptr, nullptr};
        ASSERT_TRUE(sim::saveSettings(run.state, held));
        std::vector<std::string> options{"--state", run.state, "--log", run.log};
        options.insert(options.end(), c.simOptions.begin(), c.simOptions.end());
        run.sim = startSimulator(run.link, options);
        std::vector<std::string> args{"upgrade", "--json", "--file", SmallFirmware, run.link};
        if (c.keepSettings) args.push_back("--keep-settings");
        run.cli = startCliWithStderr(args, run.stderrFile);
        runs.push_back(std::move(run));
    }
    QJsonObject oldSettings, defaults;
    for (size_t i = 0; i < runs.size(); ++i) {
        const Case& c = cases[i];
        Run& run = runs[i];
        SCOPED_TRACE(c.name);
        const CliRun result = finishCli(*run.cli, seconds(280));
        EXPECT_EQ(result.status, c.fails ? 1 : 0) << result.out;
        const QJsonObject entry = portEntry(json(result), run.link);
        const std::string reason = text(entry["reason"]);
        EXPECT_EQ(text(entry["result"]), c.fails ? "failed" : "succeeded") << reason;
        EXPECT_EQ(text(entry["new-version"]), NewVersion);
        EXPECT_EQ(entry["reason"].isNull(), c.reasonHas.empty()) << reason;
        for (const std::string& part : c.reasonHas) EXPECT_NE(reason.find(part), std::string::npos) << reason;
        // A warning is told once on the terminal, as a warning; a port without one warns nothing.
        const std::string said = readFile(run.stderrFile);
        const bool warns = !c.fails && !c.reasonHas.empty();
        EXPECT_EQ(count(said, "warning: "), warns ? 1u : 0u) << said;
        if (warns) {
            EXPECT_NE(said.find("isdn-ta-cli: " + run.link + ": warning: " + reason + "\n"), std::string::npos) << said;
            EXPECT_NE(said.find("1 port: 1 succeeded"), std::string::npos) << said;
        }

        // What the probe read comes with every upgrade: it costs no command.
        const QJsonObject before = entry["settings-before-upgrade"].toObject();
        EXPECT_EQ(text(before["country-type"]), "Germany");
        EXPECT_EQ(text(before["msn2"]), "5551234");
        EXPECT_EQ(text(before["call-type"]), "3.1K Audio");
        if (oldSettings.isEmpty()) oldSettings = before;
        EXPECT_EQ(before, oldSettings);
        switch (c.kept) {
        case Kept::Null: EXPECT_TRUE(entry["settings-kept"].isNull()); break;
        case Kept::True: EXPECT_EQ(entry["settings-kept"], QJsonValue(true)); break;
        case Kept::False: EXPECT_EQ(entry["settings-kept"], QJsonValue(false)); break;
        }
        EXPECT_EQ(entry["settings-after-upgrade"].isObject(), c.readAfter);
        if (c.readAfter) {
            const QJsonObject after = entry["settings-after-upgrade"].toObject();
            const bool lost = c.kept == Kept::False;
            EXPECT_EQ(text(after["country-type"]), lost ? "Euro ISDN" : "Germany");
            EXPECT_EQ(text(after["dial-standby"]), lost ? "3" : "7");
            EXPECT_EQ(text(after["msn2"]), lost ? "" : "5551234");
            if (lost) defaults = after;
        }
        EXPECT_EQ(entry["settings-restored"].isObject(), c.restored);
        if (c.restored) {
            EXPECT_EQ(entry["settings-restored"].toObject(), oldSettings);
        }
        EXPECT_TRUE(entry["settings"].isNull());

        // The TA's own stored copy.
        EXPECT_EQ(sim::loadSettings(run.state), c.storedDefaults ? sim::TaSettings{} : held);
    }

    // A later read finds the old values where they were restored, and the defaults where the
    // option was not given.
    const CliRun restored = runCli({"read", "--json", runs[0].link}, seconds(120));
    EXPECT_EQ(restored.status, 0) << restored.out;
    EXPECT_EQ(portEntry(json(restored), runs[0].link)["settings"].toObject(), oldSettings);
    const CliRun notAsked = runCli({"read", "--json", runs[1].link}, seconds(120));
    EXPECT_EQ(notAsked.status, 0) << notAsked.out;
    EXPECT_EQ(portEntry(json(notAsked), runs[1].link)["settings"].toObject(), defaults);
    EXPECT_FALSE(defaults.isEmpty());

    for (size_t i = 0; i < runs.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        runs[i].sim.reset();  // its log is whole once it has ended
        const std::string log = readFile(runs[i].log);
        const std::vector<std::string> commands = commandsReceived(log);
        EXPECT_EQ(size_t(std::count(commands.begin(), commands.end(), "AT&W0&W1")), c.stores) << log;
        EXPECT_EQ(size_t(std::count(commands.begin(), commands.end(), "ATE1")), c.probes) << log;
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "ATUPG"), 1) << log;
        // Without the option nothing after the run's last command sets anything: the read
        // after the restart, and the later one, only ask.
        if (!c.keepSettings) {
            const auto runEnd = std::find(commands.begin(), commands.end(), "ATZ");
            ASSERT_NE(runEnd, commands.end()) << log;
            for (auto it = runEnd + 1; it != commands.end(); ++it)
                EXPECT_TRUE(it->find('=') == std::string::npos && it->rfind("AT&W", 0) != 0) << *it << "\n" << log;
        }
    }
}

// A TA found waiting inside its upgrade procedure gave no settings before the upgrade:
// there is nothing to compare with, so nothing is read after it, and the report says so as
// a note, not a warning.
TEST(CliEndToEnd, AnUpgradeOfATaFoundInsideItsProcedureComparesNoSettings) {
    TempDir dir;
    const std::string link = dir.path() + "/ta";
    const std::string simLog = dir.path() + "/sim.log";
    const std::string said = dir.path() + "/stderr";
    auto sim = startSimulator(link, {"--in-upgrade", "--log", simLog});
    auto cli = startCliWithStderr({"upgrade", "--json", "--file", SmallFirmware, link}, said);
    const CliRun run = finishCli(*cli, seconds(240));
    EXPECT_EQ(run.status, 0) << run.out;
    const QJsonObject entry = portEntry(json(run), link);
    EXPECT_EQ(text(entry["result"]), "succeeded");
    EXPECT_EQ(text(entry["new-version"]), NewVersion);
    EXPECT_NE(text(entry["reason"]).find("its settings were not compared: none were read before the upgrade"),
              std::string::npos)
        << text(entry["reason"]);
    for (const char* key : {"settings-before-upgrade", "settings-after-upgrade", "settings-kept", "settings-restored"})
        EXPECT_TRUE(entry[key].isNull()) << key;
    EXPECT_EQ(readFile(said).find("warning: "), std::string::npos) << readFile(said);
    sim.reset();
    const std::vector<std::string> commands = commandsReceived(readFile(simLog));
    const auto runEnd = std::find(commands.begin(), commands.end(), "ATZ");
    ASSERT_NE(runEnd, commands.end());
    EXPECT_EQ(runEnd + 1, commands.end()) << "something was sent after the run";
}

// What a terminal reads: each failure once, with its port, its device and what to try;
// never the window's status texts; -q leaves only the failures and the summary.
TEST(CliEndToEnd, ATerminalReadsEachFailureOnceInItsOwnWords) {
    TempDir dir;
    const std::string link = dir.path() + "/ta";
    const std::string cliLog = dir.path() + "/dialogue.log";
    auto sim = startSimulator(link, {"--silent"});

    const CliRun normal = runCli({"detect", "--log", cliLog, "COM4"}, seconds(120), {"ISDN_TA_COM4=" + link}, {}, true);
    EXPECT_EQ(normal.status, 1) << normal.out;
    EXPECT_EQ(count(normal.out, "no TA answered"), 1u) << normal.out;
    EXPECT_NE(normal.out.find("isdn-ta-cli: COM4 (" + link + "): no TA answered"), std::string::npos) << normal.out;
    EXPECT_NE(normal.out.find("isdn-ta-cli ports"), std::string::npos) << normal.out;
    EXPECT_NE(normal.out.find("ModemManager"), std::string::npos) << normal.out;
    EXPECT_NE(normal.out.find("PORT  DEVICE"), std::string::npos) << normal.out;
    EXPECT_NE(normal.out.find("1 port: 1 failed"), std::string::npos) << normal.out;
    for (const char* window : {"Modem detect error", "Select COM PORT", "Detecting COM"})
        EXPECT_EQ(normal.out.find(window), std::string::npos) << window << "\n" << normal.out;
    // ... which stay in the log.
    EXPECT_NE(readFile(cliLog).find("Modem detect error"), std::string::npos) << readFile(cliLog);
    std::istringstream lines(normal.out);
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(line.empty() || (line[0] != ' ' && line[0] != '\t')) << "a leading blank: '" << line << "'";

    const CliRun quiet = runCli({"-q", "detect", "COM4"}, seconds(120), {"ISDN_TA_COM4=" + link}, {}, true);
    EXPECT_EQ(quiet.status, 1) << quiet.out;
    EXPECT_EQ(quiet.out.find("PORT  DEVICE"), std::string::npos) << quiet.out;
    EXPECT_EQ(quiet.out.find("COM4: probing"), std::string::npos) << quiet.out;
    EXPECT_EQ(count(quiet.out, "no TA answered"), 1u) << quiet.out;
    EXPECT_NE(quiet.out.find("1 port: 1 failed"), std::string::npos) << quiet.out;
}
