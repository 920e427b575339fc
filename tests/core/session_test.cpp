// The TA session on its own, against the TA model in virtual time: the port scan with its
// read-back, an upgrade, a settings write, the jobs refusing to cut each other short, the
// trace of job steps, and the owner closing a session mid-job.

#include "SessionFixture.h"

#include "model/Settings.h"

#include <ostream>
#include <string>
#include <vector>

namespace sim {
// Readable failures for the model's settings.
void PrintTo(const TaSettings& s, std::ostream* os) { *os << '\n' << settingsToText(s); }
}  // namespace sim

namespace {

const QByteArray ReadBackQueries =
    "ATP?\rATSPID0?\rATSPID1?\rAT&ZI0?\rAT&ZI1?\rAT&ZO0?\rAT&ZO1?\rATSTBY?\rATCODEC?\rAT&N?\rATI5\rATI5\r";
constexpr qint64 ScanLimitMs = 40000;
constexpr qint64 UpgradeLimitMs = 120000;
constexpr qint64 WriteLimitMs = 30000;

// The lines of a CR LF file as the SEND3 step puts them on the line: each ends in CR.
QByteArray linesWithCr(QByteArray crlfText) { return crlfText.replace("\r\n", "\r"); }

class SessionTest : public SessionFixture {
protected:
    // A TA that starts with these settings stored (its state file in the test's folder).
    std::shared_ptr<TaDevice> attachTaHolding(const sim::TaSettings& stored, sim::TaOptions options = {}) {
        options.stateFile = dir.filePath(QStringLiteral("ta.state")).toStdString();
        EXPECT_TRUE(sim::saveSettings(options.stateFile, stored));
        return attachTa(TaCom, std::move(options));
    }

    // A COM PORT click, run until the scan (and the read-back of a TA found) is over.
    void scanToTheEnd() {
        session.Scan();
        ASSERT_EQ(session.job(), Job::Scan);
        runUntil([&] { return session.job() == Job::Idle; }, ScanLimitMs);
    }

    // Nothing of the session is pending: a minute later nothing more has reached a port,
    // the observer or a box. Advances virtual time.
    bool nothingPending() {
        const size_t writes = vp.writes().size();
        const size_t steps = observer.steps.size();
        const qsizetype statuses = observer.statuses.size();
        const int boxes = boxCount();
        const int clears = observer.consoleClears;
        const qsizetype console = observer.console.size();
        const size_t results = observer.results.size();
        vp.advance(60000);
        return vp.writes().size() == writes && observer.steps.size() == steps && observer.statuses.size() == statuses &&
               boxCount() == boxes && observer.consoleClears == clears && observer.console.size() == console &&
               observer.results.size() == results;
    }

