// The Windows programs under wine against the real simulator, ta-sim on a pseudo-terminal
// (POSIX), reached two ways:
//   - through network ports: ta-sim served by ser2net on 127.0.0.1 as RFC 2217 and raw
//     TCP. isdn-ta-cli.exe detects, reads, writes (store confirmed, read back) and upgrades
//     a 4000-line file with every byte checked at ta-sim, and fails a write whose store the
//     TA refuses; isdn-ta-tool.exe (on the X display, as a Windows window) finds the TA on
//     COM1 mapped to such a port, reads its settings, and on a Spanish system speaks Spanish.
//   - through the prefix's own COM ports (WineComPorts: COM1..COM8 of the wine prefix are
//     pseudo-terminals, ta-sim on some, nothing behind the others). isdn-ta-cli.exe on COM3
//     and on \\.\COM3 detects, writes and reads, and fails a refused store; it upgrades a
//     4000-line file byte for byte, upgrades three TAs at once, fails only the port whose
//     line is lost, and lists the ports; isdn-ta-tool.exe finds the TA on COM3 behind the
//     empty COM1 and COM2, upgrades it and stores a setting, in English and in Spanish, and
//     fails an upgrade whose TA hangs up with one box saying the TA has no working firmware.
// Run by scripts/windows.sh; the programs are those of the Windows build, or the installed
// ones when ISDN_WINE_CLI / ISDN_WINE_TOOL name them (with WINEPREFIX set to the prefix they
// are installed in).

#include "WineComPorts.h"
#include "e2e/CliRun.h"
#include "e2e/Harness.h"
#include "e2e/Ser2net.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <thread>

using namespace std::chrono;

namespace {

const std::string BigFirmware = std::string(SAMPLE_DIR) + "/fw-4000.s37";
const std::string SmallFirmware = std::string(SAMPLE_DIR) + "/fw-small.s37";  // 20 lines
const char OldVersion[] = "ISDN TA KPX7710 V2.27";
const char SmallVersion[] = "ISDN TA KPX7710 V3.01";  // fw-small's S0 header
// A program of the Windows build started under wine: the build's wine wrapper and the
// program, unless the variable names another (an installed copy).
std::vector<std::string> windowsProgram(const char* variable, const char* built) {
    const char* chosen = std::getenv(variable);
    return {WINE_RUN, chosen && *chosen ? chosen : built};
}

// isdn-ta-cli.exe to its end; every COM slot that env does not name on an address nothing
// listens on, so that a search never reaches this machine's own ports.
CliRun runCli(const std::vector<std::string>& args, milliseconds limit, std::vector<std::string> env = {}) {
    const CliProgram cli{windowsProgram("ISDN_WINE_CLI", CLI_EXE),
                         [](int) { return "socket://127.0.0.1:" + std::to_string(freePort()); }};
    return runCliProgram(cli, args, limit, env);
}

// isdn-ta-cli.exe to its end over the prefix's own COM ports: every COM slot's variable
// is empty (an empty variable names nothing), so that COMn is \\.\COMn as on a PC.
CliRun runComCli(const std::vector<std::string>& args, milliseconds limit) {
    const CliProgram cli{windowsProgram("ISDN_WINE_CLI", CLI_EXE), [](int) { return std::string(); }};
    return runCliProgram(cli, args, limit, {});
}

// Two settings written to the TA on port, stored on its OK to AT&W0&W1, then read back and
// compared (exit 0 only then); a later read shows them. run runs isdn-ta-cli.exe with args.
void writesAndReadsBack(const std::function<CliRun(const std::vector<std::string>&)>& run, const std::string& port) {
    const CliRun write = run({"write", "--json", "--set", "spid1=0101", "--set", "msn1=5551234", port});
    ASSERT_EQ(write.status, 0) << write.out;
    EXPECT_EQ(text(firstPort(write)["result"]), "succeeded") << write.out;
    const CliRun read = run({"read", port});
    ASSERT_EQ(read.status, 0) << read.out;
    EXPECT_NE(read.out.find("spid1=0101"), std::string::npos) << read.out;
    EXPECT_NE(read.out.find("msn1=5551234"), std::string::npos) << read.out;
}

// ta-sim behind ser2net, in a directory of its own.
struct NetTa {
    explicit NetTa(const std::string& ser2net, std::vector<std::string> options = {}) {
        link = dir.path() + "/ttyTA";
        capture = dir.path() + "/received.bin";
        options.insert(options.end(), {"--capture", capture, "--state", dir.path() + "/state"});
        sim = startSimulator(link, options);
        server = std::make_unique<Ser2net>(ser2net, dir.path(), link);
    }
    TempDir dir;
    std::string link;
    std::string capture;
    std::unique_ptr<Child> sim;
    std::unique_ptr<Ser2net> server;
};

// The window under wine with its automation channel and the variables of env.
std::unique_ptr<Child> startWindowWith(std::vector<std::string> env) {
    env.push_back("ISDN_TA_AUTOMATION=1");
    auto tool = std::make_unique<Child>(windowsProgram("ISDN_WINE_TOOL", TOOL_EXE), env);
    EXPECT_NE(tool->expect("ready", seconds(60)), "") << "the program did not start";
    return tool;
}

// The window with COM1 on the address, the other slots where nothing listens.
std::unique_ptr<Child> startWindow(const std::string& address, const std::vector<std::string>& language) {
    std::vector<std::string> env{"ISDN_TA_COM1=" + address};
    for (int n = 2; n <= 8; ++n)
        env.push_back("ISDN_TA_COM" + std::to_string(n) + "=socket://127.0.0.1:" + std::to_string(freePort()));
    env.insert(env.end(), language.begin(), language.end());
    return startWindowWith(env);
}

}  // namespace

