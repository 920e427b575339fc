// The port scan through the session's face, in virtual time: which ports are probed and
// what each receives when (the 100 ms tick, the 300 ms pauses, the 1000 + 800 ms wait),
// the answer line the OLD version row is given, a TA waiting inside its upgrade procedure
// ("UNKNOW"), the result each scan ends with, and a scan that takes over from a job under
// way. Below the face: the console search and the port number of a port box text.

#include "SessionFixture.h"

#include "core/Dialogue.h"
#include "support/ScriptedDevice.h"

#include <string>
#include <vector>

namespace {

const QByteArray ReadBackQueries =
    "ATP?\rATSPID0?\rATSPID1?\rAT&ZI0?\rAT&ZI1?\rAT&ZO0?\rAT&ZO1?\rATSTBY?\rATCODEC?\rAT&N?\rATI5\rATI5\r";
const QString TaVersion = QStringLiteral("ISDN TA KPX7710 V2.27");  // the TA model's answer
constexpr qint64 ScanLimitMs = 40000;

class DetectionTest : public SessionFixture {
protected:
    void runToTheEnd() { runUntil([&] { return session.job() == Job::Idle; }, ScanLimitMs); }

    // A COM PORT click, run until the scan (and the read-back of a TA found) is over.
    void scan() {
        session.Scan();
        ASSERT_EQ(session.job(), Job::Scan);
        runToTheEnd();
    }

    QString detecting(int port) const { return englishOf(StatusMoment::DetectCom) + QString::number(port) + "..."; }

    // The status texts of a scan started by a click that probes COM1..lastPort.
    QStringList scanStatus(int lastPort) const {
        QStringList texts{englishOf(StatusMoment::Startup)};
        for (int port = 1; port <= lastPort; ++port) texts << detecting(port);
        texts << englishOf(StatusMoment::SelectPortFile);
        return texts;
    }

    // The texts the OLD row was given, its clearing aside.
    QStringList oldRowAnswers() const {
        QStringList answers;
        for (const auto& [row, text] : observer.versions)
            if (row == VersionRow::Old && !text.isEmpty()) answers << text;
        return answers;
    }

    bool stepSeen(Job job, const char* name, int index) const {
        for (const RecordedStep& s : observer.steps)
            if (s == RecordedStep{job, name, index}) return true;
        return false;
    }

