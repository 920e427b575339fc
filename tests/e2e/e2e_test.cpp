// The real program against ta-sim on a pseudo-terminal, in real time. Assertions are on
// order and content; the time limits are generous because the machines are shared.

#include "Harness.h"

#include "model/Firmware.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace std::chrono;

namespace {

const std::string ScanEnd = "status Select COM PORT and FILE,Press [UPGRADE]...";

// The message boxes the program has shown, for a failure's message.
std::string shownBoxes(Child& tool) {
    std::string boxes;
    for (const std::string& line : tool.lines())
        if (line.rfind("box ", 0) == 0) boxes += "\n" + line;
    return boxes.empty() ? "\nno message box" : boxes;
}

TEST(EndToEnd, FindsTheTaOnItsPortReadsItsSettingsAndClosesThePort) {
    TempDir dir;
    const std::string link = dir.path() + "/ttyTA";
    auto sim = startSimulator(link, {"--firmware-version", "ISDN TA KPX7710 V2.27"});
    auto tool = startTool(3, link);

    ASSERT_NE(tool->expect("status Detecting COM1...", seconds(30)), "");
    ASSERT_NE(tool->expect("status Detecting COM2...", seconds(30)), "");
    ASSERT_NE(tool->expect("status Detecting COM3...", seconds(30)), "");
    ASSERT_NE(tool->expect(ScanEnd, seconds(60)), "");

    EXPECT_EQ(getValue(*tool, "ComPort").text, "COM3");
    EXPECT_EQ(getValue(*tool, "Panel7").text, "ISDN TA KPX7710 V2.27");
    // The simulator's factory settings: Euro ISDN, 3 s dial standby, A-Law, speech.
    EXPECT_EQ(getValue(*tool, "CountryType").index, 6);
    EXPECT_EQ(getValue(*tool, "DialS").text, "3");
    EXPECT_EQ(getValue(*tool, "CodeC").index, 0);
    EXPECT_EQ(getValue(*tool, "CallC").index, 0);
    EXPECT_FALSE(getValue(*tool, "Label6").enabled);

    for (const std::string& line : tool->lines()) EXPECT_EQ(line.rfind("box ", 0), std::string::npos) << line;
    EXPECT_FALSE(processHoldsOpen(tool->pid(), link));

    tool->send("quit");
    EXPECT_EQ(tool->waitExit(seconds(20)), 0);
}

TEST(EndToEnd, UpgradesTheSimulatedTa) {
    TempDir dir;
    const std::string link = dir.path() + "/ttyTA";
    const std::string capture = dir.path() + "/received.bin";
    const std::string firmware = std::string(SAMPLE_DIR) + "/fw-small.s37";
    auto sim = startSimulator(link, {"--capture", capture});
    auto tool = startTool(1, link);
    ASSERT_NE(tool->expect(ScanEnd, seconds(60)), "");

    tool->send("type Edit1 " + firmware);
    ASSERT_EQ(getValue(*tool, "Edit1").text, firmware);
    tool->send("click UPGRADE");
    ASSERT_NE(tool->expect("status Erasing .......", seconds(30)), "");
    ASSERT_NE(tool->expect("status Upgrade now please wait ....", seconds(60)), "");
    ASSERT_NE(tool->expect("status Loading ...20/20", seconds(60)), "");
    ASSERT_NE(tool->expect("status Upgrade over,wait for reset card....", seconds(60)), "");
    ASSERT_NE(tool->expect("status Upgrade over . Thank you !!", seconds(120)), "");

    EXPECT_EQ(getValue(*tool, "Panel9").text, "ISDN TA KPX7710 V3.01");
    EXPECT_FALSE(processHoldsOpen(tool->pid(), link));
    tool->send("quit");
    EXPECT_EQ(tool->waitExit(seconds(20)), 0);

    sim.reset();  // ta-sim writes its capture when it ends
    EXPECT_EQ(readFile(capture), linesWithCr(firmware));
}

// Real TAs answer every firmware line; the transfer drops those answers as it goes and
// must still see the TA's "Download complete" question after the last line.
TEST(EndToEnd, UpgradesATaThatAnswersEveryLine) {
    TempDir dir;
    const std::string link = dir.path() + "/ttyTA";
    const std::string capture = dir.path() + "/received.bin";
    const std::string log = dir.path() + "/ta-sim.log";
    const std::string firmware = dir.path() + "/fw-400.s37";
    std::ofstream(firmware, std::ios::binary) << sim::generateFirmware({400, "ISDN TA KPX7710 V3.04", 78});
    auto sim = startSimulator(link, {"--answer-lines", "OK", "--capture", capture, "--log", log});
    auto tool = startTool(2, link);
    ASSERT_NE(tool->expect(ScanEnd, seconds(60)), "");

    tool->send("type Edit1 " + firmware);
    ASSERT_EQ(getValue(*tool, "Edit1").text, firmware);
    tool->send("click UPGRADE");
    ASSERT_NE(tool->expect("status Erasing .......", seconds(30)), "");
    ASSERT_NE(tool->expect("status Loading ...1/400", seconds(60)), "");
    ASSERT_NE(tool->expect("status Loading ...400/400", seconds(120)), "");
    ASSERT_NE(tool->expect("status Upgrade over,wait for reset card....", seconds(60)), "");
    ASSERT_NE(tool->expect("status Upgrade over . Thank you !!", seconds(120)), "") << shownBoxes(*tool);

    EXPECT_EQ(getValue(*tool, "Panel9").text, "ISDN TA KPX7710 V3.04");
    EXPECT_FALSE(processHoldsOpen(tool->pid(), link));
    tool->send("quit");
    EXPECT_EQ(tool->waitExit(seconds(20)), 0);

    sim.reset();
    EXPECT_EQ(readFile(capture), linesWithCr(firmware));
    // The TA did answer: every record, and the question after the end record.
    const std::string trace = readFile(log);
    const auto answersFrom = [&trace](std::size_t from) {
        std::size_t answers = 0;
        for (std::size_t at = trace.find("tx \"OK\\r\\n\"", from); at != std::string::npos;
             at = trace.find("tx \"OK\\r\\n\"", at + 1))
            ++answers;
        return answers;
    };
    EXPECT_EQ(answersFrom(0), 400u);
    const std::size_t began = trace.find(" -- transfer began\n");
    const std::size_t ended = trace.find("transfer ended: 400 records, 0 errors");
    ASSERT_NE(began, std::string::npos);
    ASSERT_NE(ended, std::string::npos);
    // Noted once, with the first record's bytes, before the TA answered any.
    EXPECT_EQ(trace.find(" -- transfer began\n", began + 1), std::string::npos);
    EXPECT_LT(began, ended);
    EXPECT_EQ(answersFrom(began), 400u);
}

TEST(EndToEnd, LineLostInMidTransferIsReportedAndTheProgramStaysUsable) {
    TempDir dir;
    const std::string link = dir.path() + "/ttyTA";
    const std::string firmware = std::string(SAMPLE_DIR) + "/fw-4000.s37";
    auto sim = startSimulator(link, {"--hangup-after-lines", "50"});
    auto tool = startTool(1, link);
    ASSERT_NE(tool->expect(ScanEnd, seconds(60)), "");

    tool->send("type Edit1 " + firmware);
    tool->send("click UPGRADE");
    ASSERT_NE(tool->expect("status Loading ...1/4000", seconds(60)), "");
    ASSERT_EQ(sim->waitExit(seconds(60)), 0) << "the simulator should hang up";
    ASSERT_NE(tool->expect("status UPGRADE ERROR.", seconds(180)), "");

    // Still alive and answering; a new detection runs over ports that are all gone now.
    // The TA was found once before, so the scan ends without the error box.
    EXPECT_EQ(getValue(*tool, "Panel14").text, "UPGRADE ERROR.");
    tool->send("click Label1");
    ASSERT_NE(tool->expect("status Detecting COM8...", seconds(60)), "");
    ASSERT_NE(tool->expect(ScanEnd, seconds(60)), "");
    EXPECT_EQ(getValue(*tool, "Panel7").text, "");
    for (const std::string& line : tool->lines()) EXPECT_EQ(line.rfind("box ", 0), std::string::npos) << line;
    tool->send("quit");
    EXPECT_EQ(tool->waitExit(seconds(20)), 0);
}

// Everything ta-sim received, in order, as its trace escapes it (each chunk's bytes).
std::string receivedBySimulator(const std::string& log) {
    std::string out;
    std::istringstream lines(readFile(log));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find(" rx \"");
        if (at != std::string::npos && line.size() >= at + 6) out += line.substr(at + 5, line.size() - at - 6);
    }
    return out;
}

