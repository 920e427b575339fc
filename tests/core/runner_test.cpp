// The upgrade run of a session (ATUPG, Y, SEND3, N, AT, ATI0, ATH3, ATZ) in virtual time,
// without a window: every write of a whole run at its time, each step's outcome by what
// the TA answers (early ends, "$" skipping the erase line, the ATUPG gate, the watchdog),
// the result each run ends with, runs refused before anything is sent (no file, a file
// that cannot go out whole), a run during a run or a read-back, runs after failed ones, a
// transfer that fails at its step, and Cancel.

#include "SessionFixture.h"

#include <QFileInfo>

#include <functional>
#include <map>
#include <string>
#include <vector>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>  // mkfifo
#endif

namespace {

constexpr qint64 StartDelayMs = 500;
constexpr qint64 WatchdogMs = 12000;
constexpr qint64 RunLimitMs = 120000;

// What the scripted TA says; the same dialogue as the TA model speaks.
const QByteArray AtupgYesNo =
    "ATUPG\r\r\nISDN TA upgrade procedure starts:\r\nErase flash and load new driver (Y/N)?\r\n";
const QByteArray AtupgDollar = "ATUPG\r\r\nISDN TA upgrade procedure starts:\r\nLoad new driver\r\n$\r\n";
const QByteArray YErasing = "Y\r\r\nErasing flash ...\r\n";
const QByteArray YEraseDone = "Erase done, send the file now\r\n";
const QByteArray DownloadComplete = "\r\nDownload complete, 3 lines, 0 errors. Reset now <Y/N>?\r\n";
const QByteArray NRestart = "N\r\r\nRestarting ...\r\n";
const QByteArray NewVersion = "ISDN TA V9.99";

QByteArray okTo(const QByteArray& command) { return command + "\r\r\nOK\r\n"; }

const QByteArray FirmwareText = "S1-A\r\nS1-B\r\nS9-END\r\n";
const QByteArray FirstFirmwareLine = "S1-A\r";  // the transfer's first write: its first line and CR

// The lines of a CR LF file as the SEND3 step puts them on the line: each ends in CR.
QByteArray linesWithCr(QByteArray crlfText) { return crlfText.replace("\r\n", "\r"); }

class RunnerTest : public SessionFixture {
protected:
    // A scripted TA that goes through the whole upgrade.
    void scriptWholeUpgrade(ScriptedDevice& ta, bool answerAtupg = true) {
        if (answerAtupg) ta.on("ATUPG\r", AtupgYesNo, 10);
        ta.on("Y\r", YErasing, 10);
        ta.on("Y\r", YEraseDone, 1500);
        ta.on("S9-END\r", DownloadComplete, 10);
        ta.on("N\r", NRestart, 10);
        ta.on("AT\r", okTo("AT"), 10);
        ta.on("ATI0\r", "ATI0\r\r\n" + NewVersion + "\r\n\r\nOK\r\n", 10);
        ta.on("ATH3\r", okTo("ATH3"), 10);
        ta.on("ATZ\r", okTo("ATZ"), 10);
    }

    // The Upgrade of the TA's port with this upgrade file.
    void upgrade(const QString& file) {
        session.setUpgradeFile(file);
        session.Upgrade(TaCom);
    }

    void runToTheEnd(qint64 limitMs = RunLimitMs) {
        runUntil([&] { return session.job() == Job::Idle; }, limitMs);
    }

