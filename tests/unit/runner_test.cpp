// The script runner in virtual time: a whole upgrade against the TA model and against a
// scripted TA (with the time of every write), the outcomes of the ATUPG and Y steps as a
// table, the upgrade gate, failures, Cancel, and the runner's own rules for a click during
// a run, a port box without a number, a mode without a script and the command left over
// from an earlier run.

#include "support/UpgradeProbe.h"

#include <QByteArrayList>
#include <QFile>

#include <string_view>

namespace {

constexpr int ClickToFirstStepMs = 500;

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
const QByteArray FirstFirmwareLine = "S1-A";

class RunnerTest : public UpgradeFixture {
protected:
    // A scripted TA that goes through the whole upgrade; steps can be overridden before.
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

    void clickUpgrade() { form->UPGRADE->click(); }

    // Runs until the program writes these bytes; the time of that write.
    qint64 runUntilWritten(const QByteArray& bytes, size_t fromWrite = 0, qint64 limitMs = 120000) {
        qint64 at = -1;
        const auto found = [&] {
            for (const auto& w : vp.writesFrom(fromWrite))
                if (w.bytes == bytes) {
                    at = w.atMs;
                    return true;
                }
            return false;
        };
        EXPECT_TRUE(vp.runUntil(found, limitMs)) << "never written: " << bytes.toStdString();
        return at;
    }

    QString lastStatus() const { return vp.statusTexts().isEmpty() ? QString() : vp.statusTexts().back(); }