// A run that fails at a step keeps its port, so that in DEBUG mode the technician can ask
// the TA why: what is typed in the console reaches ta-sim and its answer shows there. A
// new detection then takes the port over and lets it go at its end.
TEST(EndToEnd, AfterAFailedRunTheConsoleReachesTheTa) {
    TempDir dir;
    const std::string link = dir.path() + "/ttyTA";
    const std::string log = dir.path() + "/ta-sim.log";
    const std::string firmware = std::string(SAMPLE_DIR) + "/fw-small.s37";
    auto sim = startSimulator(link, {"--refuse", "ATUPG", "--model", "KPX7799", "--log", log});
    auto tool = startTool(1, link, {"DEBUG"});
    ASSERT_NE(tool->expect(ScanEnd, seconds(60)), "");

    tool->send("type Edit1 " + firmware);
    ASSERT_EQ(getValue(*tool, "Edit1").text, firmware);
    tool->send("click UPGRADE");
    ASSERT_NE(tool->expect("status UPGRADE ERROR.", seconds(60)), "") << shownBoxes(*tool);

    tool->send("keys Memo1 ATI5\\r");
    bool answered = false;
    for (int i = 0; i < 100 && !answered; ++i) {
        answered = getValue(*tool, "Memo1").text.find("KPX7799") != std::string::npos;
        if (!answered) std::this_thread::sleep_for(milliseconds(100));
    }
    EXPECT_TRUE(answered) << "the console shows: " << getValue(*tool, "Memo1").text;
    EXPECT_NE(receivedBySimulator(log).find("ATUPG\\rATI5\\r"), std::string::npos)
        << "ta-sim received: " << receivedBySimulator(log);
    EXPECT_TRUE(processHoldsOpen(tool->pid(), link)) << "the failed run keeps its port";

    tool->send("click Label1");
    ASSERT_NE(tool->expect("status Detecting COM1...", seconds(30)), "");
    ASSERT_NE(tool->expect(ScanEnd, seconds(60)), "");
    EXPECT_EQ(getValue(*tool, "Panel7").text, "ISDN TA KPX7710 V2.27");
    EXPECT_FALSE(processHoldsOpen(tool->pid(), link));
    for (const std::string& line : tool->lines()) EXPECT_EQ(line.rfind("box ", 0), std::string::npos) << line;
    tool->send("quit");
    EXPECT_EQ(tool->waitExit(seconds(20)), 0);
}