// Over each kind of network port: ser2net's RFC 2217 and raw TCP listeners.
class WineCli : public ::testing::TestWithParam<bool> {};

TEST_P(WineCli, DetectsReadsWritesAndUpgrades) {
    REQUIRE_SER2NET(program);
    const bool rfc2217 = GetParam();
    NetTa ta(program);
    ASSERT_TRUE(ta.server->ready()) << "ser2net did not start";
    const std::string address = rfc2217 ? ta.server->rfc2217() : ta.server->raw();

    const CliRun detect = runCli({"detect", "--json", "COM4"}, seconds(120), {"ISDN_TA_COM4=" + address});
    ASSERT_EQ(detect.status, 0) << detect.out;
    EXPECT_EQ(text(firstPort(detect)["old-version"]), OldVersion);
    EXPECT_EQ(text(firstPort(detect)["device"]), address);

    writesAndReadsBack([](const std::vector<std::string>& args) { return runCli(args, seconds(120)); }, address);
    if (HasFatalFailure()) return;

    const CliRun upgrade = runCli({"upgrade", "--json", "--file", BigFirmware, address}, seconds(300));
    ASSERT_EQ(upgrade.status, 0) << upgrade.out;
    EXPECT_EQ(text(firstPort(upgrade)["result"]), "succeeded");
    ta.sim.reset();  // ta-sim writes its capture when it ends
    EXPECT_EQ(readFile(ta.capture), linesWithCr(BigFirmware));
}

INSTANTIATE_TEST_SUITE_P(NetworkPorts, WineCli, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "rfc2217" : "socket"); });

// A store the TA answers with ERROR is no write: exit status 1, the port's result says so.
TEST(WineCliStore, AWriteWhoseStoreTheTaRefusesFails) {
    REQUIRE_SER2NET(program);
    NetTa ta(program, {"--refuse", "AT&W"});
    ASSERT_TRUE(ta.server->ready()) << "ser2net did not start";
    const CliRun write = runCli({"write", "--json", "--set", "spid1=0101", ta.server->raw()}, seconds(120));
    EXPECT_EQ(write.status, 1) << write.out;
    EXPECT_EQ(text(firstPort(write)["result"]), "failed") << write.out;
}

TEST(WineEndToEnd, TheWindowFindsTheTaOnCom1AndReadsItsSettings) {
    REQUIRE_SER2NET(program);
    NetTa ta(program);
    ASSERT_TRUE(ta.server->ready()) << "ser2net did not start";
    auto tool = startWindow(ta.server->rfc2217(), {"LANG=en_US.UTF-8", "LC_ALL=en_US.UTF-8"});
    ASSERT_NE(tool->expect("status Detecting COM1...", seconds(60)), "");
    ASSERT_NE(tool->expect("status Select COM PORT and FILE,Press [UPGRADE]...", seconds(90)), "");
    EXPECT_EQ(getValue(*tool, "ComPort").text, "COM1");
    EXPECT_EQ(getValue(*tool, "Panel7").text, OldVersion);
    EXPECT_EQ(getValue(*tool, "CountryType").index, 6);  // the settings were read back
    for (const std::string& line : tool->lines()) EXPECT_EQ(line.rfind("box ", 0), std::string::npos) << line;
    tool->send("quit");
    EXPECT_EQ(tool->waitExit(seconds(30)), 0);
}

