// Detection: the port scan in virtual time against the TA model and scripted devices,
// the console search, the port number of the port box, and the version panels.

#include "support/WindowFixture.h"
#include "core/Dialogue.h"
#include "support/ScriptedDevice.h"
#include "support/SerialPrinters.h"

#include <string>

namespace {

// Runs port detection in virtual time and checks what a scan leaves in the status texts, message
// boxes, panels and timers, and what the device was sent. A scan begins with start() or click();
// its ticks try one port after another, a port that opens is probed, and a TA that can be queried
// goes through the settings read-back before its port is closed. The tests let time pass until a
// condition holds, then read the state through inside(form->Session). The console search is tested
// on plain text without a window, while GetPort and the panel clearing are called directly in a
// started window.
const QByteArray ReadBackQueries =
    "ATP?\rATSPID0?\rATSPID1?\rAT&ZI0?\rAT&ZI1?\rAT&ZO0?\rAT&ZO1?\rATSTBY?\rATCODEC?\rAT&N?\rATI5\rATI5\r";
// Upper bound of virtual time for a wait. An opened port without a usable answer takes 2500 ms
// from its tick to the next, so eight of them need about 20 s; a read-back without answers adds
// twelve steps of one second to a probe. Both end well inside 40 s.
constexpr qint64 ScanLimitMs = 40000;

class DetectionTest : public WindowFixture {
protected:
    // The status texts pile up over the whole test, so the closing text of an earlier scan is
    // still in the list. A test that scans twice must ask for times = 2, or the wait for the
    // second scan would be over before it began.
    bool scanEnded(int times = 1) const {
        return vp.statusTexts().count(inside(form->Session).StatusText.MsgSelectPortFile) >= times;
    }

    void runScan(int times = 1) {
        runUntil([&] { return scanEnded(times); }, ScanLimitMs);
    }

    // The handler has done its resets by the time this returns: tests read WorkMode, the timers
    // and the receive handler right after the click, before a tick has run.
    void click() {
        vp.dispatch([&] { form->Label1Click(); });
    }