    // The results of upgrade runs that ran (refusals aside).
    std::vector<JobResult> runResults() const {
        std::vector<JobResult> out;
        for (const JobResult& r : observer.results)
            if (r.job == Job::UpgradeRun && r.outcome != Outcome::Refused) out.push_back(r);
        return out;
    }

};

// ---- a whole upgrade

// Every write of a successful run, at its time after the call: the 500 ms start, the early
// end after "Y/N", the full 12 s of the erase line, the 4 ms line pace, the 3000 ms after
// the file, the full 12 s of the N line (its reply check hears nothing while the transfer's
// quiet receive handler is in use), the 5000 ms before a bare AT, and the early ends of
// the commands answered with OK once logging is back.
TEST_F(RunnerTest, ScriptedUpgradeWritesEveryStepOnTime) {
    auto ta = attachScripted();
    scriptWholeUpgrade(*ta);
    const qint64 start = vp.nowMs();
    upgrade(writeFile("fw.s37", FirmwareText));
    ASSERT_EQ(session.job(), Job::UpgradeRun);
    runToTheEnd();
    const qint64 doneAt = vp.nowMs() - start;

    struct Expected {
        qint64 atMs;
        QByteArray bytes;
    };
    const std::vector<Expected> expected = {
        {500, "ATUPG\r"},   {1400, "Y\r"},     {13404, "S1-A\r"}, {13408, "S1-B\r"}, {13412, "S9-END\r"},
        {28412, "N\r"},     {45412, "AT\r"},   {57412, "ATI0\r"}, {58312, "ATH3\r"}, {59212, "ATZ\r"},
    };
    const auto writes = vp.writes();
    ASSERT_EQ(writes.size(), expected.size());
    for (size_t i = 0; i < writes.size(); ++i) {
        EXPECT_EQ(writes[i].bytes, expected[i].bytes) << "write " << i;
        EXPECT_EQ(writes[i].atMs - start, expected[i].atMs) << "write " << i << " " << expected[i].bytes.toStdString();
    }
    EXPECT_EQ(doneAt, 60112);
    const QStringList expectedStatus{englishOf(StatusMoment::Erasing),     englishOf(StatusMoment::UpgradeWait),
                                     "Loading ...1/3",                     "Loading ...2/3",
                                     "Loading ...3/3",                     englishOf(StatusMoment::UpgradeOver),
                                     englishOf(StatusMoment::UpgradeDone)};
    EXPECT_EQ(observer.statuses, expectedStatus);
    EXPECT_EQ(observer.progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(observer.version(VersionRow::New), QString::fromLatin1(NewVersion));

    ASSERT_EQ(observer.results.size(), 1u);
    const JobResult& r = lastResult();
    EXPECT_EQ(r.job, Job::UpgradeRun);
    EXPECT_EQ(r.outcome, Outcome::Succeeded);
    EXPECT_EQ(r.reason, Reason::None);
    EXPECT_EQ(r.version, QString::fromLatin1(NewVersion));
    EXPECT_EQ(r.command, QByteArray("ATZ")) << "the last line, answered";
    EXPECT_EQ(r.linesSent, 3);
    EXPECT_EQ(r.linesTotal, 3);
    EXPECT_EQ(r.port, TaCom);
    EXPECT_EQ(r.phase, UpgradePhase::None);
    EXPECT_EQ(session.step(), Step::Done);
    EXPECT_EQ(observer.steps.back(), (RecordedStep{Job::Idle, "done", 0}));
    EXPECT_FALSE(vp.isPortOpen(TaCom));
    EXPECT_EQ(boxCount(), 0);

    // Nothing is pending, and the next run starts again from its first line.
    vp.advance(30000);
    EXPECT_EQ(vp.writes().size(), expected.size());
    const size_t mark = vp.writes().size();
    const qint64 again = vp.nowMs();
    session.Upgrade(TaCom);
    EXPECT_EQ(runUntilWritten("ATUPG\r", mark) - again, StartDelayMs);
    EXPECT_EQ(vp.writesFrom(mark).front().bytes, "ATUPG\r");
}

struct ModelCase {
    const char* name;
    bool dollarPrompt;
};

void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }

class RunnerWithTaModel : public RunnerTest, public ::testing::WithParamInterface<ModelCase> {};

// The TA model found waiting inside its upgrade procedure by a probe of its port, then
// upgraded: it reports the version of the new firmware's S0 header afterwards.
TEST_P(RunnerWithTaModel, UpgradeOfATaFoundWaitingInItsUpgradeProcedure) {
    auto ta = attachTa(TaCom, taOptions([](sim::TaOptions& o) {
                           o.inUpgrade = true;
                           o.dollarPrompt = GetParam().dollarPrompt;
                       }));
    session.ProbePort(TaCom);
    runToTheEnd();
    ASSERT_TRUE(lastResult().insideUpgrade);
    ASSERT_EQ(session.upgradePhase(), UpgradePhase::Announced);
    EXPECT_EQ(observer.version(VersionRow::Old), QStringLiteral("UNKNOW"));

    const std::string newVersion = "ISDN TA KPX7710 V3.01";
    const QString path = writeFirmware(12, newVersion);
    const qsizetype statusMark = observer.statuses.size();
    const qsizetype received = ta->received().size();
    upgrade(path);
    runToTheEnd();

    ASSERT_EQ(lastResult().job, Job::UpgradeRun);
    EXPECT_EQ(lastResult().outcome, Outcome::Succeeded);
    EXPECT_EQ(lastResult().version.toStdString(), newVersion);
    EXPECT_EQ(lastResult().linesSent, 12);
    EXPECT_EQ(session.upgradePhase(), UpgradePhase::None) << "the TA has left its procedure";
    EXPECT_EQ(observer.version(VersionRow::New).toStdString(), newVersion);
    EXPECT_EQ(ta->model().currentVersion(), newVersion);
    EXPECT_EQ(ta->model().firmwareLines(), 12);
    EXPECT_EQ(ta->model().firmwareErrors(), 0);
    EXPECT_FALSE(vp.isPortOpen(TaCom));
    const QStringList status = observer.statuses.mid(statusMark);
    EXPECT_FALSE(status.contains(englishOf(StatusMoment::UpgradeError)));
    EXPECT_EQ(status.contains(englishOf(StatusMoment::Erasing)), !GetParam().dollarPrompt) << "\"$\" skips the erase line";

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray erase = GetParam().dollarPrompt ? "" : "Y\r";
    EXPECT_EQ(ta->received().mid(received), "ATUPG\r" + erase + linesWithCr(file.readAll()) + "N\rAT\rATI0\rATH3\rATZ\r");
}

INSTANTIATE_TEST_SUITE_P(Prompts, RunnerWithTaModel,
                         ::testing::Values(ModelCase{"erase_question", false}, ModelCase{"dollar_prompt", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- one step's outcome, by what the TA answers

enum class Expect { Next, Failed, Gate };

struct Reply {
    QByteArray bytes;
    qint64 delayMs;
};

struct StepCase {
    const char* name;
    QByteArray step;  // the command of the step under test
    std::vector<Reply> replies;
    Expect expect;
    QByteArray next;  // Next: the bytes the following step writes first
    qint64 afterMs;   // from the step's write to the next write, or to the run's end
    Reason reason;    // Failed, Gate: the reason of the result
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

const StepCase stepCases[] = {
    {"atupg_yes_no_ends_the_wait_early", "ATUPG\r", {{AtupgYesNo, 10}}, Expect::Next, "Y\r", 900, Reason::None},
    {"atupg_dollar_skips_the_erase_line", "ATUPG\r", {{AtupgDollar, 10}}, Expect::Next, FirstFirmwareLine, 904,
     Reason::None},
    {"atupg_final_result_code_ends_the_wait_early", "ATUPG\r",
     {{"ATUPG\r\r\nISDN TA upgrade procedure starts:\r\nload new driver\r\nOK\r\n", 10}}, Expect::Next, "Y\r", 900,
     Reason::None},
    // Every final result code ends the TA's answer, not only OK.
    {"atupg_busy_ends_the_wait_early", "ATUPG\r",
     {{"ATUPG\r\r\nISDN TA upgrade procedure starts:\r\nload new driver\r\nBUSY\r\n", 10}}, Expect::Next, "Y\r", 900,
     Reason::None},
    {"atupg_no_dial_tone_ends_the_wait_early", "ATUPG\r",
     {{"ATUPG\r\r\nISDN TA upgrade procedure starts:\r\nload new driver\r\nNO DIAL TONE\r\n", 10}}, Expect::Next, "Y\r",
     900, Reason::None},
    {"atupg_ring_ends_the_wait_early", "ATUPG\r",
     {{"ATUPG\r\r\nISDN TA upgrade procedure starts:\r\nload new driver\r\nRING\r\n", 10}}, Expect::Next, "Y\r", 900,
     Reason::None},
    {"atupg_vcon_ends_the_wait_early", "ATUPG\r",
     {{"ATUPG\r\r\nISDN TA upgrade procedure starts:\r\nload new driver\r\nVCON\r\n", 10}}, Expect::Next, "Y\r", 900,
     Reason::None},
    {"atupg_answer_without_end_lasts_the_whole_step", "ATUPG\r",
     {{"ATUPG\r\r\nISDN TA upgrade procedure starts:\r\nload new driver\r\n", 10}}, Expect::Next, "Y\r", WatchdogMs,
     Reason::None},
    {"atupg_answer_after_the_check_lasts_the_whole_step", "ATUPG\r", {{AtupgYesNo, 1000}}, Expect::Next, "Y\r",
     WatchdogMs, Reason::None},
    {"atupg_error_fails_early", "ATUPG\r", {{"ATUPG\r\r\nERROR\r\n", 10}}, Expect::Failed, {}, 900,
     Reason::ErrorAnswer},
    {"atupg_without_driver_fails", "ATUPG\r",
     {{"ATUPG\r\r\nISDN TA upgrade procedure starts:\r\nErase flash (Y/N)?\r\n", 10}}, Expect::Failed, {}, 900,
     Reason::NoAnswer},
    {"atupg_unanswered_fails_at_the_watchdog", "ATUPG\r", {}, Expect::Failed, {}, WatchdogMs, Reason::NoAnswer},
    {"atupg_without_announcement_stops_at_the_gate", "ATUPG\r", {{"ATUPG\r\r\nload new driver (Y/N)?\r\n", 10}},
     Expect::Gate, {}, 900, Reason::UpgradeNotAnnounced},
    {"atupg_announcement_before_the_echo_stops_at_the_gate", "ATUPG\r",
     {{"ISDN TA upgrade procedure starts:\r\nATUPG\r\r\nload new driver (Y/N)?\r\n", 10}}, Expect::Gate, {}, 900,
     Reason::UpgradeNotAnnounced},
    {"erase_result_code_does_not_end_the_wait", "Y\r", {{YErasing + "OK\r\n", 10}, {YEraseDone, 1500}}, Expect::Next,
     FirstFirmwareLine, WatchdogMs + 4, Reason::None},
    {"erase_dollar_ends_the_wait_early", "Y\r", {{YErasing + YEraseDone + "$\r\n", 10}}, Expect::Next,
     FirstFirmwareLine, 6304, Reason::None},
    {"erase_ok_without_now_fails_at_the_watchdog", "Y\r", {{"Y\r\r\nOK\r\n", 10}}, Expect::Failed, {}, WatchdogMs,
     Reason::NoAnswer},
    {"erase_unanswered_fails_at_the_watchdog", "Y\r", {}, Expect::Failed, {}, WatchdogMs, Reason::NoAnswer},
};

class RunnerStep : public RunnerTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(RunnerStep, OutcomeTimingAndResult) {
    const StepCase& c = GetParam();
    auto ta = attachScripted();
    if (c.step != "ATUPG\r") ta->on("ATUPG\r", AtupgYesNo, 10);
    for (const Reply& r : c.replies) ta->on(c.step, r.bytes, r.delayMs);
    upgrade(writeFile("fw.s37", FirmwareText));

    const qint64 stepAt = runUntilWritten(c.step);
    const size_t afterStep = vp.writes().size();
    const qsizetype statusMark = observer.statuses.size();

    if (c.expect == Expect::Next) {
        runUntil([&] { return vp.writes().size() > afterStep; }, 20000);
        const auto next = vp.writesFrom(afterStep).front();
        EXPECT_EQ(next.bytes, c.next);
        EXPECT_EQ(next.atMs - stepAt, c.afterMs);
        EXPECT_EQ(session.job(), Job::UpgradeRun);
        EXPECT_FALSE(observer.statuses.mid(statusMark).contains(englishOf(StatusMoment::UpgradeError)));
        EXPECT_TRUE(observer.results.empty());
        EXPECT_EQ(boxCount(), 0);
        return;
    }

    runToTheEnd(20000);
    EXPECT_EQ(vp.nowMs() - stepAt, c.afterMs);
    ASSERT_EQ(observer.results.size(), 1u);
    const JobResult& r = lastResult();
    EXPECT_EQ(r.job, Job::UpgradeRun);
    EXPECT_EQ(r.outcome, Outcome::Failed) << "a run that failed never succeeds";
    EXPECT_EQ(r.reason, c.reason);
    EXPECT_EQ(r.command, c.step.chopped(1)) << "the result names the command";
    QByteArray said;
    for (const Reply& reply : c.replies) said += reply.bytes;
    EXPECT_EQ(r.answer, said) << "and what the TA said to it";
    EXPECT_EQ(r.linesSent, 0);
    if (c.expect == Expect::Failed)
        EXPECT_TRUE(vp.isPortOpen(TaCom)) << "a run that fails at a step keeps its port for the console";
    else
        EXPECT_FALSE(vp.isPortOpen(TaCom)) << "the gate closes the port";
    if (c.expect == Expect::Failed) {
        EXPECT_EQ(session.step(), Step::NoAnswer);
        EXPECT_EQ(lastStatus(), englishOf(StatusMoment::UpgradeError));
        EXPECT_EQ(boxCount(), 0);
    } else {
        EXPECT_EQ(session.step(), Step::GateClosed);
        EXPECT_EQ(r.phase, UpgradePhase::None) << "nothing of the TA was touched";
        ASSERT_EQ(observer.boxes.size(), 1u);
        EXPECT_EQ(observer.boxes[0].text, englishOf(BoxMessage::DetectError));
        EXPECT_EQ(observer.boxes[0].kind, platform::BoxKind::Error);
    }
    vp.advance(70000);
    EXPECT_EQ(vp.writes().size(), afterStep) << "the run has ended";
    EXPECT_EQ(observer.results.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Replies, RunnerStep, ::testing::ValuesIn(stepCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the start of a run

// Without an upgrade file (none named, a name that is not there, a folder) no run starts:
// the status says so, the result is a refusal naming the file, the port is never opened.
TEST_F(RunnerTest, MissingUpgradeFileStartsNothing) {
    auto ta = attachScripted();
    const QString paths[] = {dir.filePath("absent.s37"), dir.path(), QString()};
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        const size_t steps = observer.steps.size();
        const int clears = observer.consoleClears;
        upgrade(path);
        EXPECT_EQ(lastStatus(), englishOf(StatusMoment::FileNotFound));
        EXPECT_EQ(session.job(), Job::Idle);
        EXPECT_EQ(lastResult().job, Job::UpgradeRun);
        EXPECT_EQ(lastResult().outcome, Outcome::Refused);
        EXPECT_EQ(lastResult().reason, Reason::FileMissing);
        EXPECT_EQ(lastResult().detail, path);
        EXPECT_EQ(observer.steps.size(), steps) << "no job step";
        EXPECT_EQ(session.upgradeType(), TaSession::RunType);
        EXPECT_GT(observer.consoleClears, clears) << "the console starts empty as for a run";
        vp.advance(20000);
        EXPECT_EQ(vp.openCount(TaCom), 0);
        EXPECT_TRUE(ta->received().isEmpty());
    }
}

// A call that starts no run for want of a file, during a read-back, leaves the read-back
// alone: it reads on to its end, and not one set command reaches the TA.
TEST_F(RunnerTest, MissingUpgradeFileDuringAReadBackChangesNothing) {
    auto ta = attachTa();
    session.ProbePort(TaCom);
    runUntil([&] { return ta->received().contains("AT&ZI0?\r"); }, RunLimitMs);
    ASSERT_EQ(session.job(), Job::ReadBack);

    upgrade(dir.filePath("absent.s37"));
    EXPECT_EQ(lastStatus(), englishOf(StatusMoment::FileNotFound));
    EXPECT_EQ(lastResult().outcome, Outcome::Refused);
    EXPECT_EQ(session.job(), Job::ReadBack);
    runToTheEnd();

    for (const char* command : {"ATCODEC=", "AT&ZI0=", "AT&N0", "AT&W0&W1", "ATUPG"})
        EXPECT_FALSE(ta->received().contains(command)) << command;
    EXPECT_TRUE(ta->received().endsWith("ATI5\rATI5\r"));
    EXPECT_EQ(observer.reads.size(), 1u);
    EXPECT_EQ(lastResult().job, Job::ReadBack);
    EXPECT_EQ(lastResult().outcome, Outcome::Succeeded);
    EXPECT_EQ(lastStatus(), englishOf(StatusMoment::SelectPortFile));
}

// ---- the upgrade file is read through at the call, before the TA hears anything

// A file that cannot go out whole: how it is made, and what the box must name.
struct BadFile {
    const char* name;
    std::function<QString(const QString& folder)> make;  // the file's path
    int line;                                             // the line named; 0: none
    QStringList reasonHas;
};

void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

QString fileOf(const QString& folder, const QByteArray& bytes) {
    const QString path = folder + QStringLiteral("/fw.s37");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

const BadFile badFiles[] = {
    {"empty", [](const QString& d) { return fileOf(d, {}); }, 0, {"no line"}},
    {"only_ctrl_z", [](const QString& d) { return fileOf(d, QByteArray(1, char(26)) + "S0\r\n"); }, 0, {"no line"}},
    // Blank lines are lines, but no data: the TA would erase its flash for nothing.
    {"only_blank_lines", [](const QString& d) { return fileOf(d, QByteArray("\r\n").repeated(10)); }, 0, {"no line"}},
    {"one_cr", [](const QString& d) { return fileOf(d, "\r"); }, 0, {"no line"}},
    {"blanks_and_tabs", [](const QString& d) { return fileOf(d, " \r\n\t\r\n  \t \r\n"); }, 0, {"no line"}},
    {"lf_only", [](const QString& d) { return fileOf(d, "S00600004844521B\nS1130000285F245F2212226A000424290008000\nS9\n"); },
     1, {"LF", "CR"}},
    {"lone_lf_inside_a_crlf_file", [](const QString& d) { return fileOf(d, "S0\r\nS1A\nB\r\nS9\r\n"); }, 2, {"LF"}},
    {"line_of_200", [](const QString& d) { return fileOf(d, "S0\r\nS1\r\n" + QByteArray(200, '1') + "\r\nS9\r\n"); }, 3,
     {"200", "199"}},
    {"big_file_without_cr", [](const QString& d) { return fileOf(d, QByteArray(4 << 20, 'A')); }, 1,
     {"more than 65536", "199"}},
    {"nul_byte", [](const QString& d) { return fileOf(d, QByteArray("S0\r\nS1AB\0CD\r\nS9\r\n", 17)); }, 2, {"NUL", "column 5"}},
#if defined(Q_OS_UNIX)
    // A FIFO and a device named by a path: POSIX has them, Windows names no such file.
    {"fifo",
     [](const QString& d) {
         const QString path = d + QStringLiteral("/fw.fifo");
         if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0) ADD_FAILURE() << "mkfifo failed";
         return path;
     },
     0, {"not a regular file"}},
    {"dev_zero", [](const QString&) { return QStringLiteral("/dev/zero"); }, 0, {"not a regular file"}},
#endif
#ifdef Q_OS_LINUX
    // A regular file whose read fails: this process's memory at address 0.
    {"read_error", [](const QString&) { return QStringLiteral("/proc/self/mem"); }, 0, {"cannot be read"}},
#endif
};

class UpgradeFileRefused : public RunnerTest, public ::testing::WithParamInterface<BadFile> {};

// The call reads the file through: the run does not start, the port is never opened, the
// box names the file, the line and the reason, and so does the refusal's result.
TEST_P(UpgradeFileRefused, AtTheCallBeforeTheTaHearsAnything) {
    const BadFile& c = GetParam();
    auto ta = attachScripted();
    const QString path = c.make(dir.path());

    const qint64 start = vp.nowMs();
    upgrade(path);
    EXPECT_EQ(vp.nowMs(), start) << "the check holds no virtual time";
    EXPECT_EQ(session.job(), Job::Idle);
    EXPECT_TRUE(observer.steps.empty());
    ASSERT_EQ(observer.boxes.size(), 1u);
    const ObservedBox& box = observer.boxes[0];
    EXPECT_EQ(box.kind, platform::BoxKind::Error);
    EXPECT_TRUE(box.text.contains(QLatin1Char('"') + path + QLatin1Char('"'))) << box.text.toStdString();
    if (c.line > 0) {
        EXPECT_TRUE(box.text.contains(QStringLiteral("line %1 ").arg(c.line))) << box.text.toStdString();
    }
    for (const QString& part : c.reasonHas) EXPECT_TRUE(box.text.contains(part)) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QLatin1String("nothing was sent"))) << box.text.toStdString();

    ASSERT_EQ(observer.results.size(), 1u);
    EXPECT_EQ(lastResult().outcome, Outcome::Refused);
    EXPECT_EQ(lastResult().reason, Reason::FileRefused);
    EXPECT_TRUE(box.text.startsWith(lastResult().detail)) << lastResult().detail.toStdString();

    vp.advance(30000);
    EXPECT_EQ(vp.openCount(TaCom), 0);
    EXPECT_TRUE(ta->received().isEmpty()) << ta->received().toStdString();
    EXPECT_FALSE(observer.statuses.contains(englishOf(StatusMoment::Erasing)));
}

INSTANTIATE_TEST_SUITE_P(Files, UpgradeFileRefused, ::testing::ValuesIn(badFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// A file the user may not read: refused at the call as well. (Whoever runs as root reads
// it all the same; there is nothing to show then.)
TEST_F(RunnerTest, UnreadableUpgradeFileIsRefusedAtTheCall) {
    auto ta = attachScripted();
    const QString path = writeFile("fw.s37", FirmwareText);
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));
    if (QFileInfo(path).isReadable()) GTEST_SKIP() << "this user reads files without read permission";

    upgrade(path);
    EXPECT_EQ(session.job(), Job::Idle);
    ASSERT_EQ(observer.boxes.size(), 1u);
    EXPECT_TRUE(observer.boxes[0].text.contains(path)) << observer.boxes[0].text.toStdString();
    EXPECT_TRUE(observer.boxes[0].text.contains(QLatin1String("cannot be opened"))) << observer.boxes[0].text.toStdString();
    EXPECT_EQ(lastResult().reason, Reason::FileRefused);
    vp.advance(30000);
    EXPECT_TRUE(ta->received().isEmpty());
}

// ---- a run that fails at its start

// A port that does not open is not refused at the call: the first step hears nothing and
// the run fails at its watchdog, naming ATUPG.
TEST_F(RunnerTest, PortThatDoesNotOpenFailsAtTheFirstWatchdog) {
    auto ta = attachScripted();
    vp.setUnopenable(TaCom, true);
    const qint64 start = vp.nowMs();
    upgrade(writeFile("fw.s37", FirmwareText));
    EXPECT_FALSE(vp.isPortOpen(TaCom));
    runToTheEnd(20000);
    EXPECT_EQ(vp.nowMs() - start, StartDelayMs + WatchdogMs);
    EXPECT_EQ(lastStatus(), englishOf(StatusMoment::UpgradeError));
    EXPECT_EQ(lastResult().outcome, Outcome::Failed);
    EXPECT_EQ(lastResult().reason, Reason::NoAnswer);
    EXPECT_EQ(lastResult().command, QByteArray("ATUPG"));
    EXPECT_TRUE(vp.writes().empty());
    EXPECT_TRUE(ta->received().isEmpty());
}

// An Upgrade during a run is refused: neither while the first step is pending nor while a
// step waits for its reply check does it restart or disturb the run.
TEST_F(RunnerTest, UpgradeDuringARunIsRefused) {
    auto ta = attachScripted();
    scriptWholeUpgrade(*ta);
    const qint64 start = vp.nowMs();
    upgrade(writeFile("fw.s37", FirmwareText));

    vp.advance(200);
    session.Upgrade(TaCom);
    ASSERT_EQ(observer.results.size(), 1u);
    EXPECT_EQ(lastResult().outcome, Outcome::Refused);
    EXPECT_EQ(lastResult().reason, Reason::PortBusy);
    const qint64 atupgAt = runUntilWritten("ATUPG\r");
    EXPECT_EQ(atupgAt - start, StartDelayMs) << "the start delay was not restarted";

    vp.advance(700 - (vp.nowMs() - atupgAt));
    session.Upgrade(TaCom);
    EXPECT_EQ(lastResult().reason, Reason::PortBusy);
    const qint64 yAt = runUntilWritten("Y\r");
    EXPECT_EQ(yAt - atupgAt, 900) << "the reply check still saw the answer";

    runToTheEnd();
    EXPECT_EQ(ta->received().count("ATUPG\r"), 1);
    ASSERT_EQ(runResults().size(), 1u);
    EXPECT_EQ(runResults()[0].outcome, Outcome::Succeeded);
}

// A run after one that failed at its ATUPG line does not stop at the gate before it has
// sent anything: it begins with no previous command.
TEST_F(RunnerTest, RunAfterAFailedAtupgStartsAfresh) {
    auto ta = attachScripted();
    upgrade(writeFile("fw.s37", FirmwareText));
    runToTheEnd(20000);
    ASSERT_EQ(lastResult().outcome, Outcome::Failed);

    ta->on("ATUPG\r", AtupgYesNo, 10);
    const size_t mark = vp.writes().size();
    const qint64 again = vp.nowMs();
    session.Upgrade(TaCom);
    EXPECT_EQ(runUntilWritten("ATUPG\r", mark) - again, StartDelayMs);
    runUntilWritten("Y\r", mark);
    EXPECT_EQ(boxCount(), 0);
    EXPECT_EQ(session.job(), Job::UpgradeRun);
}

// A failed run keeps the port it opened; the next run takes it over (it is not opened
// again) and starts from its first line.
TEST_F(RunnerTest, RunAfterAFailedEraseLineUsesTheKeptPort) {
    auto ta = attachScripted();
    ta->on("ATUPG\r", AtupgYesNo, 10);
    upgrade(writeFile("fw.s37", FirmwareText));
    EXPECT_TRUE(vp.isPortOpen(TaCom));
    runToTheEnd(30000);
    ASSERT_EQ(lastResult().outcome, Outcome::Failed);
    EXPECT_EQ(lastResult().command, QByteArray("Y"));
    ASSERT_TRUE(vp.isPortOpen(TaCom));

    const size_t mark = vp.writes().size();
    session.Upgrade(TaCom);
    EXPECT_TRUE(vp.isPortOpen(TaCom));
    runUntilWritten("ATUPG\r", mark);
    runUntilWritten("Y\r", mark);
    EXPECT_EQ(vp.writesFrom(mark).front().bytes, "ATUPG\r");
    EXPECT_EQ(vp.openCount(TaCom), 1);
}

// A script without a line fails at its first step: the step raises the list's index error
// (its box comes from the dispatch point), the run ends failed with that error, the port
// is closed and nothing was ever written.
TEST_F(RunnerTest, ScriptWithoutALineFailsAtItsFirstStep) {
    auto ta = attachScripted();
    session.setUpgradeFile(writeFile("fw.s37", FirmwareText));
    const qint64 start = vp.nowMs();
    session.RunScript(TaCom, {});
    ASSERT_EQ(session.job(), Job::UpgradeRun);

    runToTheEnd(20000);
    EXPECT_EQ(vp.nowMs() - start, StartDelayMs);
    EXPECT_EQ(session.step(), Step::Failed);
    EXPECT_EQ(lastResult().outcome, Outcome::Failed);
    EXPECT_EQ(lastResult().reason, Reason::StepError);
    // The program's own account, typed: the front end words it.
    ASSERT_TRUE(lastResult().why.has_value());
    EXPECT_EQ(lastResult().why->text, &i18n::ProgramTexts::ListIndexOutOfBounds);
    EXPECT_EQ(boxCount(), 1);
    EXPECT_FALSE(vp.isPortOpen(TaCom));
    vp.advance(30000);
    EXPECT_TRUE(vp.writes().empty());
}

// A transfer whose file has gone since the call stops the run at its step: the error box
// (through the dispatch point) names the file, the wait message stays, the result says
// the transfer failed at the SEND3 line, the port is closed and nothing more is sent.
TEST_F(RunnerTest, TransferWhoseFileVanishedFailsTheRunAtItsStep) {
    auto ta = attachScripted();
    ta->on("ATUPG\r", AtupgDollar, 10);
    const QString path = writeFile("fw.s37", FirmwareText);
    upgrade(path);
    ASSERT_EQ(session.job(), Job::UpgradeRun);
    ASSERT_TRUE(QFile::remove(path));

    runToTheEnd(20000);
    ASSERT_EQ(boxCount(), 1);
    EXPECT_TRUE(boxShown(QString("Cannot open file \"%1\": %2").arg(path, missingFileReason(path))));
    EXPECT_EQ(lastStatus(), englishOf(StatusMoment::UpgradeWait));
    EXPECT_EQ(observer.steps.back(), (RecordedStep{Job::Idle, "failed", 2})) << "the SEND3 line";
    ASSERT_EQ(observer.results.size(), 1u);
    EXPECT_EQ(lastResult().outcome, Outcome::Failed);
    EXPECT_EQ(lastResult().reason, Reason::TransferFailed);
    ASSERT_TRUE(lastResult().why.has_value());
    EXPECT_TRUE(lastResult().why->args.contains(path));
    EXPECT_EQ(lastResult().linesSent, 0);
    EXPECT_EQ(ta->received(), "ATUPG\r");
    EXPECT_FALSE(vp.isPortOpen(TaCom));
    vp.advance(RunLimitMs);
    EXPECT_EQ(ta->received(), "ATUPG\r");
    EXPECT_FALSE(observer.statuses.contains(englishOf(StatusMoment::UpgradeDone)));
}

// ---- the port a failed run keeps

// A run that fails at a step keeps its port open, and tracked, for the debug console:
// what the technician types reaches the TA and the TA's answer reaches the console, also
// after a transfer (whose quiet receive handler logs nothing).
struct ConsoleCase {
    const char* name;
    bool throughTheTransfer;  // the run fails at the bare AT after the file, else at ATUPG
    QByteArray typed;
    QByteArray answer;
};

void PrintTo(const ConsoleCase& c, std::ostream* os) { *os << c.name; }

const ConsoleCase consoleCases[] = {
    {"failed_at_atupg", false, "AT\r", okTo("AT")},
    {"failed_after_the_transfer", true, "ATI3\r", "ATI3\r\r\n" + NewVersion + "\r\n\r\nOK\r\n"},
};

class RunnerConsole : public RunnerTest, public ::testing::WithParamInterface<ConsoleCase> {};

TEST_P(RunnerConsole, FailedRunKeepsThePortForTheConsole) {
    const ConsoleCase& c = GetParam();
    auto ta = attachScripted();
    if (c.throughTheTransfer) {
        ta->on("ATUPG\r", AtupgYesNo, 10);
        ta->on("Y\r", YErasing, 10);
        ta->on("Y\r", YEraseDone, 1500);
        ta->on("S9-END\r", DownloadComplete, 10);
        ta->on("N\r", NRestart, 10);
        ta->on("AT\r", "AT\r\r\nERROR\r\n", 10);
    } else {
        ta->on("ATUPG\r", "ATUPG\r\r\nERROR\r\n", 10);
    }
    ta->on(c.typed, c.answer, 10);
    upgrade(writeFile("fw.s37", FirmwareText));
    runToTheEnd();
    ASSERT_EQ(lastResult().outcome, Outcome::Failed);
    ASSERT_EQ(lastResult().reason, Reason::ErrorAnswer);
    ASSERT_EQ(lastResult().command, c.throughTheTransfer ? QByteArray("AT") : QByteArray("ATUPG"));

    EXPECT_TRUE(vp.isPortOpen(TaCom));
    EXPECT_TRUE(anyPortOpen()) << "the session holds it";
    const qsizetype consoleMark = observer.console.size();
    for (const char key : c.typed) session.Memo1KeyPress(key);
    vp.advance(1000);

    EXPECT_EQ(ta->lines().back(), c.typed);
    EXPECT_EQ(observer.console.mid(consoleMark).join(QString()), QString::fromLatin1(c.answer));
    EXPECT_TRUE(session.Console().Lines().contains(QStringLiteral("OK")));
    EXPECT_EQ(session.job(), Job::Idle) << "typing starts no job";
    EXPECT_EQ(observer.results.size(), 1u);

    session.Close();
    EXPECT_FALSE(vp.isPortOpen(TaCom));
    EXPECT_FALSE(anyPortOpen());
}

INSTANTIATE_TEST_SUITE_P(Runs, RunnerConsole, ::testing::ValuesIn(consoleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every job that follows a failed run takes the port it kept over, as a job takes over a
// port the session holds, and leaves it as that job leaves its own port. The TA refuses
// ATUPG, so each run fails at its first line.
using NextJob = std::function<void(TaSession&, RecordingObserver&, platform::VirtualPlatform&)>;

struct AfterFailedRun {
    const char* name;
    NextJob next;
    Job job;             // the job that took over (Idle: none)
    Outcome outcome;     // how it ended
    int taPortOpens;     // how often COM3 was opened in all
    bool taPortOpen;     // after the job
    int otherPortOpens;  // COM5, where no TA answers
};

void PrintTo(const AfterFailedRun& c, std::ostream* os) { *os << c.name; }

constexpr int TheTa = SessionFixture::TaCom;
constexpr int OtherCom = 5;

const AfterFailedRun afterFailedRunCases[] = {
    {"scan", [](TaSession& s, RecordingObserver&, platform::VirtualPlatform&) { s.Scan(); },  //
     Job::Scan, Outcome::Succeeded, 2, false, 0},
    {"settings_read", [](TaSession& s, RecordingObserver&, platform::VirtualPlatform&) { s.ProbePort(TheTa); },
     Job::Scan, Outcome::Succeeded, 2, false, 0},
    {"settings_write",
     [](TaSession& s, RecordingObserver& o, platform::VirtualPlatform&) {
         o.toWrite.CountryType = 9;
         o.toWrite.DialS = QStringLiteral("5");
         s.WriteSettings(TheTa, [&o] { return o.settingsToWrite(); });
     },
     Job::SettingsWrite, Outcome::Succeeded, 1, false, 0},
    {"upgrade_same_port", [](TaSession& s, RecordingObserver&, platform::VirtualPlatform&) { s.Upgrade(TheTa); },
     Job::UpgradeRun, Outcome::Failed, 1, true, 0},
    {"upgrade_other_port", [](TaSession& s, RecordingObserver&, platform::VirtualPlatform&) { s.Upgrade(OtherCom); },
     Job::UpgradeRun, Outcome::Failed, 1, false, 1},
    {"close", [](TaSession& s, RecordingObserver&, platform::VirtualPlatform&) { s.Close(); },  //
     Job::Idle, Outcome::Failed, 1, false, 0},
    {"line_lost", [](TaSession&, RecordingObserver&, platform::VirtualPlatform& vp) { vp.hangUp(TheTa); },
     Job::Idle, Outcome::Failed, 1, false, 0},
};

class RunnerAfterFailure : public RunnerTest, public ::testing::WithParamInterface<AfterFailedRun> {};

TEST_P(RunnerAfterFailure, NextJobTakesTheKeptPortOver) {
    const AfterFailedRun& c = GetParam();
    auto ta = attachTa(TaCom, taOptions([](sim::TaOptions& o) { o.refuse = {"ATUPG"}; }));
    auto other = attachScripted(OtherCom);
    other->setSilent(true);
    upgrade(writeFile("fw.s37", FirmwareText));
    runToTheEnd(20000);
    ASSERT_EQ(lastResult().reason, Reason::ErrorAnswer);
    ASSERT_TRUE(vp.isPortOpen(TaCom));
    const size_t resultsBefore = observer.results.size();
    const size_t boxesBefore = observer.boxes.size();

    c.next(session, observer, vp);
    if (c.job != Job::Idle) {
        EXPECT_EQ(session.job(), c.job) << "the job started: it was not refused";
        runToTheEnd();
        ASSERT_EQ(observer.results.size(), resultsBefore + 1);
        EXPECT_NE(lastResult().outcome, Outcome::Refused);
        EXPECT_EQ(lastResult().outcome, c.outcome) << reasonName(lastResult().reason);
    } else {
        vp.advance(1000);
        EXPECT_EQ(observer.results.size(), resultsBefore) << "no job ran";
    }
    EXPECT_EQ(vp.openCount(TaCom), c.taPortOpens);
    EXPECT_EQ(vp.isPortOpen(TaCom), c.taPortOpen);
    EXPECT_EQ(vp.openCount(OtherCom), c.otherPortOpens);
    EXPECT_EQ(anyPortOpen(), vp.isPortOpen(TaCom) || vp.isPortOpen(OtherCom))
        << "the session holds no port beyond these";
    for (size_t i = boxesBefore; i < observer.boxes.size(); ++i)
        EXPECT_NE(observer.boxes[i].text, englishOf(BoxMessage::ModemError)) << "nothing was refused for the kept port";
}

INSTANTIATE_TEST_SUITE_P(Jobs, RunnerAfterFailure, ::testing::ValuesIn(afterFailedRunCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- a TA that stops taking bytes

// A far end that stops reading in mid-transfer (a TA, or the terminal server before it)
// fills the port's buffer: the system then takes part of a line, or none of it. A line
// counts as sent only once the system took all of it, nothing more is handed over while
// part of one waits, and ten seconds without a byte taken end the run, saying that the
// flash is erased and how many lines the TA was sent whole.
class RunnerStall : public RunnerTest {
protected:
    static constexpr int Lines = 200;
    static constexpr int StallAtLine = 50;  // the lines the TA has been sent when it stops

    void SetUp() override {
        ta = attachTa();
        path = writeFirmware(Lines, "ISDN TA KPX7710 V3.01");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        lines = file.readAll().split('\n');
        // Before line StallAtLine + 1 goes, the far end stops; the driver takes room bytes more.
        observer.onGaugeProgress = [this](int line) {
            gaugeAtMs[line] = vp.nowMs();
            if (line != StallAtLine) return;
            stalledAtMs = vp.nowMs();
            writesAtStall = vp.writes().size();
            vp.stopTaking(TaCom, room);
            if (resumeAfterMs > 0)
                vp.schedule(stalledAtMs + resumeAfterMs, platform::VirtualPlatform::Kind::Line,
                            [this] { vp.resumeTaking(TaCom); });
            if (stopAfterMs > 0)
                vp.schedule(stalledAtMs + stopAfterMs, platform::VirtualPlatform::Kind::Line,
                            [this] { session.RequestStop(); });
        };
    }

    // The bytes line n (from 1) takes on the line: the line and its CR.
    int lineBytes(int n) const { return int(lines[n - 1].size()); }

    QByteArrayList writesSinceTheStall() const {
        QByteArrayList out;
        for (const auto& w : vp.writesFrom(writesAtStall)) out << w.bytes;
        return out;
    }

    std::shared_ptr<TaDevice> ta;
    QString path;
    QByteArrayList lines;  // the file's lines, each with its CR (the LF split off)
    int room = 0;
    qint64 resumeAfterMs = 0;
    qint64 stopAfterMs = 0;
    qint64 stalledAtMs = -1;
    size_t writesAtStall = 0;
    std::map<int, qint64> gaugeAtMs;
};

struct StallCase {
    const char* name;
    int roomInLines;   // whole lines the driver still takes after the stop
    int extraBytes;    // and this many bytes of the next
};

void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }

const StallCase stallCases[] = {
    {"nothing_more_taken", 0, 0},
    {"part_of_a_line_taken", 0, 21},
    {"two_lines_and_part_of_one_taken", 2, 5},
};

class RunnerStallFor : public RunnerStall, public ::testing::WithParamInterface<StallCase> {};

TEST_P(RunnerStallFor, EndsTheRunTenSecondsLaterSayingWhatTheTaWasSent) {
    const StallCase& c = GetParam();
    for (int n = StallAtLine + 1; n <= StallAtLine + c.roomInLines; ++n) room += lineBytes(n);
    room += c.extraBytes;
    upgrade(path);
    runToTheEnd();
    ASSERT_GE(stalledAtMs, 0) << "the transfer never reached the stall";

    const int whole = StallAtLine + c.roomInLines;
    const QString wording = i18n::english(&i18n::ProgramTexts::TransferStalledErased,
                                          {path, QStringLiteral("10"), QString::number(whole), QString::number(Lines)});
    EXPECT_EQ(boxCount(), 1);
    EXPECT_TRUE(boxShown(wording)) << wording.toStdString();
    const JobResult& r = lastResult();
    EXPECT_EQ(r.outcome, Outcome::Failed);
    EXPECT_EQ(r.reason, Reason::TransferFailed);
    EXPECT_EQ(r.phase, UpgradePhase::Erasing);
    EXPECT_EQ(r.linesSent, whole);
    ASSERT_FALSE(observer.progress.empty());
    EXPECT_EQ(observer.progress.back(), std::make_pair(whole, Lines)) << "no line counted that the port did not take";

    // The lines the port took, and the one it took part of or none of: nothing after it.
    QByteArrayList expected;
    for (int n = StallAtLine + 1; n <= whole + 1; ++n) expected << lines[n - 1];
    EXPECT_EQ(writesSinceTheStall(), expected);
    EXPECT_FALSE(ta->received().contains("N\r"));
    // Ten seconds from the last byte taken, give or take the last line's pace and poll.
    EXPECT_GE(vp.nowMs() - stalledAtMs, 10000);
    EXPECT_LE(vp.nowMs() - stalledAtMs, 10000 + 20);
    EXPECT_FALSE(vp.isPortOpen(TaCom));
}

INSTANTIATE_TEST_SUITE_P(Stalls, RunnerStallFor, ::testing::ValuesIn(stallCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A far end that takes bytes again within the ten seconds gets every line whole, in
// order, and the run ends as any other; the line it took part of is counted once the
// rest was taken.
TEST_F(RunnerStall, AStallShorterThanTenSecondsLetsTheUpgradeFinish) {
    room = lineBytes(StallAtLine + 1) + 21;
    resumeAfterMs = 9000;
    upgrade(path);
    runToTheEnd();

    EXPECT_TRUE(lastResult().succeeded()) << reasonName(lastResult().reason);
    EXPECT_EQ(boxCount(), 0);
    EXPECT_EQ(lastResult().linesSent, Lines);
    QByteArray firmware;
    for (const QByteArray& line : lines) firmware += line;
    EXPECT_TRUE(ta->received().contains(firmware)) << "every line whole and in order";
    ASSERT_TRUE(gaugeAtMs.count(StallAtLine + 2));
    EXPECT_LE(gaugeAtMs[StallAtLine + 1] - stalledAtMs, 4) << "the line that fitted counts at its pace";
    EXPECT_GE(gaugeAtMs[StallAtLine + 2], stalledAtMs + resumeAfterMs) << "the part-taken line only once taken";
}

// A stop request while the port takes nothing ends the transfer at once, with the lines
// the TA was sent whole, and tells the TA nothing more.
TEST_F(RunnerStall, AStopRequestDuringAStallEndsItAtOnce) {
    room = 30;
    stopAfterMs = 3000;
    upgrade(path);
    runToTheEnd();

    const JobResult& r = lastResult();
    EXPECT_EQ(r.outcome, Outcome::Cancelled);
    EXPECT_EQ(r.reason, Reason::StopRequested);
    EXPECT_EQ(r.phase, UpgradePhase::Erasing);
    EXPECT_EQ(r.linesSent, StallAtLine);
    ASSERT_TRUE(r.why.has_value());
    EXPECT_EQ(i18n::english(*r.why),
              i18n::english(&i18n::ProgramTexts::TransferStopped,
                            {path, QString::number(StallAtLine), QString::number(Lines)}));
    EXPECT_LE(vp.nowMs() - stalledAtMs, 3000 + 5);
    EXPECT_EQ(writesSinceTheStall().size(), 1);
}

// A stop once the file is in tells the TA "N"; it is claimed only when the port took it.
struct StopCase {
    const char* name;
    bool portTakes;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class RunnerStopAfterTransfer : public RunnerTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(RunnerStopAfterTransfer, ClaimsTheNOnlyWhenThePortTookIt) {
    auto ta = attachTa();
    upgrade(writeFirmware(20, "ISDN TA KPX7710 V3.01"));
    runUntil([&] { return session.upgradePhase() == UpgradePhase::Transferred; }, RunLimitMs);
    if (!GetParam().portTakes) vp.stopTaking(TaCom, 0);
    const QByteArray before = ta->received();

    session.Stop();
    const JobResult& r = lastResult();
    EXPECT_EQ(r.outcome, Outcome::Cancelled);
    EXPECT_EQ(r.toldNo, GetParam().portTakes);
    EXPECT_EQ(session.upgradePhase(), GetParam().portTakes ? UpgradePhase::Restarting : UpgradePhase::Transferred);
    EXPECT_EQ(ta->received().mid(before.size()), GetParam().portTakes ? QByteArray("N\r") : QByteArray());
    EXPECT_FALSE(vp.isPortOpen(TaCom));
}

INSTANTIATE_TEST_SUITE_P(Ports, RunnerStopAfterTransfer,
                         ::testing::Values(StopCase{"taking", true}, StopCase{"taking_nothing", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Cancel

// A TA found waiting inside its upgrade procedure is told "N" a second after Cancel, and
// the session waits a second more for it.
TEST_F(RunnerTest, CancelAnswersATaWaitingInItsUpgradeProcedure) {
    auto ta = attachTa(TaCom, taOptions([](sim::TaOptions& o) { o.inUpgrade = true; }));
    session.ProbePort(TaCom);
    runToTheEnd();
    ASSERT_EQ(session.upgradePhase(), UpgradePhase::Announced);
    ASSERT_FALSE(vp.isPortOpen(TaCom));

    const size_t mark = vp.writes().size();
    const qint64 start = vp.nowMs();
    session.Cancel();

    const auto writes = vp.writesFrom(mark);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].bytes, "N\r");
    EXPECT_EQ(writes[0].atMs - start, 1000);
    EXPECT_EQ(vp.nowMs() - start, 2000);
    EXPECT_FALSE(vp.isPortOpen(TaCom));
    EXPECT_EQ(session.job(), Job::Idle);
    EXPECT_EQ(ta->model().phase(), sim::TaModel::Phase::Command) << "the TA left its upgrade procedure";
}

TEST_F(RunnerTest, CancelWithoutAWaitingTaEndsAtOnce) {
    attachTa();
    const qint64 start = vp.nowMs();
    session.Cancel();
    EXPECT_EQ(vp.nowMs(), start);
    EXPECT_TRUE(vp.writes().empty());
    EXPECT_EQ(vp.openCount(TaCom), 0);
    EXPECT_EQ(session.job(), Job::Idle);
}

}  // namespace