// Wine takes the Windows language from the locale variables, as a Spanish Windows gives it: the window
// chooses Spanish with no option.
TEST(WineEndToEnd, OnASpanishSystemTheWindowSpeaksSpanish) {
    REQUIRE_SER2NET(program);
    NetTa ta(program);
    ASSERT_TRUE(ta.server->ready()) << "ser2net did not start";
    auto tool = startWindow(ta.server->raw(), {"LANG=es_ES.UTF-8", "LC_ALL=es_ES.UTF-8"});
    EXPECT_EQ(getValue(*tool, "Language").index, 1);
    EXPECT_EQ(getValue(*tool, "Label3").text, "Fichero Actualización:");
    tool->send("quit");
    EXPECT_EQ(tool->waitExit(seconds(30)), 0);
}

// ---- The prefix's own COM ports

// The TA on COM3, named by its slot and by its device path (the way Windows reaches COM10
// and up): detected, written (stored on the TA's OK to AT&W0&W1, then read back and
// compared) and read.
class WineComCli : public ::testing::TestWithParam<const char*> {};

TEST_P(WineComCli, DetectsWritesAndReadsTheTaOnCom3) {
    WineComPorts com;
    ASSERT_TRUE(com.ready());
    com.startTa(3);
    const std::string port = GetParam();

    const CliRun detect = runComCli({"detect", "--json", port}, seconds(120));
    ASSERT_EQ(detect.status, 0) << detect.out;
    EXPECT_EQ(text(firstPort(detect)["old-version"]), OldVersion);
    EXPECT_EQ(text(firstPort(detect)["device"]), "\\\\.\\COM3");

    writesAndReadsBack([](const std::vector<std::string>& args) { return runComCli(args, seconds(120)); }, port);
}

// A store the TA answers with ERROR is no write: exit status 1, the port's result says so.
TEST_P(WineComCli, AWriteWhoseStoreTheTaRefusesFails) {
    WineComPorts com;
    ASSERT_TRUE(com.ready());
    com.startTa(3, {"--refuse", "AT&W"});
    const CliRun write = runComCli({"write", "--json", "--set", "spid1=0101", GetParam()}, seconds(120));
    EXPECT_EQ(write.status, 1) << write.out;
    EXPECT_EQ(text(firstPort(write)["result"]), "failed") << write.out;
}

INSTANTIATE_TEST_SUITE_P(LocalComPorts, WineComCli, ::testing::Values("COM3", "\\\\.\\COM3"),
                         [](const auto& info) { return std::string(info.index == 0 ? "slot" : "devicePath"); });

// Every line of a 4000-line file reaches the TA through COM3 whole and in order.
TEST(WineComCliUpgrade, UpgradesTheTaOnCom3ByteForByte) {
    WineComPorts com;
    ASSERT_TRUE(com.ready());
    com.startTa(3);
    const CliRun upgrade = runComCli({"upgrade", "--json", "--file", BigFirmware, "COM3"}, seconds(400));
    ASSERT_EQ(upgrade.status, 0) << upgrade.out;
    EXPECT_EQ(text(firstPort(upgrade)["result"]), "succeeded");
    EXPECT_EQ(text(firstPort(upgrade)["new-version"]), "ISDN TA KPX7710 V3.02");
    com.stopTa(3);  // ta-sim writes its capture when it ends
    EXPECT_EQ(readFile(com.capture(3)), linesWithCr(BigFirmware));
}

// One run upgrades three TAs, one named by its device path, each byte for byte, and the
// program ends once they are done (several job threads must not hold up its exit).
TEST(WineComCliFleet, UpgradesThreeTasAtOnce) {
    WineComPorts com;
    ASSERT_TRUE(com.ready());
    for (const int n : {2, 5, 7}) com.startTa(n);
    const std::vector<std::string> ports{"COM2", "\\\\.\\COM5", "COM7"};
    const CliRun run = runComCli({"upgrade", "--json", "--file", SmallFirmware, ports[0], ports[1], ports[2]}, seconds(300));
    ASSERT_EQ(run.status, 0) << run.out;
    const QJsonObject report = json(run);
    ASSERT_EQ(report["ports"].toArray().size(), 3) << run.out;
    for (const std::string& port : ports) {
        EXPECT_EQ(text(portEntry(report, port)["result"]), "succeeded") << port;
        EXPECT_EQ(text(portEntry(report, port)["new-version"]), SmallVersion) << port;
    }
    for (const int n : {2, 5, 7}) {
        com.stopTa(n);
        EXPECT_EQ(readFile(com.capture(n)), linesWithCr(SmallFirmware)) << "COM" << n;
    }
}