    // Builds the whole history of a single scan: startup text, one text for each port tried,
    // closing text. expectedStatus(3) has five entries. Pass the port at which the scan stops, 8
    // when it runs to the end.
    QStringList expectedStatus(int lastPort) const {
        QStringList texts{inside(form->Session).StatusText.MsgStartup};
        for (int port = 1; port <= lastPort; ++port) texts << QStringLiteral("Detecting COM%1...").arg(port);
        texts << inside(form->Session).StatusText.MsgSelectPortFile;
        return texts;
    }
};

// ---- whole scans

TEST_F(DetectionTest, NoPortsEndsAfterNineTicksWithTheErrorBox) {
    start();
    runUntil([&] { return !vp.boxes().empty(); }, 5000);

    // Ticks come every 100 ms and an absent port costs one tick: COM1 to COM8 take the first
    // eight, and the ninth ends the scan at 900 ms.
    EXPECT_NEAR(double(vp.nowMs()), 900.0, 20.0);
    EXPECT_EQ(vp.statusTexts(), expectedStatus(8));
    ASSERT_EQ(vp.boxes().size(), 1u);
    EXPECT_EQ(vp.boxes()[0].kind, platform::BoxKind::Error);
    EXPECT_EQ(vp.boxes()[0].text, inside(form->Session).StatusText.MsgDetectError);
    EXPECT_EQ(form->Progress->Progress(), 0);
    EXPECT_FALSE(inside(form->Session).Timer1.enabled());

    // Fifty tick intervals, enough for a timer that was started again to bring a second box.
    vp.advance(5000);
    EXPECT_EQ(vp.boxes().size(), 1u) << "the scan must stay ended";
}

TEST_F(DetectionTest, TaOnCom3IsFoundAndItsSettingsAreRead) {
    auto ta = attachTa(3);
    start();
    runScan();

    EXPECT_EQ(form->ComPort->Text(), "COM3");
    EXPECT_EQ(form->Panel7->text(), "ISDN TA KPX7710 V2.27");
    // The comparison covers all bytes the TA got, so a repeated, missing or reordered query fails
    // it.
    EXPECT_EQ(ta->received(), "ATE1\rATI0\r" + ReadBackQueries);
    EXPECT_EQ(inside(form->Session).WorkMode, 4);
    EXPECT_EQ(inside(form->Session).ModemFound, 1);
    EXPECT_EQ(form->CountryType->ItemIndex(), 6) << "the TA model's switch type";
    EXPECT_TRUE(vp.boxes().empty());
    EXPECT_EQ(vp.statusTexts(), expectedStatus(3));
    EXPECT_FALSE(vp.isPortOpen(3));
    // One open for the whole visit: the read-back goes on with the connection that the probe
    // opened.
    EXPECT_EQ(vp.openCount(3), 1);
    EXPECT_FALSE(inside(form->Session).Timer1.enabled());
    // The read-back borrows Timer1 for its own steps, so the handler must be the scan's again
    // before another detection can tick.
    EXPECT_EQ(inside(form->Session).Timer1.onTimer(), SessionInternals::Timer1Timer);
    EXPECT_TRUE(form->Memo1->Lines().contains("P= 6:Euro ISDN")) << "the closing tick keeps the read-back's log";
}

TEST_F(DetectionTest, SecondDetectionWithoutAnyPortShowsNoBoxAfterAFoundTa) {
    attachTa(3);
    start();
    runScan();
    // ModemFound carries over to the next detection and keeps the error box away when that scan
    // finds nothing. Without a TA in the first scan the rest of the test would prove nothing.
    ASSERT_EQ(inside(form->Session).ModemFound, 1);

    vp.detach(3);
    click();
    runScan(2);

    EXPECT_TRUE(vp.boxes().empty());
    EXPECT_EQ(inside(form->Session).WorkMode, 2);
    EXPECT_EQ(form->ComPort->Text(), "COM3") << "the port box keeps the last port opened";
}

TEST_F(DetectionTest, TaInsideItsUpgradeProcedureIsNotQueried) {
    auto ta = attachTa(2, taOptions([](sim::TaOptions& o) { o.inUpgrade = true; }));
    start();
    runScan();

    EXPECT_EQ(form->Panel7->text(), "UNKNOW");
    // A TA in its upgrade procedure counts as found but also sets CancelRequested. WorkMode stays
    // at 2, where a TA that can be queried brings it to 4.
    EXPECT_EQ(inside(form->Session).CancelRequested, 1);
    EXPECT_EQ(inside(form->Session).ModemFound, 1);
    EXPECT_EQ(inside(form->Session).WorkMode, 2);
    EXPECT_EQ(ta->received(), "ATE1\rATI0\r") << "no settings may be read";
    EXPECT_TRUE(vp.boxes().empty());
    EXPECT_EQ(vp.statusTexts(), expectedStatus(2)) << "the scan ends after this port";
    EXPECT_FALSE(vp.isPortOpen(2));
}

// A TA waits on COM1, yet the first tick closes the scan without naming or opening a port. Other
// tests start with AUTOOFF to get a window whose first scan is over after 100 ms.
TEST_F(DetectionTest, AutoOffEndsTheScanOnTheFirstTick) {
    attachTa(1);
    start({"AUTOOFF"});
    runUntil([&] { return !vp.boxes().empty(); }, 1000);

    EXPECT_NEAR(double(vp.nowMs()), 100.0, 10.0);
    EXPECT_EQ(vp.boxes()[0].text, inside(form->Session).StatusText.MsgDetectError);
    EXPECT_EQ(vp.statusTexts(), (QStringList{inside(form->Session).StatusText.MsgStartup, inside(form->Session).StatusText.MsgSelectPortFile}));
    EXPECT_EQ(vp.openCount(1), 0);
}

TEST_F(DetectionTest, SilentDeviceGivesErrorAndTheScanGoesOn) {
    attachTa(1, taOptions([](sim::TaOptions& o) { o.silent = true; }));
    auto second = attachTa(2);
    start();
    // Stops as soon as COM2 is named, while the panel still shows the result for COM1; COM2's
    // version replaces it later.
    runUntil([&] { return vp.statusTexts().contains("Detecting COM2..."); }, ScanLimitMs);
    EXPECT_EQ(form->Panel7->text(), "ERROR");
    EXPECT_EQ(inside(form->Session).ModemFound, 0);

    runScan();
    EXPECT_EQ(form->ComPort->Text(), "COM2");
    EXPECT_EQ(form->Panel7->text(), "ISDN TA KPX7710 V2.27");
    EXPECT_TRUE(vp.boxes().empty());
}

TEST_F(DetectionTest, OtherModemIsShownAndPassedOver) {
    auto modem = attachTa(4, taOptions([](sim::TaOptions& o) { o.version = "HAYES OPTIMA 288"; }));
    start();
    runScan();

    // The answer reaches the panel although it neither ends the scan nor leads to a read-back: the
    // modem gets the two probe commands, and the remaining ports are still tried.
    EXPECT_EQ(form->Panel7->text(), "HAYES OPTIMA 288");
    EXPECT_EQ(modem->received(), "ATE1\rATI0\r");
    EXPECT_TRUE(boxShown(inside(form->Session).StatusText.MsgDetectError));
    EXPECT_EQ(vp.statusTexts(), expectedStatus(8));
}

TEST_F(DetectionTest, UnopenablePortIsSkippedSilently) {
    attachTa(1);
    vp.setUnopenable(1, true);
    auto ta = attachTa(2);
    start();
    runScan();

    EXPECT_EQ(form->ComPort->Text(), "COM2");
    EXPECT_EQ(vp.boxes().size(), 0u);
    // The first ten characters are the two probe commands with their CRs; what follows belongs to
    // the read-back.
    EXPECT_EQ(ta->received().left(10), "ATE1\rATI0\r");
}

TEST_F(DetectionTest, UpgradeModesZeroAndOneProbeWithAti3) {
    auto ta = attachTa(1);
    start({"TYPE=1"});
    runScan();

    EXPECT_EQ(ta->received(), "ATE1\rATI3\r" + ReadBackQueries);
    EXPECT_EQ(form->Panel7->text(), "ISDN TA KPX7710 V2.27");
}

TEST_F(DetectionTest, AnswerAfterTheEvaluationIsEmptiedByTheNextTick) {
    // Delivered at about 2510 ms: after the evaluation (2500 ms), before the tick (2600 ms).
    auto device = std::make_shared<ScriptedDevice>();
    // ATI0 arrives at 700 ms; the delay of 1560 ms gives 2260 ms, and delivery waits for another
    // 250 ms of silence, which makes 2510 ms. A change to one of these times can move the answer
    // out of the 100 ms window this test needs.
    device->on("ATI0\r", "ATI0\r\r\nISDN TA LATE\r\n", 1560);
    vp.attach(1, device);
    start();
    runUntil([&] { return form->Memo1->Lines().contains("ISDN TA LATE"); }, 3000);
    ASSERT_GT(vp.nowMs(), 2500);

    runScan();
    // The panel keeps the verdict given before the text arrived, and the console, which did hold
    // the text for a moment, is empty again.
    EXPECT_EQ(form->Panel7->text(), "ERROR");
    EXPECT_EQ(form->Memo1->TextLength(), 0);
}

TEST_F(DetectionTest, ProbeTiming) {
    // A port that opens: echo after 300 ms, probe 300 ms later, evaluation 1800 ms after
    // the probe, then the next tick 100 ms later.
    auto device = std::make_shared<ScriptedDevice>();
    vp.attach(1, device);
    start();
    runUntil([&] { return vp.statusTexts().contains("Detecting COM2..."); }, ScanLimitMs);

    ASSERT_EQ(device->lines(), (QByteArrayList{"ATE1\r", "ATI0\r"}));
    ASSERT_EQ(device->arrivals().size(), 2u);
    // The port opens on the first tick at 100 ms. Adding 300 gives 400 for the echo command,
    // another 300 gives 700 for the probe, 1800 more gives 2500 for the evaluation, and the next
    // tick is at 2600.
    EXPECT_NEAR(double(device->arrivals()[0]), 400.0, 5.0);
    EXPECT_NEAR(double(device->arrivals()[1]), 700.0, 5.0);
    EXPECT_NEAR(double(vp.nowMs()), 2600.0, 10.0);
    EXPECT_EQ(device->closedCount(), 1) << "the tick closes the probed port first";
}

TEST_F(DetectionTest, AnswerAfterEchoAndEmptyLineIsTheVersion) {
    auto device = std::make_shared<ScriptedDevice>();
    device->on("ATE1\r", "ATE1\r\r\nOK\r\n", 10);
    device->on("ATI0\r", "ATI0\r\r\n\r\nISDN TA SCRIPTED V1\r\n\r\nOK\r\n", 10);
    vp.attach(1, device);
    start();
    // WorkMode becomes 4 at the evaluation, so the wait ends there and this device needs no
    // replies to the settings queries.
    runUntil([&] { return inside(form->Session).WorkMode == 4; }, ScanLimitMs);

    EXPECT_EQ(form->Panel7->text(), "ISDN TA SCRIPTED V1");
}

// ---- the quiet handler left behind by a run

TEST_F(DetectionTest, NewDetectionPutsTheLoggingHandlerBack) {
    attachTa(1);
    start({"AUTOOFF"});
    runUntil([&] { return scanEnded(); }, 1000);

    // As a run that stopped after its file transfer leaves it.
    inside(form->Session).setReceiveHandler(SessionInternals::QuietHandler);
    click();
    EXPECT_EQ(inside(form->Session).receiveHandler(), SessionInternals::LoggingHandler);
    // AUTOOFF ended the first scan alone; the scan started by the click probes COM1 and finds the
    // TA.
    runScan(2);

    EXPECT_EQ(form->Panel7->text(), "ISDN TA KPX7710 V2.27");
    EXPECT_EQ(vp.boxes().size(), 1u) << "only the AUTOOFF box";
}

// ---- the start of a new detection

TEST_F(DetectionTest, NewDetectionResetsTheScanButNotTheFindings) {
    start({"AUTOOFF"});
    runUntil([&] { return scanEnded(); }, 1000);

    // The values differ from those a new detection sets, so a reset that is left out would show.
    // ModemFound and CancelRequested are the two that the click must leave as they are.
    inside(form->Session).WorkMode = 5;
    inside(form->Session).ModemFound = 1;
    inside(form->Session).CancelRequested = 1;
    inside(form->Session).ScanPort = 9;
    inside(form->Session).Timer1.setOnTimer(SessionInternals::SendCMD);
    inside(form->Session).Timer1.setInterval(2);
    inside(form->Session).Timer2.setOnTimer(SessionInternals::Timer2C);
    inside(form->Session).Timer2.setInterval(12000);
    inside(form->Session).Timer3.setOnTimer(SessionInternals::CheckResponse);
    inside(form->Session).Timer3.setInterval(50);
    // Leaves a text to wait for in LineBuf. The click has to empty it, or data arriving during the
    // new scan could complete the old wait.
    inside(form->Session).WaitString("OK");
    form->Panel7->setText("old");
    form->Panel9->setText("new");
    form->Progress->setMaxValue(100);

    click();

    EXPECT_EQ(inside(form->Session).WorkMode, 2);
    EXPECT_EQ(inside(form->Session).ScanPort, 0);
    EXPECT_EQ(inside(form->Session).ModemFound, 1);
    EXPECT_EQ(inside(form->Session).CancelRequested, 1);
    EXPECT_EQ(inside(form->Session).Timer1.onTimer(), SessionInternals::Timer1Timer);
    EXPECT_EQ(inside(form->Session).Timer2.onTimer(), SessionInternals::Timer2Timer);
    EXPECT_EQ(inside(form->Session).Timer3.onTimer(), SessionInternals::Timer3Timer);
    EXPECT_EQ(inside(form->Session).Timer1.interval(), 100);
    EXPECT_EQ(inside(form->Session).Timer2.interval(), 800);
    EXPECT_EQ(inside(form->Session).Timer3.interval(), 1000);
    // Timer1 alone runs after the click; Timer2 and Timer3 have their scan handlers and intervals
    // ready but stay off.
    EXPECT_TRUE(inside(form->Session).Timer1.enabled());
    EXPECT_FALSE(inside(form->Session).Timer2.enabled());
    EXPECT_FALSE(inside(form->Session).Timer3.enabled());
    EXPECT_EQ(inside(form->Session).LineBuf[0], '\0');
    EXPECT_EQ(form->Panel7->text(), "");
    EXPECT_EQ(form->Panel9->text(), "");
    EXPECT_EQ(form->Progress->MaxValue(), 8);
    EXPECT_EQ(vp.statusTexts().last(), inside(form->Session).StatusText.MsgStartup);

    // With E empty, nothing completes any more.
    const QByteArray ok("\r\nOK\r\n");
    inside(form->Session).Comm1ReceiveData(ok.constData(), int(ok.size()));
    EXPECT_EQ(inside(form->Session).GotData, 0);
}

// ---- the console search

struct SearchCase {
    const char* name;
    QString console;  // added to the console as one delivery; empty: nothing added
    // Lines before this one are not looked at, which lets a search pass an older echo of the same
    // command.
    int startLine;
    const char* searched;
    // Line number of the answer. 0 stands for no match as well as for a match on the first line;
    // the text in left tells the two apart.
    int result;
    QByteArray left;  // what RxBuf reads afterwards
};

// GoogleTest picks this overload up for failure messages, which then show the case name instead of
// the struct's bytes.
void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

// Replaces an absent lastLine in the comparison, so that a search that read no line at all differs
// from one that ended with an empty text.
const QByteArray Untouched = "untouched";
// One unbroken line of 60 characters; the search is expected to return the part that fits into
// WrapColumns.
const QString LongAnswer(60, QLatin1Char('x'));

// The search itself is a pure function of the console's lines; no window is needed.
class SearchVerTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchVerTest, FindsTheLineAfterTheEcho) {
    const SearchCase& c = GetParam();
    platform::ConsoleText console;
    // The EmptyConsole case skips the call, so the search meets a console that has had no
    // delivery.
    if (!c.console.isEmpty()) console.Add(c.console);