    bool statusShownSince(qsizetype mark, const QString& text) const {
        return vp.statusTexts().mid(mark).contains(text);
    }
};

// ---- a whole upgrade

// Every write of a successful run, at its time after the click: the 500 ms start, the
// early end after "Y/N", the full 12 s of the erase line, the 4 ms line pace, the 3000 ms
// after the file, the full 12 s of the N line (its reply check sees nothing while the
// quiet handler is in use), the 5000 ms before a bare AT, and the early ends of the
// commands answered with OK once logging is back.
TEST_F(RunnerTest, ScriptedUpgradeWritesEveryStepOnTime) {
    auto ta = attachScripted();
    scriptWholeUpgrade(*ta);
    startIdle(writeFile("fw.s37", FirmwareText));
    const qint64 click = vp.nowMs();
    const size_t mark = vp.writes().size();
    const qsizetype statusMark = vp.statusTexts().size();
    clickUpgrade();

    runUntil([&] { return lastStatus() == inside(form->Session).StatusText.MsgUpgradeDone; }, 120000);
    const qint64 doneAt = vp.nowMs() - click;

    struct Expected {
        qint64 atMs;
        QByteArray bytes;
    };
    const std::vector<Expected> expected = {
        {500, "ATUPG\r"}, {1400, "Y\r"},     {13404, "S1-A"},  {13404, "\r"},    {13408, "S1-B"},
        {13408, "\r"},    {13412, "S9-END"}, {13412, "\r"},    {28412, "N\r"},   {45412, "AT\r"},
        {57412, "ATI0\r"}, {58312, "ATH3\r"}, {59212, "ATZ\r"},
    };
    const auto writes = vp.writesFrom(mark);
    ASSERT_EQ(writes.size(), expected.size());
    for (size_t i = 0; i < writes.size(); ++i) {
        EXPECT_EQ(writes[i].bytes, expected[i].bytes) << "write " << i;
        EXPECT_EQ(writes[i].atMs - click, expected[i].atMs) << "write " << i << " " << expected[i].bytes.toStdString();
    }
    EXPECT_EQ(doneAt, 60112);

    const StatusTexts& s = inside(form->Session).StatusText;
    const QStringList status = vp.statusTexts().mid(statusMark);
    const QStringList expectedStatus{s.MsgErasing,         s.MsgUpgradeWait,     "Loading ...1/3", "Loading ...2/3",
                                     "Loading ...3/3",     s.MsgUpgradeOver,     s.MsgUpgradeDone};
    EXPECT_EQ(status, expectedStatus);
    EXPECT_EQ(form->Panel9->text(), QString::fromLatin1(NewVersion));
    EXPECT_FALSE(vp.isPortOpen(TaCom));
    EXPECT_EQ(inside(form->Session).StepIndex, 0);
    EXPECT_EQ(inside(form->Session).StepDone, 0);
    EXPECT_EQ(inside(form->Session).receiveHandler(), SessionInternals::LoggingHandler);
    EXPECT_FALSE(anyRunnerTimerEnabled());
    EXPECT_TRUE(vp.boxes().empty());
}

struct ModelCase {
    const char* name;
    bool dollarPrompt;
};

class RunnerWithTaModel : public RunnerTest, public ::testing::WithParamInterface<ModelCase> {};

// The TA model found waiting inside its upgrade procedure by the port scan, then
// upgraded: it reports the version of the new firmware's S0 header afterwards.
TEST_P(RunnerWithTaModel, UpgradeOfATaFoundWaitingInItsUpgradeProcedure) {
    sim::TaOptions options;
    options.inUpgrade = true;
    options.dollarPrompt = GetParam().dollarPrompt;
    auto ta = attachTa(options);
    const std::string newVersion = "ISDN TA KPX7710 V3.01";
    const QString path = writeFirmware("fw.s37", 12, newVersion);
    start({"FILE=" + path});

    runUntil([&] { return lastStatus() == inside(form->Session).StatusText.MsgSelectPortFile; }, 30000);
    ASSERT_EQ(inside(form->Session).CancelRequested, 1);
    ASSERT_EQ(form->Panel7->text(), "UNKNOW");
    ASSERT_EQ(form->ComPort->Text(), "COM3");

    const qsizetype statusMark = vp.statusTexts().size();
    const int received = int(ta->received().size());
    clickUpgrade();
    runUntil([&] { return lastStatus() == inside(form->Session).StatusText.MsgUpgradeDone; }, 120000);

    EXPECT_EQ(form->Panel9->text().toStdString(), newVersion);
    EXPECT_EQ(ta->model().currentVersion(), newVersion);
    EXPECT_EQ(ta->model().firmwareLines(), 12);
    EXPECT_EQ(ta->model().firmwareErrors(), 0);
    EXPECT_EQ(inside(form->Session).CancelRequested, 0);
    EXPECT_FALSE(vp.isPortOpen(TaCom));
    EXPECT_FALSE(statusShownSince(statusMark, inside(form->Session).StatusText.MsgUpgradeError));
    EXPECT_EQ(statusShownSince(statusMark, inside(form->Session).StatusText.MsgErasing), !GetParam().dollarPrompt);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray erase = GetParam().dollarPrompt ? "" : "Y\r";
    const QByteArray expected = "ATUPG\r" + erase + linesWithCr(file.readAll()) + "N\rAT\rATI0\rATH3\rATZ\r";
    EXPECT_EQ(ta->received().mid(received), expected);
}

INSTANTIATE_TEST_SUITE_P(Prompts, RunnerWithTaModel,
                         ::testing::Values(ModelCase{"erase_question", false}, ModelCase{"dollar_prompt", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- one step's outcome, by what the TA answers

enum class Outcome { Next, Failed, Gate };

struct Reply {
    QByteArray bytes;
    qint64 delayMs;
};

struct StepCase {
    const char* name;
    QByteArray step;  // the command of the step under test
    std::vector<Reply> replies;
    Outcome outcome;
    QByteArray next;  // Next: the bytes the following step writes first
    qint64 afterMs;   // from the step's write to the next write, the failure or the box
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

const StepCase stepCases[] = {
    {"atupg_yes_no_ends_the_wait_early", "ATUPG\r", {{AtupgYesNo, 10}}, Outcome::Next, "Y\r", 900},
    {"atupg_dollar_skips_the_erase_line", "ATUPG\r", {{AtupgDollar, 10}}, Outcome::Next, FirstFirmwareLine, 904},
    {"atupg_final_result_code_ends_the_wait_early", "ATUPG\r",
     {{"ATUPG\r\r\nISDN TA upgrade procedure starts:\r\nload new driver\r\nOK\r\n", 10}}, Outcome::Next, "Y\r", 900},
    {"atupg_answer_without_end_lasts_the_whole_step", "ATUPG\r",
     {{"ATUPG\r\r\nISDN TA upgrade procedure starts:\r\nload new driver\r\n", 10}}, Outcome::Next, "Y\r", 12000},
    {"atupg_answer_after_the_check_lasts_the_whole_step", "ATUPG\r", {{AtupgYesNo, 1000}}, Outcome::Next, "Y\r",
     12000},
    {"atupg_error_fails_early", "ATUPG\r", {{"ATUPG\r\r\nERROR\r\n", 10}}, Outcome::Failed, {}, 900},
    {"atupg_without_driver_fails", "ATUPG\r",
     {{"ATUPG\r\r\nISDN TA upgrade procedure starts:\r\nErase flash (Y/N)?\r\n", 10}}, Outcome::Failed, {}, 900},
    {"atupg_unanswered_fails_at_the_watchdog", "ATUPG\r", {}, Outcome::Failed, {}, 12000},
    {"atupg_without_announcement_stops_at_the_gate", "ATUPG\r",
     {{"ATUPG\r\r\nload new driver (Y/N)?\r\n", 10}}, Outcome::Gate, {}, 900},
    {"atupg_announcement_before_the_echo_stops_at_the_gate", "ATUPG\r",
     {{"ISDN TA upgrade procedure starts:\r\nATUPG\r\r\nload new driver (Y/N)?\r\n", 10}}, Outcome::Gate, {}, 900},
    {"erase_result_code_does_not_end_the_wait", "Y\r", {{YErasing + "OK\r\n", 10}, {YEraseDone, 1500}}, Outcome::Next,
     FirstFirmwareLine, 12004},
    {"erase_dollar_ends_the_wait_early", "Y\r", {{YErasing + YEraseDone + "$\r\n", 10}}, Outcome::Next,
     FirstFirmwareLine, 6304},
    {"erase_ok_without_now_fails_at_the_watchdog", "Y\r", {{"Y\r\r\nOK\r\n", 10}}, Outcome::Failed, {}, 12000},
    {"erase_unanswered_fails_at_the_watchdog", "Y\r", {}, Outcome::Failed, {}, 12000},
};

class RunnerStep : public RunnerTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(RunnerStep, OutcomeAndTiming) {
    const StepCase& c = GetParam();
    auto ta = attachScripted();
    if (c.step != "ATUPG\r") ta->on("ATUPG\r", AtupgYesNo, 10);
    for (const Reply& r : c.replies) ta->on(c.step, r.bytes, r.delayMs);
    startIdle(writeFile("fw.s37", FirmwareText));
    const size_t mark = vp.writes().size();
    clickUpgrade();

    const qint64 stepAt = runUntilWritten(c.step, mark);
    const size_t afterStep = vp.writes().size();
    const qsizetype statusMark = vp.statusTexts().size();

    switch (c.outcome) {
    case Outcome::Next: {
        runUntil([&] { return vp.writes().size() > afterStep; }, 20000);
        const auto next = vp.writesFrom(afterStep).front();
        EXPECT_EQ(next.bytes, c.next);
        EXPECT_EQ(next.atMs - stepAt, c.afterMs);
        EXPECT_FALSE(statusShownSince(statusMark, inside(form->Session).StatusText.MsgUpgradeError));
        EXPECT_TRUE(vp.boxes().empty());
        break;
    }
    case Outcome::Failed:
        runUntil([&] { return lastStatus() == inside(form->Session).StatusText.MsgUpgradeError; }, 20000);
        EXPECT_EQ(vp.nowMs() - stepAt, c.afterMs);
        EXPECT_EQ(inside(form->Session).StepIndex, 0);
        EXPECT_EQ(inside(form->Session).StepTimedOut, 0);
        EXPECT_FALSE(vp.isPortOpen(TaCom)) << "a failed run closes the port it opened";
        EXPECT_EQ(inside(form->Session).PortOpened, 0);
        EXPECT_EQ(form->Session.job(), Job::Idle);
        EXPECT_TRUE(vp.boxes().empty());
        break;
    case Outcome::Gate:
        runUntil([&] { return !vp.boxes().empty(); }, 20000);
        EXPECT_EQ(vp.nowMs() - stepAt, c.afterMs);
        EXPECT_EQ(vp.boxes().front().text, inside(form->Session).StatusText.MsgDetectError);
        EXPECT_EQ(vp.boxes().front().kind, platform::BoxKind::Error);
        EXPECT_FALSE(vp.isPortOpen(TaCom));
        break;
    }
    if (c.outcome != Outcome::Next) {
        EXPECT_FALSE(anyRunnerTimerEnabled());
        vp.advance(70000);
        EXPECT_EQ(vp.writes().size(), afterStep) << "the run has ended";
    }
}

INSTANTIATE_TEST_SUITE_P(Replies, RunnerStep, ::testing::ValuesIn(stepCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the start of a run

TEST_F(RunnerTest, MissingUpgradeFileStartsNothing) {
    attachScripted();
    const QString paths[] = {dir.filePath("absent.s37"), dir.path(), QString()};
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        startIdle(path);
        inside(form->Session).consoleAdd("old console text");
        clickUpgrade();
        EXPECT_EQ(lastStatus(), inside(form->Session).StatusText.MsgFileNotFound);
        EXPECT_EQ(inside(form->Session).WorkMode, 2);
        EXPECT_TRUE(form->Memo1->Lines().isEmpty());
        EXPECT_FALSE(anyRunnerTimerEnabled());
        EXPECT_EQ(inside(form->Session).Timer1.onTimer(), SessionInternals::Timer1Timer);
        vp.advance(20000);
        EXPECT_EQ(vp.openCount(TaCom), 0);
    }
}

TEST_F(RunnerTest, PortBoxWithoutANumberStartsNoRun) {
    attachScripted();
    struct Row {
        QString box, error;
    } rows[] = {{"COMX", "'X' is not a valid integer value"}, {"", "'' is not a valid integer value"},
                {"COM", "'' is not a valid integer value"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.box.toStdString());
        startIdle(writeFile("fw.s37", FirmwareText));
        form->ComPort->setText(row.box);
        const size_t boxes = vp.boxes().size();
        clickUpgrade();
        ASSERT_EQ(vp.boxes().size(), boxes + 1);
        EXPECT_EQ(vp.boxes().back().text, row.error);
        EXPECT_FALSE(anyRunnerTimerEnabled());
        EXPECT_EQ(inside(form->Session).Timer1.onTimer(), SessionInternals::Timer1Timer);
        EXPECT_EQ(inside(form->Session).Timer2.onTimer(), SessionInternals::Timer2Timer);
        EXPECT_EQ(inside(form->Session).Timer3.onTimer(), SessionInternals::Timer3Timer);
        vp.advance(20000);
        EXPECT_EQ(vp.openCount(TaCom), 0);
        EXPECT_TRUE(vp.writes().empty());
    }
}

TEST_F(RunnerTest, PortThatDoesNotOpenFailsAtTheFirstWatchdog) {
    attachScripted();
    vp.setUnopenable(TaCom, true);
    startIdle(writeFile("fw.s37", FirmwareText));
    const qint64 click = vp.nowMs();
    clickUpgrade();
    EXPECT_EQ(inside(form->Session).PortOpened, 0);
    runUntil([&] { return lastStatus() == inside(form->Session).StatusText.MsgUpgradeError; }, 20000);
    EXPECT_EQ(vp.nowMs() - click, ClickToFirstStepMs + 12000);
    EXPECT_TRUE(vp.writes().empty());
}

// A click during a run does nothing: neither while the first step is pending nor while
// a step waits for its reply check.
TEST_F(RunnerTest, ClickDuringARunIsIgnored) {
    auto ta = attachScripted();
    scriptWholeUpgrade(*ta);
    startIdle(writeFile("fw.s37", FirmwareText));
    const qint64 click = vp.nowMs();
    clickUpgrade();

    vp.advance(200);
    clickUpgrade();
    const qint64 atupgAt = runUntilWritten("ATUPG\r");
    EXPECT_EQ(atupgAt - click, ClickToFirstStepMs) << "the start delay was not restarted";

    vp.advance(700 - (vp.nowMs() - atupgAt));
    clickUpgrade();
    const qint64 yAt = runUntilWritten("Y\r");
    EXPECT_EQ(yAt - atupgAt, 900) << "the reply check still saw the answer";

    int atupgWrites = 0;
    for (const auto& w : vp.writes()) atupgWrites += w.bytes == "ATUPG\r";
    EXPECT_EQ(atupgWrites, 1);
}

// A run after one that failed at its ATUPG line does not stop at the gate before it has
// sent anything: it begins with no previous command.
TEST_F(RunnerTest, RunAfterAFailedAtupgStartsAfresh) {
    auto ta = attachScripted();
    startIdle(writeFile("fw.s37", FirmwareText));
    clickUpgrade();
    runUntil([&] { return lastStatus() == inside(form->Session).StatusText.MsgUpgradeError; }, 20000);

    ta->on("ATUPG\r", AtupgYesNo, 10);
    const size_t mark = vp.writes().size();
    const qint64 click = vp.nowMs();
    clickUpgrade();
    EXPECT_EQ(runUntilWritten("ATUPG\r", mark) - click, ClickToFirstStepMs);
    runUntilWritten("Y\r", mark);
    EXPECT_TRUE(vp.boxes().empty());
}

// A failed run closes the port it opened and says so in PortOpened; the next run opens it
// again and starts from line 0.
TEST_F(RunnerTest, RunAfterAFailedEraseLineOpensThePortAgain) {
    auto ta = attachScripted();
    ta->on("ATUPG\r", AtupgYesNo, 10);
    startIdle(writeFile("fw.s37", FirmwareText));
    clickUpgrade();
    EXPECT_EQ(inside(form->Session).PortOpened, 1);
    runUntil([&] { return lastStatus() == inside(form->Session).StatusText.MsgUpgradeError; }, 30000);
    ASSERT_FALSE(vp.isPortOpen(TaCom));
    EXPECT_EQ(inside(form->Session).PortOpened, 0);

    const size_t mark = vp.writes().size();
    clickUpgrade();
    EXPECT_EQ(inside(form->Session).PortOpened, 1);
    runUntilWritten("ATUPG\r", mark);
    runUntilWritten("Y\r", mark);
    EXPECT_EQ(vp.openCount(TaCom), 2);
}

// A settings operation that takes WorkMode over while a step is pending leaves the run
// without a script: the next step ends it as failed.
TEST_F(RunnerTest, StepWithoutAScriptEndsTheRun) {
    auto ta = attachScripted();
    scriptWholeUpgrade(*ta);
    startIdle(writeFile("fw.s37", FirmwareText));
    clickUpgrade();
    const qint64 atupgAt = runUntilWritten("ATUPG\r");
    const size_t mark = vp.writes().size();
    inside(form->Session).WorkMode = 5;

    runUntil([&] { return lastStatus() == inside(form->Session).StatusText.MsgUpgradeError; }, 20000);
    EXPECT_EQ(vp.nowMs() - atupgAt, 900);
    EXPECT_FALSE(anyRunnerTimerEnabled());
    vp.advance(30000);
    EXPECT_EQ(vp.writes().size(), mark);
    EXPECT_TRUE(vp.boxes().empty());
}

// A transfer whose file has gone stops the run at its step: the error box, the wait
// message stays, no timer runs, and the run's port is closed.
TEST_F(RunnerTest, TransferErrorStopsTheRunAtItsStep) {
    auto ta = attachScripted();
    ta->on("ATUPG\r", AtupgDollar, 10);
    const QString path = writeFile("fw.s37", FirmwareText);
    startIdle(path);
    clickUpgrade();
    ASSERT_TRUE(QFile::remove(path));

    runUntil([&] { return !vp.boxes().empty(); }, 20000);
    EXPECT_EQ(vp.boxes().front().text, QString("Cannot open file \"%1\": No such file or directory").arg(path));
    EXPECT_EQ(lastStatus(), inside(form->Session).StatusText.MsgUpgradeWait);
    EXPECT_FALSE(anyRunnerTimerEnabled());
    EXPECT_FALSE(vp.isPortOpen(TaCom));
    EXPECT_EQ(form->Session.job(), Job::Idle);
    EXPECT_EQ(inside(form->Session).StepIndex, 2);
}

// ---- Cancel

TEST_F(RunnerTest, CancelAnswersATaWaitingInItsUpgradeProcedure) {
    sim::TaOptions options;
    options.inUpgrade = true;
    auto ta = attachTa(options);
    start();
    runUntil([&] { return lastStatus() == inside(form->Session).StatusText.MsgSelectPortFile; }, 30000);
    ASSERT_EQ(inside(form->Session).CancelRequested, 1);
    ASSERT_FALSE(vp.isPortOpen(TaCom));
    form->show();

    const size_t mark = vp.writes().size();
    const qint64 click = vp.nowMs();
    form->Cancel->click();

    const auto writes = vp.writesFrom(mark);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].bytes, "N\r");
    EXPECT_EQ(writes[0].atMs - click, 1000);
    EXPECT_EQ(vp.nowMs() - click, 2000);
    EXPECT_FALSE(vp.isPortOpen(TaCom));
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(ta->model().phase(), sim::TaModel::Phase::Command) << "the TA left its upgrade procedure";
}

TEST_F(RunnerTest, CancelWithoutAWaitingTaClosesAtOnce) {
    attachTa();
    startIdle(QString());
    form->show();
    const qint64 click = vp.nowMs();
    form->Cancel->click();
    EXPECT_EQ(vp.nowMs(), click);
    EXPECT_TRUE(vp.writes().empty());
    EXPECT_EQ(vp.openCount(TaCom), 0);
    EXPECT_FALSE(form->isVisible());
}

}  // namespace