// The TA on COM3 hangs up after ten firmware lines, after the erase: that port fails,
// saying the TA has no working firmware, and COM4's upgrade beside it completes.
TEST(WineComCliFleet, ALineLostInMidTransferFailsThatPortOnly) {
    WineComPorts com;
    ASSERT_TRUE(com.ready());
    Child& lost = com.startTa(3, {"--hangup-after-lines", "10"});
    com.startTa(4);
    const CliRun run = runComCli({"upgrade", "--json", "--file", SmallFirmware, "COM3", "COM4"}, seconds(300));
    EXPECT_EQ(run.status, 1) << run.out;
    const QJsonObject report = json(run);
    const QJsonObject failed = portEntry(report, "COM3");
    EXPECT_EQ(text(failed["result"]), "failed") << run.out;
    EXPECT_EQ(text(failed["old-version"]), OldVersion);
    EXPECT_TRUE(failed["new-version"].isNull()) << run.out;
    EXPECT_TRUE(failed["flash-erased"].toBool()) << run.out;
    // Under wine a pty whose far end is gone takes no more bytes, where a PC's port would
    // report an error: the reason is the stalled port rather than the lost line, and says
    // the same of the TA's firmware.
    EXPECT_NE(text(failed["reason"]).find("no working firmware"), std::string::npos) << text(failed["reason"]);
    EXPECT_EQ(lost.waitExit(seconds(10)), 0) << "the simulator should have hung up";
    EXPECT_EQ(text(portEntry(report, "COM4")["result"]), "succeeded") << run.out;
    com.stopTa(4);
    EXPECT_EQ(readFile(com.capture(4)), linesWithCr(SmallFirmware));
}

// The list names each COM port by its device, and each opens: a port with nothing behind
// it as well as the TA's.
TEST(WineComCliPorts, ListsEachComPortAndThatItOpens) {
    WineComPorts com;
    ASSERT_TRUE(com.ready());
    com.startTa(3);
    const CliRun run = runComCli({"ports", "--json"}, seconds(120));
    ASSERT_EQ(run.status, 0) << run.out;
    const QJsonArray ports = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object()["ports"].toArray();
    ASSERT_EQ(ports.size(), 8) << run.out;
    for (int n = 1; n <= 8; ++n) {
        const QJsonValue port = ports[n - 1];
        EXPECT_EQ(text(port["port"]), "COM" + std::to_string(n));
        EXPECT_EQ(text(port["device"]), "\\\\.\\COM" + std::to_string(n));
        EXPECT_TRUE(port["opens"].toBool()) << "COM" << n << ": " << text(port["reason"]);
    }
}

// The words the window shows at each moment of an upgrade and a settings write, in a
// language wine gives it from the locale as a Windows of that language would.
struct WindowLanguage {
    const char* name;
    const char* locale;
    const char* detecting;  // the scan's word before each COM port
    const char* scanEnd;
    const char* lastLine;      // the progress at the file's last line
    const char* upgradeDone;
    const char* settingNotice;  // shown while the settings are written
};

const WindowLanguage WindowLanguages[] = {
    {"English", "en_US.UTF-8", "Detecting", "Select COM PORT and FILE,Press [UPGRADE]...", "Loading ...20/20",
     "Upgrade over . Thank you !!", "Setting now, Please wait........................"},
    {"Spanish", "es_ES.UTF-8", "Detectando", "Seleccione PUERTO COM y FICHERO, y pulse en [ACTUALIZAR]", "Cargando ...20/20",
     "Actualización realizada. ¡Gracias!", "Grabando, por favor, espere......................."},
};

void PrintTo(const WindowLanguage& language, std::ostream* out) { *out << language.name; }

class WineComWindow : public ::testing::TestWithParam<WindowLanguage> {};