    const dialogue::ConsoleMatch match = dialogue::searchConsole(console.Lines(), c.startLine, c.searched);
    EXPECT_EQ(match.line, c.result);
    EXPECT_EQ(match.lastLine.value_or(Untouched), c.left);
}

INSTANTIATE_TEST_SUITE_P(
    Console, SearchVerTest,
    ::testing::Values(
        // The CR of the echo directly before CR LF belongs to the break.
        SearchCase{"EchoThenVersion", "ATI0\r\r\nISDN TA V1\r\n\r\nOK\r\n", 0, "ATI0", 1, "ISDN TA V1"},
        SearchCase{"EchoEmptyLineVersion", "ATI0\r\n\r\nISDN TA V1\r\n\r\nOK\r\n", 0, "ATI0", 2, "ISDN TA V1"},
        SearchCase{"EchoSeparateFromAnswer", "ATI0\r", 0, "ATI0", 2, ""},
        SearchCase{"ShortAtLinesPassedOver", "ATI0\r\nAT\r\nATZ\r\nATI0X\r\n", 0, "ATI0", 3, "ATI0X"},
        SearchCase{"RepeatedEchoPassedOver", "ATI0\r\nATI0\r\nV\r\n", 0, "ATI0", 2, "V"},
        SearchCase{"NoEcho", "ISDN TA V1\r\nOK\r\n", 0, "ATI0", 0, ""},
        SearchCase{"CaseSensitive", "ati0\r\nV\r\n", 0, "ATI0", 0, ""},
        SearchCase{"EmptyConsole", "", 0, "ATI0", 0, ""},
        SearchCase{"NameWithoutAtIsTheLineItself", "\r\nISDN TA upgrade procedure starts:\r\n", 0,
                   "ISDN TA upgrade procedure starts:", 1, "ISDN TA upgrade procedure starts:"},
        SearchCase{"NameWithoutAtOnLineZero", "ISDN TA upgrade procedure starts:\r\n", 0,
                   "ISDN TA upgrade procedure starts:", 0, "ISDN TA upgrade procedure starts:"},
        SearchCase{"StartLineBeyondCount", "A\r\nB\r\n", 4, "A", 0, Untouched},
        SearchCase{"StartLineAtCount", "A\r\nB\r\n", 3, "A", 0, ""},
        SearchCase{"StartLinePassesEarlierEcho", "ATI0\r\nOLD\r\nATI0\r\nNEW\r\n", 2, "ATI0", 3, "NEW"},
        SearchCase{"WrappedAnswerIsItsFirstPart", "ATI0\r\n" + LongAnswer, 0, "ATI0", 1,
                   LongAnswer.left(platform::Memo::WrapColumns).toLatin1()}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

// ---- GetPort

struct PortCase {
    const char* name;
    const char* text;
    int port;           // when it converts
    // A null pointer selects the branch that expects a number; port is ignored when a message is
    // given.
    const char* error;  // otherwise
};

void PrintTo(const PortCase& c, std::ostream* os) { *os << c.name; }

class GetPortTest : public WindowFixture, public ::testing::WithParamInterface<PortCase> {
protected:
    // No time passes after the start, so the timers checked by the test still have the state that
    // start() gave them.
    void SetUp() override { start({"AUTOOFF"}); }
};

// COM12 gives 1 because the second digit is not read. COMX fails on its X, and COM, which has no
// fourth character, fails on an empty text.
TEST_P(GetPortTest, ReadsTheFourthCharacterAlone) {
    const PortCase& c = GetParam();
    if (!c.error) {
        EXPECT_EQ(TaSession::GetPort(QString::fromLatin1(c.text)), c.port);
    } else {
        try {
            TaSession::GetPort(QString::fromLatin1(c.text));
            ADD_FAILURE() << "no conversion error";
        } catch (const platform::Error& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
    // Reading the port box is only a conversion: a probe's pending timers stay the scan's.
    EXPECT_EQ(inside(form->Session).Timer3.onTimer(), SessionInternals::Timer3Timer);
    EXPECT_EQ(inside(form->Session).Timer2.onTimer(), SessionInternals::Timer2Timer);
    EXPECT_FALSE(inside(form->Session).Timer2.enabled());
    EXPECT_FALSE(inside(form->Session).Timer3.enabled());
}

// The lambda turns the case name into the test's suffix, so names must be unique and contain just
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    PortBox, GetPortTest,
    ::testing::Values(PortCase{"Com2", "COM2", 2, nullptr}, PortCase{"Com8", "COM8", 8, nullptr},
                      PortCase{"TwoDigitsGiveTheFirst", "COM12", 1, nullptr},
                      PortCase{"Letter", "COMX", 0, "'X' is not a valid integer value"},
                      PortCase{"Missing", "COM", 0, "'' is not a valid integer value"}),
    [](const ::testing::TestParamInfo<PortCase>& info) { return std::string(info.param.name); });

// ---- the version panels

TEST_F(DetectionTest, ClearIdEmptiesTheRowOfThePortsParity) {
    start({"AUTOOFF"});
    form->Panel7->setText("old");
    form->Panel9->setText("new");
    // The count taken here is the base for one repaint per ClearID call. ScanPort 3 is odd and
    // empties Panel7 alone; ScanPort 4 is even and empties Panel9.
    const int repaints = vp.repaintCount();

    inside(form->Session).ScanPort = 3;
    inside(form->Session).ClearID();
    EXPECT_EQ(form->Panel7->text(), "");
    EXPECT_EQ(form->Panel9->text(), "new");

    inside(form->Session).ScanPort = 4;
    inside(form->Session).ClearID();
    EXPECT_EQ(form->Panel9->text(), "");
    EXPECT_EQ(vp.repaintCount(), repaints + 2);
}

TEST_F(DetectionTest, ClearAllIdEmptiesBothRowsAndLeavesPortEight) {
    start({"AUTOOFF"});
    form->Panel7->setText("old");
    form->Panel9->setText("new");
    inside(form->Session).ScanPort = 2;

    // ScanPort does not survive this call: it goes in as 2 and comes out as 8. Code that still
    // needs the port number must set it again afterwards.
    inside(form->Session).ClearAllID();

    EXPECT_EQ(form->Panel7->text(), "");
    EXPECT_EQ(form->Panel9->text(), "");
    EXPECT_EQ(inside(form->Session).ScanPort, 8);
}

}  // namespace