    void expectNoTaFound(const JobResult& r) const {
        EXPECT_EQ(r.job, Job::Scan);
        EXPECT_EQ(r.outcome, Outcome::Failed);
        EXPECT_EQ(r.reason, Reason::NoTaFound);
        EXPECT_EQ(r.port, 0);
        EXPECT_EQ(session.step(), Step::ScanOver);
        EXPECT_EQ(session.job(), Job::Idle);
    }
};

// ---------------------------------------------------------------- whole scans

TEST_F(DetectionTest, ScanWithoutAnyPortEndsOnItsNinthTickWithNoTaFound) {
    ASSERT_NO_FATAL_FAILURE(scan());

    EXPECT_EQ(vp.nowMs(), 900) << "one 100 ms tick for each of COM1..COM8, the ninth ends it";
    EXPECT_EQ(observer.statuses, scanStatus(8));
    ASSERT_EQ(observer.boxes.size(), 1u);
    EXPECT_EQ(observer.boxes[0].kind, platform::BoxKind::Error);
    EXPECT_EQ(observer.boxes[0].text, englishOf(BoxMessage::DetectError));
    EXPECT_EQ(observer.gaugeMax, 8);
    EXPECT_EQ(observer.gauge, 0);
    EXPECT_TRUE(observer.ports.empty());
    ASSERT_EQ(observer.results.size(), 1u);
    expectNoTaFound(lastResult());

    // The scan stays ended.
    const size_t steps = observer.steps.size();
    vp.advance(5000);
    EXPECT_EQ(observer.boxes.size(), 1u);
    EXPECT_EQ(observer.statuses, scanStatus(8));
    EXPECT_EQ(observer.steps.size(), steps);
    EXPECT_EQ(observer.results.size(), 1u);
}

// What a device on COM4 answers to the probe decides what the OLD row shows and whether
// the scan stops there to read the settings.
struct AnswerCase {
    const char* name;
    sim::TaOptions options;
    QString shown;  // the OLD row's text
    bool found;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class ProbeAnswerTest : public DetectionTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(ProbeAnswerTest, DecidesTheVersionShownAndTheEndOfTheScan) {
    const AnswerCase& c = GetParam();
    auto device = attachTa(4, c.options);
    ASSERT_NO_FATAL_FAILURE(scan());

    EXPECT_EQ(oldRowAnswers(), QStringList{c.shown});
    EXPECT_EQ(observer.ports, std::vector<int>{4}) << "the port box follows the port opened";
    EXPECT_EQ(device->received(), c.found ? "ATE1\rATI0\r" + ReadBackQueries : QByteArray("ATE1\rATI0\r"))
        << "only a TA is asked for its settings";
    EXPECT_EQ(observer.reads.size(), c.found ? 1u : 0u);
    EXPECT_EQ(observer.statuses, scanStatus(c.found ? 4 : 8)) << "a TA found ends the scan at its port";
    EXPECT_EQ(boxShown(englishOf(BoxMessage::DetectError)), !c.found);
    EXPECT_FALSE(vp.isPortOpen(4));
    EXPECT_EQ(vp.openCount(4), 1);

    const JobResult& r = lastResult();
    if (c.found) {
        EXPECT_TRUE(r.succeeded());
        EXPECT_EQ(r.job, Job::ReadBack);
        EXPECT_EQ(r.port, 4);
        EXPECT_EQ(r.version, c.shown);
        EXPECT_FALSE(r.insideUpgrade);
        EXPECT_TRUE(r.settings.has_value());
    } else {
        expectNoTaFound(r);
        EXPECT_EQ(r.version, QString());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Detection, ProbeAnswerTest,
    ::testing::Values(AnswerCase{"IsdnTa", {}, TaVersion, true},
                      AnswerCase{"OtherModemPassedOver",
                                 taOptions([](sim::TaOptions& o) { o.version = "HAYES OPTIMA 288"; }),
                                 QStringLiteral("HAYES OPTIMA 288"), false},
                      AnswerCase{"SilentDeviceShowsError", taOptions([](sim::TaOptions& o) { o.silent = true; }),
                                 QStringLiteral("ERROR"), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DetectionTest, SilentPortIsPassedOverAndTheTaOnTheNextIsFound) {
    attachTa(1, taOptions([](sim::TaOptions& o) { o.silent = true; }));
    attachTa(2);
    ASSERT_NO_FATAL_FAILURE(scan());

    EXPECT_EQ(oldRowAnswers(), (QStringList{QStringLiteral("ERROR"), TaVersion}));
    EXPECT_EQ(observer.ports, (std::vector<int>{1, 2}));
    EXPECT_TRUE(observer.boxes.empty());
    EXPECT_TRUE(lastResult().succeeded());
    EXPECT_EQ(lastResult().port, 2);
}

// A port that does not open costs its tick only: the next port opens 100 ms later.
TEST_F(DetectionTest, UnopenablePortIsSkippedSilently) {
    attachTa(1);
    vp.setUnopenable(1, true);
    auto device = std::make_shared<ScriptedDevice>();
    vp.attach(2, device);
    session.Scan();
    runUntil([&] { return device->lines().size() == 2; }, ScanLimitMs);

    ASSERT_EQ(device->arrivals().size(), 2u);
    // COM2's tick, then the pause before ATE1; the bytes take their own time on the line.
    EXPECT_NEAR(double(device->arrivals()[0]), 200.0 + 300.0, 2.0);
    EXPECT_EQ(vp.openCount(1), 0);
    EXPECT_TRUE(stepSeen(Job::Scan, "open", 1));
    EXPECT_FALSE(stepSeen(Job::Scan, "probe wait", 1));
    EXPECT_TRUE(observer.boxes.empty());
    EXPECT_EQ(observer.ports, std::vector<int>{2}) << "no port box for a port that did not open";
}

TEST_F(DetectionTest, TaBehindAnUnopenablePortIsFound) {
    attachTa(1);
    vp.setUnopenable(1, true);
    auto ta = attachTa(2);
    ASSERT_NO_FATAL_FAILURE(scan());

    EXPECT_EQ(observer.ports, std::vector<int>{2});
    EXPECT_TRUE(observer.boxes.empty());
    EXPECT_EQ(ta->received(), "ATE1\rATI0\r" + ReadBackQueries);
    EXPECT_EQ(lastResult().port, 2);
}

// A TA that waits inside its upgrade procedure is not queried: the scan ends after its
// port, the OLD row says "UNKNOW", and the session knows the TA is to be told "no".
TEST_F(DetectionTest, TaInsideItsUpgradeProcedureEndsTheScanUnread) {
    auto ta = attachTa(2, taOptions([](sim::TaOptions& o) { o.inUpgrade = true; }));
    ASSERT_NO_FATAL_FAILURE(scan());

    EXPECT_EQ(observer.version(VersionRow::Old), QStringLiteral("UNKNOW"));
    EXPECT_EQ(ta->received(), "ATE1\rATI0\r") << "no settings may be read";
    EXPECT_TRUE(observer.reads.empty());
    EXPECT_EQ(observer.statuses, scanStatus(2)) << "the scan ends after this port";
    EXPECT_TRUE(observer.boxes.empty());
    EXPECT_FALSE(vp.isPortOpen(2));
    EXPECT_TRUE(std::none_of(observer.steps.begin(), observer.steps.end(),
                             [](const RecordedStep& s) { return s.job == Job::ReadBack; }))
        << "no read-back took over";
    EXPECT_EQ(session.upgradePhase(), UpgradePhase::Announced);

    const JobResult& r = lastResult();
    EXPECT_EQ(r.job, Job::Scan);
    EXPECT_TRUE(r.succeeded());
    EXPECT_EQ(r.port, 2);
    EXPECT_TRUE(r.insideUpgrade);
    EXPECT_FALSE(r.settings.has_value());
}

// The flag that a TA was found outlives its scan: a later scan that finds nothing shows no
// box, while its result still says no TA was found.
TEST_F(DetectionTest, ScanAfterAFoundTaShowsNoBoxWhenNothingAnswers) {
    attachTa(TaCom);
    ASSERT_NO_FATAL_FAILURE(scan());
    ASSERT_TRUE(lastResult().succeeded());

    vp.detach(TaCom);
    ASSERT_NO_FATAL_FAILURE(scan());

    EXPECT_TRUE(observer.boxes.empty());
    EXPECT_EQ(observer.ports, std::vector<int>{TaCom}) << "no port shown by the second scan";
    ASSERT_EQ(observer.results.size(), 2u);
    expectNoTaFound(lastResult());
}

// ---------------------------------------------------------------- the program's own scan

struct ModeCase {
    const char* name;
    int mode;        // the upgrade mode set before
    bool clicked;    // a COM PORT click (Scan) rather than the program's scan (StartScan)
    const char* probe;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class ProbeCommandTest : public DetectionTest, public ::testing::WithParamInterface<ModeCase> {};

// Upgrade modes 0 and 1 identify the TA with ATI3, 2 and 3 with ATI0; a click scans in
// the mode the Upgrade button runs in, whatever mode was set.
TEST_P(ProbeCommandTest, FollowsTheUpgradeMode) {
    const ModeCase& c = GetParam();
    auto ta = attachTa(1);
    session.setUpgradeType(UpgradeType(c.mode));
    if (c.clicked)
        session.Scan();
    else
        session.StartScan();
    runToTheEnd();

    EXPECT_EQ(ta->received(), "ATE1\r" + QByteArray(c.probe) + "\r" + ReadBackQueries);
    EXPECT_EQ(observer.version(VersionRow::Old), TaVersion);
    EXPECT_TRUE(lastResult().succeeded());
}

INSTANTIATE_TEST_SUITE_P(Detection, ProbeCommandTest,
                         ::testing::Values(ModeCase{"Mode0", 0, false, "ATI3"}, ModeCase{"Mode1", 1, false, "ATI3"},
                                           ModeCase{"Mode2", 2, false, "ATI0"}, ModeCase{"Mode3", 3, false, "ATI0"},
                                           ModeCase{"ClickInMode0", 0, true, "ATI0"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The program started without its scan (AUTOOFF) ends it on the first tick.
TEST_F(DetectionTest, SkippedStartScanEndsOnItsFirstTick) {
    attachTa(1);
    session.SkipStartScan();
    session.StartScan();
    runToTheEnd();

    EXPECT_EQ(vp.nowMs(), 100);
    EXPECT_EQ(vp.openCount(1), 0);
    EXPECT_EQ(observer.statuses, QStringList{englishOf(StatusMoment::SelectPortFile)});
    ASSERT_EQ(observer.boxes.size(), 1u);
    EXPECT_EQ(observer.boxes[0].text, englishOf(BoxMessage::DetectError));
    expectNoTaFound(lastResult());
}

// ---------------------------------------------------------------- one probe

// A port that opens and stays silent: ATE1 300 ms after the tick, the probe 300 ms later,
// the first wait 1000 ms after the probe, the evaluation 800 ms after that, and the next
// port's tick 100 ms later, which closes the probed port first.
TEST_F(DetectionTest, ProbeTiming) {
    auto device = std::make_shared<ScriptedDevice>();
    vp.attach(1, device);
    session.Scan();

    runUntil([&] { return session.step() == Step::ProbeWait; }, ScanLimitMs);
    EXPECT_EQ(vp.nowMs(), 1700);
    runUntil([&] { return session.step() == Step::Evaluate; }, ScanLimitMs);
    EXPECT_EQ(vp.nowMs(), 2500);
    EXPECT_EQ(device->closedCount(), 0);
    runUntil([&] { return observer.statuses.contains(detecting(2)); }, ScanLimitMs);
    EXPECT_EQ(vp.nowMs(), 2600);

    EXPECT_EQ(device->lines(), (QByteArrayList{"ATE1\r", "ATI0\r"}));
    ASSERT_EQ(device->arrivals().size(), 2u);
    // The bytes take their own time on the line.
    EXPECT_NEAR(double(device->arrivals()[0]), 400.0, 2.0);
    EXPECT_NEAR(double(device->arrivals()[1]), 700.0, 2.0);
    EXPECT_EQ(device->closedCount(), 1) << "the tick closes the probed port first";
}

TEST_F(DetectionTest, AnswerAfterTheEchoAndAnEmptyLineIsTheVersion) {
    auto device = std::make_shared<ScriptedDevice>();
    device->on("ATE1\r", "ATE1\r\r\nOK\r\n", 10);
    device->on("ATI0\r", "ATI0\r\r\n\r\nISDN TA SCRIPTED V1\r\n\r\nOK\r\n", 10);
    vp.attach(1, device);
    session.Scan();
    runUntil([&] { return session.job() == Job::ReadBack; }, ScanLimitMs);

    EXPECT_EQ(observer.version(VersionRow::Old), QStringLiteral("ISDN TA SCRIPTED V1"));
    EXPECT_EQ(observer.steps.back(), (RecordedStep{Job::ReadBack, "found", 1}));
}

// An answer that comes after the evaluation is not the version: the port counts as
// silent, and the next tick empties the console it reached.
TEST_F(DetectionTest, AnswerAfterTheEvaluationIsDropped) {
    auto device = std::make_shared<ScriptedDevice>();
    device->on("ATI0\r", "ATI0\r\r\nISDN TA LATE\r\n", 1560);
    vp.attach(1, device);
    session.Scan();
    runUntil([&] { return session.Console().Lines().contains("ISDN TA LATE"); }, 3000);
    ASSERT_GT(vp.nowMs(), 2500) << "the answer must come after the evaluation";
    ASSERT_LT(vp.nowMs(), 2600) << "and before the next tick";

    runToTheEnd();
    EXPECT_EQ(oldRowAnswers(), QStringList{QStringLiteral("ERROR")});
    EXPECT_TRUE(session.Console().Lines().isEmpty());
    expectNoTaFound(lastResult());
}

// ---------------------------------------------------------------- a scan that takes over

// A click mid-probe starts the scan over: the pending waits of the probe never act, the
// version rows and the gauge start afresh, and the job before ends taken over.
TEST_F(DetectionTest, ScanMidProbeStartsOverFromCom1) {
    auto ta = attachTa(TaCom);
    session.Scan();
    runUntil([&] { return ta->received() == "ATE1\rATI0\r"; }, ScanLimitMs);
    ASSERT_EQ(session.job(), Job::Scan);
    const qsizetype statusMark = observer.statuses.size();
    const size_t versionMark = observer.versions.size();
    observer.gaugeMax = -1;

    const qint64 click = vp.nowMs();
    session.Scan();

    ASSERT_EQ(observer.results.size(), 1u);
    EXPECT_EQ(observer.results[0].outcome, Outcome::Cancelled);
    EXPECT_EQ(observer.results[0].reason, Reason::TakenOver);
    EXPECT_EQ(observer.gaugeMax, 8);
    EXPECT_EQ(observer.version(VersionRow::Old), QString());
    EXPECT_EQ(observer.version(VersionRow::New), QString());
    EXPECT_GT(observer.versions.size(), versionMark);
    EXPECT_EQ(session.step(), Step::Start);

    runUntil([&] { return observer.statuses.size() > statusMark + 1; }, ScanLimitMs);
    EXPECT_EQ(vp.nowMs() - click, 100) << "COM1 on the first tick of the new scan";
    runToTheEnd();
    EXPECT_EQ(observer.statuses.mid(statusMark), scanStatus(TaCom));
    EXPECT_EQ(ta->received(), "ATE1\rATI0\rATE1\rATI0\r" + ReadBackQueries) << "one read-back, the new scan's";
    ASSERT_EQ(observer.results.size(), 2u);
    EXPECT_TRUE(lastResult().succeeded());
}

// Each click empties the two version rows: the odd ports' OLD row and the even ports'
// NEW row, each with a repaint, then the OLD row once more.
TEST_F(DetectionTest, ScanEmptiesBothVersionRows) {
    session.Scan();
    std::vector<std::pair<VersionRow, QString>> expected;
    for (int port = 1; port <= 8; ++port) expected.emplace_back(port % 2 ? VersionRow::Old : VersionRow::New, QString());
    expected.emplace_back(VersionRow::Old, QString());
    EXPECT_EQ(observer.versions, expected);
    EXPECT_EQ(observer.repaints, 8);
}

// A scan that takes over a settings write does not keep the write's awaited reply: an "OK"
// during the probe must not hurry the scan's next tick.
TEST_F(DetectionTest, ScanTakingOverAWriteKeepsItsTick) {
    auto device = std::make_shared<ScriptedDevice>();
    device->setDefaultReply("\r\nOK\r\n", 50);
    vp.attach(1, device);
    ASSERT_TRUE(session.WriteSettings(1, recordSource()));
    runUntil([&] { return device->lines().size() >= 2; }, ScanLimitMs);
    ASSERT_EQ(session.job(), Job::SettingsWrite);
    // The set-up: the write awaits the very reply the device gives to every line, the
    // probe's included: its second command follows the first one's "OK" at once, not
    // after the step's full second.
    ASSERT_LT(device->arrivals()[1] - device->arrivals()[0], 1000);

    session.Scan();
    ASSERT_EQ(lastResult().job, Job::SettingsWrite);
    EXPECT_EQ(lastResult().reason, Reason::TakenOver);
    runUntil([&] { return session.step() == Step::Evaluate; }, ScanLimitMs);
    const qint64 evaluated = vp.nowMs();
    runUntil([&] { return observer.statuses.contains(detecting(2)); }, ScanLimitMs);
    EXPECT_EQ(vp.nowMs() - evaluated, 100);
}

// A run stopped after its file transfer leaves the TA's answers unlogged; a scan after it
// logs them again and so reads the version.
TEST_F(DetectionTest, ScanAfterARunStoppedAfterItsTransferReadsTheVersion) {
    auto ta = attachTa(TaCom);
    session.setUpgradeFile(writeFirmware(6, "ISDN TA KPX7710 V3.01"));
    session.Upgrade(TaCom);
    ASSERT_EQ(session.job(), Job::UpgradeRun);
    runUntil([&] { return session.upgradePhase() == UpgradePhase::Transferred; }, 120000);
    session.Stop();
    ASSERT_EQ(session.job(), Job::Idle);

    ASSERT_NO_FATAL_FAILURE(scan());
    EXPECT_EQ(observer.version(VersionRow::Old), QStringLiteral("ISDN TA KPX7710 V3.01"));
    EXPECT_TRUE(lastResult().succeeded());
    EXPECT_EQ(observer.reads.size(), 1u);
}

// ---------------------------------------------------------------- the console search

// The search is a pure function of the console's lines, below the face: the scan's use of
// it is checked above; these are its line rules one by one.
struct SearchCase {
    const char* name;
    QString console;  // added to the console as one delivery; empty: nothing added
    int startLine;
    const char* searched;
    int result;
    QByteArray left;  // the line looked at last (what RxBuf reads afterwards)
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

const QByteArray Untouched = "untouched";
const QString LongAnswer(60, QLatin1Char('x'));

class SearchVerTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchVerTest, FindsTheLineAfterTheEcho) {
    const SearchCase& c = GetParam();
    platform::ConsoleText console;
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
                   LongAnswer.left(platform::ConsoleText::WrapColumns).toLatin1()}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- GetPort

struct PortCase {
    const char* name;
    const char* text;
    int port;           // when it converts
    const char* error;  // otherwise
};

void PrintTo(const PortCase& c, std::ostream* os) { *os << c.name; }

class GetPortTest : public ::testing::TestWithParam<PortCase> {};

TEST_P(GetPortTest, ReadsTheFourthCharacterAlone) {
    const PortCase& c = GetParam();
    if (!c.error) {
        EXPECT_EQ(TaSession::GetPort(QString::fromLatin1(c.text)), c.port);
        return;
    }
    try {
        TaSession::GetPort(QString::fromLatin1(c.text));
        ADD_FAILURE() << "no conversion error";
    } catch (const platform::Error& e) {
        EXPECT_STREQ(e.what(), c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    PortBox, GetPortTest,
    ::testing::Values(PortCase{"Com2", "COM2", 2, nullptr}, PortCase{"Com8", "COM8", 8, nullptr},
                      PortCase{"TwoDigitsGiveTheFirst", "COM12", 1, nullptr},
                      PortCase{"Letter", "COMX", 0, "'X' is not a valid integer value"},
                      PortCase{"Missing", "COM", 0, "'' is not a valid integer value"}),
    [](const ::testing::TestParamInfo<PortCase>& info) { return std::string(info.param.name); });

}  // namespace