// The start-up scan goes through the empty COM1 and COM2, finds the TA on COM3 and reads
// its settings, as on a PC whose on-board ports come before the TA's adapter. The window
// then upgrades the TA to its end (every byte reaching it) and writes a setting with OK on
// the settings page, which the TA stores: each moment in the window's language, and no box
// on the way.
TEST_P(WineComWindow, FindsTheTaOnCom3BehindEmptyPortsUpgradesItAndStoresASetting) {
    const WindowLanguage& language = GetParam();
    WineComPorts com;
    ASSERT_TRUE(com.ready());
    com.startTa(3);
    std::vector<std::string> env{std::string("LANG=") + language.locale, std::string("LC_ALL=") + language.locale};
    for (int n = 1; n <= 8; ++n) env.push_back("ISDN_TA_COM" + std::to_string(n) + "=");
    auto tool = startWindowWith(env);
    for (const char* port : {"COM1", "COM2", "COM3"})
        ASSERT_NE(tool->expect(std::string("status ") + language.detecting + " " + port + "...", seconds(90)), "")
            << port;
    ASSERT_NE(tool->expect(std::string("status ") + language.scanEnd, seconds(90)), "");
    ASSERT_EQ(getValue(*tool, "ComPort").text, "COM3");
    EXPECT_EQ(getValue(*tool, "Panel7").text, OldVersion);
    EXPECT_EQ(getValue(*tool, "CountryType").index, 6);  // the settings were read back

    tool->send("type Edit1 " + SmallFirmware);
    tool->send("click UPGRADE");
    ASSERT_NE(tool->expect(std::string("status ") + language.lastLine, seconds(120)), "");
    ASSERT_NE(tool->expect(std::string("status ") + language.upgradeDone, seconds(120)), "");
    EXPECT_EQ(getValue(*tool, "Panel9").text, SmallVersion);

    tool->send("page TabUpGrade 1");
    tool->send("type MSN1 5551234");
    tool->send("click Button2");
    const ControlValue notice = getValue(*tool, "Button4");
    EXPECT_TRUE(notice.visible);
    EXPECT_EQ(notice.text, language.settingNotice);
    const auto deadline = steady_clock::now() + seconds(60);
    while (readFile(com.state(3)).find("5551234") == std::string::npos && steady_clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(200));
    EXPECT_NE(readFile(com.state(3)).find("5551234"), std::string::npos) << "the TA did not store the setting";
    for (int i = 0; i < 100 && getValue(*tool, "Button4").visible; ++i) std::this_thread::sleep_for(milliseconds(100));
    EXPECT_FALSE(getValue(*tool, "Button4").visible) << "the write did not end";
    for (const std::string& line : tool->lines()) EXPECT_EQ(line.rfind("box ", 0), std::string::npos) << line;
    tool->send("quit");
    EXPECT_EQ(tool->waitExit(seconds(30)), 0);

    com.stopTa(3);
    EXPECT_EQ(readFile(com.capture(3)), linesWithCr(SmallFirmware));
}

// The TA on COM3 hangs up in mid-transfer, after the erase. Under wine its pty then takes no
// more bytes (a PC's port would report the line lost), so the window stops the transfer
// once the port has taken nothing for 10 s: one box says the TA has no working firmware,
// nothing claims the upgrade done, and the window answers on with UPGRADE enabled.
TEST(WineComWindowLineLost, ATaLostInMidTransferFailsTheUpgradeSayingSo) {
    WineComPorts com;
    ASSERT_TRUE(com.ready());
    Child& lost = com.startTa(3, {"--hangup-after-lines", "10"});
    std::vector<std::string> env{"LANG=en_US.UTF-8", "LC_ALL=en_US.UTF-8"};
    for (int n = 1; n <= 8; ++n) env.push_back("ISDN_TA_COM" + std::to_string(n) + "=");
    auto tool = startWindowWith(env);
    ASSERT_NE(tool->expect("status Select COM PORT and FILE,Press [UPGRADE]...", seconds(120)), "");

    tool->send("type Edit1 " + SmallFirmware);
    tool->send("click UPGRADE");
    EXPECT_EQ(lost.waitExit(seconds(60)), 0) << "the simulator should have hung up";
    const std::string box = tool->expect("box ", seconds(120));
    ASSERT_NE(box, "") << "no box";
    EXPECT_NE(box.find("no working firmware"), std::string::npos) << box;
    tool->send("ok");
    ASSERT_NE(tool->expect("done ok", seconds(30)), "");
    int boxes = 0;
    for (const std::string& line : tool->lines()) boxes += line.rfind("box ", 0) == 0;
    EXPECT_EQ(boxes, 1);
    for (const std::string& line : tool->lines()) EXPECT_EQ(line.find("Upgrade over"), std::string::npos) << line;
    // The window answers on: the upgrade page's controls are there to run it again.
    EXPECT_TRUE(getValue(*tool, "UPGRADE").enabled);
    tool->send("quit");
    EXPECT_EQ(tool->waitExit(seconds(30)), 0);
}

INSTANTIATE_TEST_SUITE_P(Languages, WineComWindow, ::testing::ValuesIn(WindowLanguages),
                         [](const auto& info) { return std::string(info.param.name); });