    QStringList scanStatus(std::initializer_list<int> ports) const {
        QStringList texts{englishOf(StatusMoment::Startup)};
        for (int port : ports) texts << englishOf(StatusMoment::DetectCom) + QString::number(port) + QStringLiteral("...");
        texts << englishOf(StatusMoment::SelectPortFile);
        return texts;
    }
};

sim::TaSettings unusualSettings() {
    sim::TaSettings s;
    s.switchType = 12;  // Japan
    s.spid0 = "0101";
    s.spid1 = "0202";
    s.standbySeconds = 10;
    s.muLaw = true;
    s.audio31k = true;
    s.msn = {sim::MsnPair{"111", "1"}, sim::MsnPair{"222", ""}, sim::MsnPair{"", "3"}, sim::MsnPair{"444", "4"}};
    return s;
}

// ---------------------------------------------------------------- scan and read-back

TEST_F(SessionTest, ScanFindsTheTaOnCom3AndReportsTheSettingsItHolds) {
    const sim::TaSettings stored = unusualSettings();
    auto ta = attachTaHolding(stored);
    ASSERT_NO_FATAL_FAILURE(scanToTheEnd());

    EXPECT_EQ(observer.ports, std::vector<int>{TaCom});
    EXPECT_EQ(observer.version(VersionRow::Old), QString::fromStdString(ta->model().currentVersion()));
    EXPECT_EQ(ta->received(), "ATE1\rATI0\r" + ReadBackQueries);

    const sim::TaSettings& held = ta->model().settings();
    ASSERT_EQ(held, stored) << "the model did not start from its state file";
    ASSERT_EQ(observer.reads.size(), 1u);
    const settings::ReadBack& r = observer.reads[0];
    EXPECT_FALSE(r.Error.has_value());
    EXPECT_EQ(r.CountryType, held.switchType);
    EXPECT_EQ(r.SPID1, QString::fromStdString(held.spid0));
    EXPECT_EQ(r.SPID2, QString::fromStdString(held.spid1));
    EXPECT_EQ(r.DialS, held.standbySeconds - settings::FirstStandbySeconds);
    EXPECT_EQ(r.CodeC, held.muLaw ? 1 : 0);
    EXPECT_EQ(r.CallC, held.audio31k ? 1 : 0);
    for (size_t i = 0; i < settings::PotsCount; ++i) {
        EXPECT_EQ(r.MSN[i], QString::fromStdString(held.msn[i].msn)) << "pair " << i;
        EXPECT_EQ(r.SAD[i], QString::fromStdString(held.msn[i].sad)) << "pair " << i;
    }
    EXPECT_FALSE(r.PotsFixed);

    EXPECT_EQ(observer.statuses, scanStatus({1, 2, 3}));
    EXPECT_EQ(lastStatus(), englishOf(StatusMoment::SelectPortFile));
    EXPECT_EQ(boxCount(), 0);
    EXPECT_EQ(observer.gaugeMax, 8);
    EXPECT_EQ(observer.gauge, 0);
    EXPECT_EQ(session.job(), Job::Idle);
    EXPECT_FALSE(vp.isPortOpen(TaCom));
    EXPECT_FALSE(anyPortOpen());
    EXPECT_EQ(vp.openCount(TaCom), 1);
    EXPECT_TRUE(nothingPending());

    // The scan is over: nothing more reaches the TA or the observer.
    const qsizetype statuses = observer.statuses.size();
    vp.advance(20000);
    EXPECT_EQ(ta->received(), "ATE1\rATI0\r" + ReadBackQueries);
    EXPECT_EQ(observer.statuses.size(), statuses);
}

// A model whose POTS ports cannot be set is reported as such; the model's defaults read
// back as the entries they name.
TEST_F(SessionTest, ReadBackOfAKpx7730WithItsDefaults) {
    auto ta = attachTa(TaCom, taOptions([](sim::TaOptions& o) { o.model = "KPX7730"; }));
    ASSERT_NO_FATAL_FAILURE(scanToTheEnd());

    ASSERT_EQ(observer.reads.size(), 1u);
    const settings::ReadBack& r = observer.reads[0];
    EXPECT_TRUE(r.PotsFixed);
    EXPECT_EQ(r.CountryType, ta->model().settings().switchType);
    EXPECT_EQ(r.CountryType, settings::EuroIsdnEntry) << "the model's default";
    EXPECT_EQ(r.DialS, 0) << "3 seconds, the model's default";
    EXPECT_EQ(r.CodeC, 0);
    EXPECT_EQ(r.CallC, 0);
    EXPECT_EQ(r.SPID1, QString());
    EXPECT_EQ(boxCount(), 0);
}

// A TA waiting inside its upgrade procedure ends the scan unread; when the program ends it
// is told "no" and goes back to its commands.
TEST_F(SessionTest, TaWaitingInItsUpgradeProcedureIsLeftUnreadAndCancelTellsItNo) {
    auto ta = attachTa(TaCom, taOptions([](sim::TaOptions& o) { o.inUpgrade = true; }));
    ASSERT_NO_FATAL_FAILURE(scanToTheEnd());

    EXPECT_EQ(observer.version(VersionRow::Old), QStringLiteral("UNKNOW"));
    EXPECT_EQ(session.upgradePhase(), UpgradePhase::Announced) << "the TA waits inside its procedure";
    EXPECT_TRUE(observer.reads.empty());
    EXPECT_EQ(ta->received(), "ATE1\rATI0\r") << "no settings may be queried";
    EXPECT_EQ(observer.statuses, scanStatus({1, 2, 3})) << "the scan ends after this port";
    EXPECT_EQ(boxCount(), 0);
    ASSERT_FALSE(vp.isPortOpen(TaCom));

    const qint64 click = vp.nowMs();
    session.Cancel();
    EXPECT_EQ(vp.nowMs() - click, 2000) << "a second before and after the N";
    EXPECT_EQ(ta->received(), "ATE1\rATI0\rN\r");
    EXPECT_EQ(ta->model().phase(), sim::TaModel::Phase::Command);
    EXPECT_FALSE(vp.isPortOpen(TaCom));
}

struct ProbeCase {
    const char* name;
    int taCom;  // where the TA is; COM3 is probed
    bool found;
};

void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

class ProbePortTest : public SessionTest, public ::testing::WithParamInterface<ProbeCase> {};

// The scan of one port opens that port only, whatever else is attached.
TEST_P(ProbePortTest, ScansOnlyThePortAsked) {
    const ProbeCase& c = GetParam();
    auto ta = attachTa(c.taCom);
    session.ProbePort(TaCom);
    ASSERT_EQ(session.job(), Job::Scan);
    runUntil([&] { return session.job() == Job::Idle; }, ScanLimitMs);

    EXPECT_EQ(observer.statuses, scanStatus({TaCom}));
    for (int com = 1; com <= 8; ++com)
        if (com != TaCom) {
            EXPECT_EQ(vp.openCount(com), 0) << "COM" << com;
        }
    EXPECT_EQ(observer.reads.size(), c.found ? 1u : 0u);
    EXPECT_EQ(observer.ports, c.found ? std::vector<int>{TaCom} : std::vector<int>{});
    EXPECT_EQ(boxShown(englishOf(BoxMessage::DetectError)), !c.found);
    EXPECT_FALSE(vp.isPortOpen(c.taCom));
}

INSTANTIATE_TEST_SUITE_P(Session, ProbePortTest,
                         ::testing::Values(ProbeCase{"TaOnThePort", SessionFixture::TaCom, true},
                                           ProbeCase{"TaOnAnotherPort", 2, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- upgrade

struct UpgradeCase {
    const char* name;
    bool dollarPrompt;
};

void PrintTo(const UpgradeCase& c, std::ostream* os) { *os << c.name; }

class SessionUpgradeTest : public SessionTest, public ::testing::WithParamInterface<UpgradeCase> {};

// The TA found by a scan is upgraded: it gets every firmware line, restarts with the new
// firmware and reports the version of its S0 header.
TEST_P(SessionUpgradeTest, TaFoundByTheScanTakesTheNewFirmware) {
    constexpr int Lines = 24;
    const std::string newVersion = "ISDN TA KPX7710 V3.01";
    auto ta = attachTa(TaCom, taOptions([&](sim::TaOptions& o) { o.dollarPrompt = GetParam().dollarPrompt; }));
    ASSERT_NO_FATAL_FAILURE(scanToTheEnd());
    ASSERT_EQ(observer.ports, std::vector<int>{TaCom});

    const QString upgradeFile = writeFirmware(Lines, newVersion);
    session.setUpgradeFile(upgradeFile);
    QFile file(upgradeFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray firmware = linesWithCr(file.readAll());
    const qsizetype statusMark = observer.statuses.size();
    const qsizetype receivedMark = ta->received().size();

    session.Upgrade(3);
    ASSERT_EQ(session.job(), Job::UpgradeRun);
    runUntil([&] { return session.job() == Job::Idle; }, UpgradeLimitMs);
    EXPECT_EQ(lastStatus(), englishOf(StatusMoment::UpgradeDone));
    QStringList expectedStatus;
    if (!GetParam().dollarPrompt) expectedStatus << englishOf(StatusMoment::Erasing);
    expectedStatus << englishOf(StatusMoment::UpgradeWait);
    for (int i = 1; i <= Lines; ++i)
        expectedStatus << QStringLiteral("%1 ...%2/%3").arg(englishOf(StatusMoment::Loading)).arg(i).arg(Lines);
    expectedStatus << englishOf(StatusMoment::UpgradeOver) << englishOf(StatusMoment::UpgradeDone);
    EXPECT_EQ(observer.statuses.mid(statusMark), expectedStatus);

    EXPECT_EQ(observer.version(VersionRow::New).toStdString(), newVersion);
    EXPECT_EQ(ta->model().currentVersion(), newVersion);
    EXPECT_EQ(QByteArray::fromStdString(ta->model().firmwareReceived()), firmware);
    EXPECT_EQ(ta->model().firmwareLines(), Lines);
    EXPECT_EQ(ta->model().firmwareErrors(), 0);
    const QByteArray erase = GetParam().dollarPrompt ? "" : "Y\r";
    EXPECT_EQ(ta->received().mid(receivedMark), "ATUPG\r" + erase + firmware + "N\rAT\rATI0\rATH3\rATZ\r");

    EXPECT_EQ(observer.gaugeMax, Lines - 1);
    EXPECT_EQ(observer.gauge, Lines - 1);
    ASSERT_FALSE(observer.steps.empty());
    EXPECT_EQ(observer.steps.back().job, Job::Idle);
    EXPECT_EQ(observer.steps.back().step, "done");
    EXPECT_FALSE(vp.isPortOpen(TaCom));
    EXPECT_FALSE(anyPortOpen());
    EXPECT_TRUE(nothingPending());
    EXPECT_EQ(boxCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Session, SessionUpgradeTest,
                         ::testing::Values(UpgradeCase{"EraseQuestion", false}, UpgradeCase{"DollarPrompt", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- settings write

settings::SettingsRecord usaRecord() {
    settings::SettingsRecord s;
    s.CountryType = 25;  // USA(N1-1)
    s.SPID1 = QStringLiteral("01155512340101");
    s.SPID2 = QStringLiteral("01155512350101");
    s.DialS = QStringLiteral("8");
    s.CodeC = 1;
    s.CallC = 1;
    s.MSN = {QStringLiteral("5551234"), QStringLiteral("5551235"), QString(), QStringLiteral("77")};
    s.SAD = {QStringLiteral("1"), QString(), QString(), QStringLiteral("7")};
    return s;
}

sim::TaSettings usaSettings() {
    sim::TaSettings s;
    s.switchType = 25;
    s.spid0 = "01155512340101";
    s.spid1 = "01155512350101";
    s.standbySeconds = 8;
    s.muLaw = true;
    s.audio31k = true;
    s.msn = {sim::MsnPair{"5551234", "1"}, sim::MsnPair{"5551235", ""}, sim::MsnPair{"", ""}, sim::MsnPair{"77", "7"}};
    return s;
}

TEST_F(SessionTest, WriteStoresTheRecordInTheTa) {
    auto ta = attachTa();
    observer.toWrite = usaRecord();

    ASSERT_TRUE(session.WriteSettings(3, recordSource()));
    ASSERT_EQ(session.job(), Job::SettingsWrite);
    runUntil([&] { return session.job() == Job::Idle; }, WriteLimitMs);

    EXPECT_EQ(ta->model().storedSettings(), usaSettings()) << "AT&W0&W1 stores them";
    EXPECT_EQ(ta->model().settings(), usaSettings());
    EXPECT_EQ(ta->received(),
              "ATP=25\rATSPID0=01155512340101\rATSPID1=01155512350101\rATSTBY=8\rATCODEC=1\rAT&ZI0=5551234*1\r"
              "AT&ZI1=5551235*\rAT&ZO0=*\rAT&ZO1=77*7\rAT&N1\rAT&N1\rAT&W0&W1\r");
    EXPECT_EQ(observer.writeAsks, 13) << "the record is checked at the start, then asked for at each command";
    EXPECT_GT(observer.noticesDone, 0);
    EXPECT_EQ(observer.steps.back(), (RecordedStep{Job::Idle, "write closed", 12}));
    ASSERT_EQ(observer.results.size(), 1u);
    const JobResult& r = lastResult();
    EXPECT_EQ(r.job, Job::SettingsWrite);
    EXPECT_EQ(r.outcome, Outcome::Succeeded);
    EXPECT_EQ(r.port, TaCom);
    EXPECT_EQ(r.command, QByteArray("AT&W0&W1")) << "the store was the last command, confirmed";
    ASSERT_TRUE(r.written.has_value());
    EXPECT_EQ(r.written->SPID1, usaRecord().SPID1);
    EXPECT_TRUE(r.refusedCommands.empty());
    EXPECT_FALSE(vp.isPortOpen(TaCom));
    EXPECT_FALSE(anyPortOpen());
    EXPECT_TRUE(nothingPending());
    EXPECT_TRUE(observer.statuses.isEmpty()) << "a write shows no status";
    EXPECT_EQ(boxCount(), 0);
}

// Each command takes its value from the record as it stands when the command goes out.
TEST_F(SessionTest, WriteTakesTheRecordAsItStandsAtEachCommand) {
    auto ta = attachTa();
    observer.toWrite = usaRecord();
    ASSERT_TRUE(session.WriteSettings(3, recordSource()));
    runUntil([&] { return ta->received().contains("ATP=25\r"); }, WriteLimitMs);
    observer.toWrite.CountryType = 3;
    observer.toWrite.SPID1 = QStringLiteral("changed");
    runUntil([&] { return session.job() == Job::Idle; }, WriteLimitMs);

    sim::TaSettings expected = usaSettings();
    expected.spid0 = "changed";
    EXPECT_EQ(ta->model().storedSettings(), expected);
}

// A value that would go out cut or altered refuses the whole write before anything is sent.
TEST_F(SessionTest, WriteOfAValueThatCannotGoOutWholeIsRefusedBeforeAnythingIsSent) {
    struct Case {
        const char* name;
        QString spid2;
        settings::Refusal::Kind kind;
        const char* boxHas;
    };
    const Case cases[] = {
        {"too_long", QString(72, QLatin1Char('2')), settings::Refusal::Kind::TooLong, "too long"},
        {"control_character", QStringLiteral("01\x01"), settings::Refusal::Kind::Unsendable, "U+0001"},
        {"beyond_latin1", QStringLiteral("01\u20ac"), settings::Refusal::Kind::Unsendable, "U+20ac"},
    };
    auto ta = attachTa();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        observer.boxes.clear();
        observer.results.clear();
        observer.toWrite = usaRecord();
        observer.toWrite.SPID2 = c.spid2;

        EXPECT_FALSE(session.WriteSettings(3, recordSource()));
        vp.advance(5000);

        EXPECT_TRUE(ta->received().isEmpty());
        EXPECT_EQ(vp.openCount(TaCom), 0);
        ASSERT_EQ(observer.boxes.size(), 1u);
        EXPECT_EQ(observer.boxes[0].kind, platform::BoxKind::Error);
        EXPECT_TRUE(observer.boxes[0].text.contains(QLatin1String("SPID2"))) << observer.boxes[0].text.toStdString();
        EXPECT_TRUE(observer.boxes[0].text.contains(QLatin1String(c.boxHas))) << observer.boxes[0].text.toStdString();
        ASSERT_EQ(observer.results.size(), 1u);
        const JobResult& r = lastResult();
        EXPECT_EQ(r.job, Job::SettingsWrite);
        EXPECT_EQ(r.outcome, Outcome::Refused);
        EXPECT_EQ(r.reason, Reason::ValueRefused);
        EXPECT_EQ(r.field, QStringLiteral("spid2"));
        ASSERT_TRUE(r.refusal.has_value());
        EXPECT_EQ(r.refusal->kind, c.kind);
        EXPECT_EQ(session.job(), Job::Idle);
        EXPECT_TRUE(nothingPending());
    }
}

// A silent TA does not confirm the first command: the write goes no further.
TEST_F(SessionTest, WriteToASilentTaIsAbandonedAfterTheFirstCommand) {
    auto ta = attachTa(TaCom, taOptions([](sim::TaOptions& o) { o.silent = true; }));
    observer.toWrite = usaRecord();

    ASSERT_TRUE(session.WriteSettings(3, recordSource()));
    runUntil([&] { return session.job() == Job::Idle; }, WriteLimitMs);
    vp.advance(5000);

    EXPECT_EQ(ta->received(), "ATP=25\r");
    ASSERT_EQ(observer.boxes.size(), 1u);
    EXPECT_EQ(observer.boxes[0].text, englishOf(BoxMessage::ModemError));
    EXPECT_FALSE(vp.isPortOpen(TaCom));
}

// A write is done only when the TA confirmed its store: a store answered ERROR or not at
// all, or a setting the TA refused, fails the write with the design's box naming the
// command, and the result says which command and what the TA answered.
struct StoreCase {
    const char* name;
    std::vector<std::string> refuse, ignore;  // the TA's refusals and silences
    Reason reason;
    QByteArray command;                       // the command the result names
    std::vector<QByteArray> refusedCommands;
    QString boxTail;                          // after MsgModemError in the box
    bool stored;                              // the TA stored the settings
};

void PrintTo(const StoreCase& c, std::ostream* os) { *os << c.name; }

class StoreNotConfirmed : public SessionTest, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(StoreNotConfirmed, FailsTheWrite) {
    const StoreCase& c = GetParam();
    sim::TaOptions options;
    options.refuse = c.refuse;
    options.ignore = c.ignore;
    auto ta = attachTa(TaCom, options);
    observer.toWrite = usaRecord();

    ASSERT_TRUE(session.WriteSettings(TaCom, recordSource()));
    runUntil([&] { return session.job() == Job::Idle; }, WriteLimitMs);

    EXPECT_TRUE(ta->received().endsWith("AT&N1\rAT&N1\rAT&W0&W1\r")) << "the write ran to its store";
    EXPECT_EQ(ta->model().storedSettings() == usaSettings(), c.stored);
    ASSERT_EQ(observer.results.size(), 1u);
    const JobResult& r = lastResult();
    EXPECT_EQ(r.job, Job::SettingsWrite);
    EXPECT_EQ(r.outcome, Outcome::Failed);
    EXPECT_EQ(r.reason, c.reason);
    EXPECT_EQ(r.command, c.command);
    EXPECT_EQ(r.refusedCommands, c.refusedCommands);
    ASSERT_EQ(observer.boxes.size(), 1u);
    EXPECT_EQ(observer.boxes[0].kind, platform::BoxKind::Error);
    EXPECT_EQ(observer.boxes[0].text, englishOf(BoxMessage::ModemError) + c.boxTail);
    EXPECT_GT(observer.noticesDone, 0);
    EXPECT_FALSE(vp.isPortOpen(TaCom));
    EXPECT_TRUE(nothingPending());
}

INSTANTIATE_TEST_SUITE_P(
    Write, StoreNotConfirmed,
    ::testing::Values(
        StoreCase{"store_answered_error", {"AT&W"}, {}, Reason::ErrorAnswer, "AT&W0&W1", {}, "\rAT&W0&W1", false},
        StoreCase{"store_not_answered", {}, {"AT&W"}, Reason::NoAnswer, "AT&W0&W1", {}, "\rAT&W0&W1", false},
        StoreCase{"a_setting_refused", {"ATSPID1="}, {}, Reason::SettingsRefused, "AT&W0&W1",
                  {"ATSPID1=01155512350101"}, "\rATSPID1=01155512350101", false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- jobs do not cut each other short

TEST_F(SessionTest, WriteIsRefusedWhileAScanHoldsThePort) {
    auto ta = attachTa();
    session.Scan();
    runUntil([&] { return vp.isPortOpen(TaCom); }, ScanLimitMs);

    observer.toWrite = usaRecord();
    EXPECT_FALSE(session.WriteSettings(3, recordSource()));
    ASSERT_EQ(observer.boxes.size(), 1u);
    EXPECT_EQ(observer.boxes[0].kind, platform::BoxKind::Warning);
    EXPECT_EQ(observer.boxes[0].text, englishOf(BoxMessage::ModemError));
    EXPECT_EQ(session.job(), Job::Scan);

    // The scan goes on to its read-back, and nothing of the write reaches the TA.
    runUntil([&] { return session.job() == Job::Idle; }, ScanLimitMs);
    EXPECT_EQ(observer.reads.size(), 1u);
    EXPECT_EQ(ta->received(), "ATE1\rATI0\r" + ReadBackQueries);
    EXPECT_EQ(observer.writeAsks, 0);
}

TEST_F(SessionTest, WriteToAPortWithoutADeviceIsRefused) {
    observer.toWrite = usaRecord();
    EXPECT_FALSE(session.WriteSettings(5, recordSource()));
    ASSERT_EQ(observer.boxes.size(), 1u);
    EXPECT_EQ(observer.boxes[0].text, englishOf(BoxMessage::ModemError));
    EXPECT_EQ(session.job(), Job::Idle);
    EXPECT_TRUE(observer.steps.empty());
    EXPECT_TRUE(nothingPending());
}

// Neither an upgrade nor a write can be cut short by the other: the TA could be left
// without firmware, or half set.
TEST_F(SessionTest, UpgradeAndWriteDoNotCutEachOtherShort) {
    auto ta = attachTa();
    session.setUpgradeFile(writeFirmware(6, "ISDN TA KPX7710 V3.01"));
    observer.toWrite = usaRecord();

    session.Upgrade(3);
    ASSERT_EQ(session.job(), Job::UpgradeRun);
    runUntil([&] { return ta->received().startsWith("ATUPG\r"); }, UpgradeLimitMs);
    EXPECT_FALSE(session.WriteSettings(3, recordSource()));
    EXPECT_EQ(session.job(), Job::UpgradeRun);
    // The refused write says so with the box of a busy port.
    ASSERT_EQ(observer.boxes.size(), 1u);
    EXPECT_EQ(observer.boxes[0].kind, platform::BoxKind::Warning);
    EXPECT_EQ(observer.boxes[0].text, englishOf(BoxMessage::ModemError));
    EXPECT_EQ(lastResult().outcome, Outcome::Refused);
    EXPECT_EQ(lastResult().reason, Reason::PortBusy);
    runUntil([&] { return session.job() == Job::Idle; }, UpgradeLimitMs);
    EXPECT_EQ(lastStatus(), englishOf(StatusMoment::UpgradeDone));
    EXPECT_FALSE(ta->received().contains("ATP="));

    ASSERT_TRUE(session.WriteSettings(3, recordSource()));
    session.Upgrade(3);
    EXPECT_EQ(session.job(), Job::SettingsWrite);
    runUntil([&] { return session.job() == Job::Idle; }, WriteLimitMs);
    EXPECT_EQ(ta->model().storedSettings(), usaSettings());
    EXPECT_EQ(ta->received().count("ATUPG\r"), 1);
}

// ---------------------------------------------------------------- the trace of job steps

class SessionTraceTest : public SessionTest {
protected:
    const std::vector<RecordedStep>& traced = observer.steps;
};

TEST_F(SessionTraceTest, ScanThatFindsNothing) {
    scanToTheEnd();

    std::vector<RecordedStep> expected{{Job::Scan, "start", 0}};
    for (int com = 1; com <= 8; ++com) expected.push_back({Job::Scan, "open", com});
    expected.push_back({Job::Idle, "scan over", 9});
    EXPECT_EQ(traced, expected);
    EXPECT_TRUE(boxShown(englishOf(BoxMessage::DetectError)));
}

// The jobs of a scan that finds a TA: the probe of its port, the read-back's twelve
// queries and parse, then Idle.
TEST_F(SessionTraceTest, ScanThatFindsTheTaGoesOnToTheReadBack) {
    attachTa();
    scanToTheEnd();

    std::vector<std::pair<Job, std::string>> jobSteps;
    for (const RecordedStep& s : traced) jobSteps.emplace_back(s.job, s.step);
    std::vector<std::pair<Job, std::string>> expected{
        {Job::Scan, "start"}, {Job::Scan, "open"},     {Job::Scan, "open"},
        {Job::Scan, "open"},  {Job::Scan, "probe wait"}, {Job::Scan, "evaluate"},
        {Job::ReadBack, "found"}};
    for (int i = 0; i < 12; ++i) expected.emplace_back(Job::ReadBack, "command");
    expected.emplace_back(Job::ReadBack, "parse");
    expected.emplace_back(Job::Idle, "scan over");
    ASSERT_EQ(jobSteps.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(jobSteps[i].first, expected[i].first) << "step " << i << " " << expected[i].second;
        EXPECT_EQ(jobSteps[i].second, expected[i].second) << "step " << i;
    }
    // The indices that say where: the ports opened, the port probed, the query lines.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(traced[size_t(1 + i)].index, i + 1);
    EXPECT_EQ(traced[4].index, TaCom);
    EXPECT_EQ(traced[5].index, TaCom);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(traced[size_t(7 + i)].index, i);
}

// ---------------------------------------------------------------- the owner closes the session

TEST_F(SessionTest, CloseEndsAReadBackAndNothingFollows) {
    auto ta = attachTa();
    session.Scan();
    runUntil([&] { return ta->received().contains("ATSPID0?\r"); }, ScanLimitMs);
    ASSERT_EQ(session.job(), Job::ReadBack);

    session.Close();

    EXPECT_EQ(session.job(), Job::Idle);
    EXPECT_EQ(observer.steps.back(), (RecordedStep{Job::Idle, "closed", 0}));
    EXPECT_FALSE(vp.isPortOpen(TaCom));
    EXPECT_FALSE(anyPortOpen());
    EXPECT_TRUE(nothingPending());
    const QByteArray received = ta->received();
    const size_t steps = observer.steps.size();
    vp.advance(30000);
    EXPECT_EQ(ta->received(), received);
    EXPECT_EQ(observer.steps.size(), steps);
    EXPECT_TRUE(observer.reads.empty());
}

// A session that goes mid-write leaves its port free.
TEST_F(SessionTest, SessionDestroyedMidWriteClosesItsPort) {
    auto ta = attachTa();
    RecordingObserver other;
    other.toWrite = usaRecord();
    {
        TaSession writer(vp, other);
        ASSERT_TRUE(writer.WriteSettings(3, [&other] { return other.settingsToWrite(); }));
        runUntil([&] { return ta->received().contains("ATSPID1="); }, WriteLimitMs);
        ASSERT_TRUE(vp.isPortOpen(TaCom));
    }
    EXPECT_FALSE(vp.isPortOpen(TaCom));
    EXPECT_EQ(other.steps.back(), (RecordedStep{Job::Idle, "closed", 0}));
    const QByteArray received = ta->received();
    vp.advance(30000);
    EXPECT_EQ(ta->received(), received);
    EXPECT_EQ(ta->model().storedSettings(), sim::TaSettings{});
}

// ---------------------------------------------------------------- a line that is lost

bool stepSeen(const std::vector<RecordedStep>& steps, Job job, const char* name) {
    for (const RecordedStep& s : steps)
        if (s.job == job && s.step == name) return true;
    return false;
}

// Each job meets a hang-up of its line: it ends at once with its own error, the port is
// closed, and nothing of the job follows.
enum class LostAt { MidTransfer, EraseWait, SettingsWrite, ReadBack, Probe };

struct LostCase {
    const char* name;
    LostAt at;
    Job lostIn;
    std::string endStep;  // the last step once the loss is handled
    bool upgradeError;    // MsgUpgradeError in the status line
    const char* box;      // "modem", "detect" or "" for none
    qint64 endWithinMs;   // from the hang-up to the job's end
};

void PrintTo(const LostCase& c, std::ostream* os) { *os << c.name; }

const LostCase lostCases[] = {
    {"mid_transfer", LostAt::MidTransfer, Job::UpgradeRun, "line lost", true, "", 10},
    {"run_waiting_for_the_erase", LostAt::EraseWait, Job::UpgradeRun, "line lost", true, "", 0},
    {"settings_write", LostAt::SettingsWrite, Job::SettingsWrite, "abandoned", false, "modem", 0},
    {"read_back", LostAt::ReadBack, Job::ReadBack, "line lost", false, "detect", 0},
    // The scan of one port: its next tick ends it, with the loss as its reason.
    {"probe", LostAt::Probe, Job::Scan, "scan over", false, "detect", 100},
};

class LineLost : public SessionTest, public ::testing::WithParamInterface<LostCase> {};

TEST_P(LineLost, EndsTheJobAtOnceWithItsError) {
    const LostCase& c = GetParam();
    auto ta = attachTa();
    qint64 hungUpAt = -1;
    const auto hangUp = [&] {
        hungUpAt = vp.nowMs();
        vp.hangUp(TaCom);
    };
    switch (c.at) {
    case LostAt::MidTransfer:
        session.setUpgradeFile(writeFirmware(200, "ISDN TA KPX7710 V3.01"));
        // Inside the transfer, which holds the session's thread.
        observer.onGaugeProgress = [&](int line) {
            if (line == 50 && hungUpAt < 0) hangUp();
        };
        session.Upgrade(3);
        break;
    case LostAt::EraseWait:
        session.setUpgradeFile(writeFirmware(6, "ISDN TA KPX7710 V3.01"));
        session.Upgrade(3);
        runUntil([&] { return ta->received().endsWith("Y\r"); }, UpgradeLimitMs);
        hangUp();
        break;
    case LostAt::SettingsWrite:
        observer.toWrite = usaRecord();
        ASSERT_TRUE(session.WriteSettings(3, recordSource()));
        runUntil([&] { return ta->received().contains("ATSTBY="); }, WriteLimitMs);
        hangUp();
        break;
    case LostAt::ReadBack:
        session.ProbePort(TaCom);
        runUntil([&] { return ta->received().contains("AT&ZI1?"); }, ScanLimitMs);
        hangUp();
        break;
    case LostAt::Probe:
        session.ProbePort(TaCom);
        runUntil([&] { return ta->received().contains("ATI0\r"); }, ScanLimitMs);
        hangUp();
        break;
    }
    ASSERT_NE(session.job(), Job::Idle);
    runUntil([&] { return hungUpAt >= 0 && session.job() == Job::Idle; }, UpgradeLimitMs);

    EXPECT_LE(vp.nowMs() - hungUpAt, c.endWithinMs);
    EXPECT_TRUE(stepSeen(observer.steps, c.lostIn, "line lost"));
    EXPECT_EQ(observer.steps.back().step, c.endStep);
    EXPECT_FALSE(vp.isPortOpen(TaCom));
    EXPECT_FALSE(anyPortOpen());
    // The cause as the platform gave it (a virtual hang-up gives none; front ends word that).
    EXPECT_EQ(lastResult().detail, session.LostLineReason());
    EXPECT_EQ(lastResult().reason, Reason::LineLost);
    EXPECT_EQ(observer.statuses.contains(englishOf(StatusMoment::UpgradeError)), c.upgradeError);
    EXPECT_FALSE(observer.statuses.contains(englishOf(StatusMoment::UpgradeOver))) << "the transfer never reports its end";
    EXPECT_FALSE(observer.statuses.contains(englishOf(StatusMoment::UpgradeDone)));
    std::vector<QString> boxes;
    for (const ObservedBox& box : observer.boxes) boxes.push_back(box.text);
    const std::string box = c.box;
    if (box == "modem") {
        EXPECT_EQ(boxes, std::vector<QString>{englishOf(BoxMessage::ModemError)});
    } else if (box == "detect") {
        EXPECT_EQ(boxes, std::vector<QString>{englishOf(BoxMessage::DetectError)});
    } else {
        EXPECT_TRUE(boxes.empty());
    }
    EXPECT_TRUE(vp.boxes().empty()) << "no error box of a step that threw";
    EXPECT_EQ(ta->model().storedSettings(), sim::TaSettings{}) << "nothing stored";

    // Nothing follows: no step, no status.
    const size_t steps = observer.steps.size();
    const qsizetype statuses = observer.statuses.size();
    vp.advance(UpgradeLimitMs);
    EXPECT_EQ(observer.steps.size(), steps);
    EXPECT_EQ(observer.statuses.size(), statuses);
    EXPECT_TRUE(nothingPending());
}

INSTANTIATE_TEST_SUITE_P(Jobs, LineLost, ::testing::ValuesIn(lostCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The progress stops at the line the hang-up came before: that line, which the port no
// longer took, and no later one is counted.
TEST_F(SessionTest, TransferProgressStopsWhereTheLineWasLost) {
    auto ta = attachTa();
    session.setUpgradeFile(writeFirmware(200, "ISDN TA KPX7710 V3.01"));
    observer.onGaugeProgress = [&](int line) {
        if (line == 50) vp.hangUp(TaCom);
    };
    session.Upgrade(3);
    runUntil([&] { return session.job() == Job::Idle; }, UpgradeLimitMs);

    const QString loading = englishOf(StatusMoment::Loading) + QStringLiteral(" ...");
    QString lastLoading;
    for (const QString& status : observer.statuses)
        if (status.startsWith(loading)) lastLoading = status;
    EXPECT_EQ(lastLoading, loading + QStringLiteral("50/200"));
    EXPECT_EQ(observer.gauge, 50);
    EXPECT_EQ(lastStatus(), englishOf(StatusMoment::UpgradeError));
}

// A hang-up on the port being probed: no TA there; the scan goes on and finds the TA on
// the next port.
TEST_F(SessionTest, ScanGoesOnPastAPortWhoseLineIsLost) {
    auto lost = attachTa(TaCom);
    auto other = attachTa(5);
    session.Scan();
    runUntil([&] { return lost->received().contains("ATI0\r"); }, ScanLimitMs);
    vp.hangUp(TaCom);
    runUntil([&] { return session.job() == Job::Idle; }, ScanLimitMs);

    EXPECT_TRUE(stepSeen(observer.steps, Job::Scan, "line lost"));
    EXPECT_EQ(observer.ports, (std::vector<int>{TaCom, 5}));
    EXPECT_EQ(observer.reads.size(), 1u) << "the read-back of the TA on COM5";
    EXPECT_EQ(observer.version(VersionRow::Old), QString::fromStdString(other->model().currentVersion()));
    EXPECT_EQ(boxCount(), 0);
    EXPECT_FALSE(vp.isPortOpen(TaCom));
    EXPECT_FALSE(vp.isPortOpen(5));
}

// ---------------------------------------------------------------- replies still in flight

// A slow TA still answers the read-back's last queries when the upgrade starts at once
// (as isdn-ta-cli starts it): those answers are not taken for the answer to ATUPG, and
// the run goes to its end.
TEST_F(SessionTest, SlowTaLateReadBackRepliesDoNotAnswerTheRunsFirstStep) {
    auto ta = attachTa(TaCom, taOptions([](sim::TaOptions& o) { o.replyDelayMs = 800; }));
    ASSERT_NO_FATAL_FAILURE(scanToTheEnd());
    ASSERT_EQ(observer.reads.size(), 1u);
    const qsizetype statusMark = observer.statuses.size();

    session.setUpgradeFile(writeFirmware(6, "ISDN TA KPX7710 V3.01"));
    session.Upgrade(3);
    runUntil([&] { return session.job() == Job::Idle; }, UpgradeLimitMs);

    EXPECT_FALSE(observer.statuses.mid(statusMark).contains(englishOf(StatusMoment::UpgradeError)));
    EXPECT_EQ(lastStatus(), englishOf(StatusMoment::UpgradeDone));
    EXPECT_EQ(ta->model().currentVersion(), "ISDN TA KPX7710 V3.01");
    EXPECT_EQ(ta->model().firmwareErrors(), 0);
    EXPECT_EQ(boxCount(), 0);
}

}  // namespace