// A TA that refuses the first settings command: the write ends, and its one box stays
// alone however long the technician leaves it open (the window's timers run behind it);
// once it is answered, quit ends the program.
TEST(EndToEnd, ARefusedWriteShowsOneBoxAndTheProgramEndsAfterIt) {
    TempDir dir;
    const std::string link = dir.path() + "/ttyTA";
    const std::string log = dir.path() + "/ta-sim.log";
    auto sim = startSimulator(link, {"--refuse", "ATP=", "--log", log});
    auto tool = startTool(1, link);
    ASSERT_NE(tool->expect(ScanEnd, seconds(60)), "");

    tool->send("page TabUpGrade 1");
    tool->send("click Button3");
    ASSERT_NE(tool->expect("box error Modem Error", seconds(30)), "") << shownBoxes(*tool);
    // Read for a while: the write's 100 ms tick falls due dozens of times meanwhile.
    std::this_thread::sleep_for(seconds(5));
    // A line the program answers only from its event loop: every box it opened by now is
    // in the output before it.
    tool->send("get Panel14");
    ASSERT_NE(tool->expect("value Panel14", seconds(30)), "");
    int boxes = 0;
    for (const std::string& line : tool->lines()) boxes += line.rfind("box ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(boxes, 1) << shownBoxes(*tool);
    const std::string received = receivedBySimulator(log);
    EXPECT_EQ(received.substr(received.find("ATP=")), "ATP=6\\r") << "ta-sim received: " << received;

    tool->send("ok");
    ASSERT_NE(tool->expect("done ok", seconds(30)), "");
    tool->send("quit");
    EXPECT_EQ(tool->waitExit(seconds(20)), 0);
    EXPECT_EQ(shownBoxes(*tool), "\nbox error Modem Error");
}

TEST(EndToEnd, WrittenSettingsSurviveASimulatorRestart) {
    TempDir dir;
    const std::string link = dir.path() + "/ttyTA";
    const std::string state = dir.path() + "/ta-state";
    auto sim = startSimulator(link, {"--state", state});
    auto tool = startTool(2, link);
    ASSERT_NE(tool->expect(ScanEnd, seconds(60)), "");

    tool->send("page TabUpGrade 1");
    tool->send("choose CountryType 9");  // Germany
    tool->send("type SPID1 0123456789");
    tool->send("click SetPots");
    tool->send("choose CodeC 1");        // u-Law
    tool->send("choose CallC 1");        // 3.1K Audio
    tool->send("choose DialS 4");        // 7 s
    tool->send("type MSN1 5551234");
    tool->send("type SAD1 12");
    ASSERT_EQ(getValue(*tool, "SAD1").text, "12");
    tool->send("click Button2");
    ASSERT_TRUE(getValue(*tool, "Button4").visible);

    // The write ends with the store command; the simulator then has the file.
    const auto deadline = steady_clock::now() + seconds(60);
    while (readFile(state).find("5551234") == std::string::npos && steady_clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(200));
    ASSERT_NE(readFile(state).find("5551234"), std::string::npos) << readFile(state) << shownBoxes(*tool);
    for (int i = 0; i < 100 && getValue(*tool, "Button4").visible; ++i) std::this_thread::sleep_for(milliseconds(100));
    EXPECT_FALSE(getValue(*tool, "Button4").visible);

    // A new simulator from the state file; a new detection reads the stored values back.
    sim.reset();
    sim = startSimulator(link, {"--state", state});
    tool->send("click Label1");
    ASSERT_NE(tool->expect("status Detecting MODEM ....", seconds(30)), "");
    ASSERT_NE(tool->expect(ScanEnd, seconds(60)), "");
    EXPECT_EQ(getValue(*tool, "CountryType").index, 9);
    EXPECT_EQ(getValue(*tool, "SPID1").text, "0123456789");
    EXPECT_EQ(getValue(*tool, "CodeC").index, 1);
    EXPECT_EQ(getValue(*tool, "CallC").index, 1);
    EXPECT_EQ(getValue(*tool, "DialS").text, "7");
    EXPECT_EQ(getValue(*tool, "MSN1").text, "5551234");
    EXPECT_EQ(getValue(*tool, "SAD1").text, "12");
    tool->send("quit");
    EXPECT_EQ(tool->waitExit(seconds(20)), 0);
}

}  // namespace
