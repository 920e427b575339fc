// Runs of a given script (TaSession::RunScript) in virtual time: the SEND1, SEND2 and
// DELAY steps that the Upgrade button's script never takes, each with the bytes it writes
// and the time the next step comes; the files such a script names are checked as the
// Upgrade button's are.

#include "SessionFixture.h"

#include <vector>

namespace {

constexpr qint64 StartDelayMs = 500;
constexpr qint64 StepWatchdogMs = 12000;
constexpr qint64 Send1WatchdogMs = 60000;
constexpr qint64 ReplyCheckMs = 600;
constexpr qint64 EarlyEndMs = 300;
constexpr qint64 RunLimitMs = 200000;

QByteArray okTo(const QByteArray& command) { return command + "\r\r\nOK\r\n"; }

class ScriptRunTest : public SessionFixture {
protected:
    void runToTheEnd() {
        runUntil([&] { return session.job() == Job::Idle; }, RunLimitMs);
    }

    struct Write {
        qint64 atMs;  // after the call
        QByteArray bytes;
        bool operator==(const Write&) const = default;
    };
    std::vector<Write> writesSince(qint64 start) const {
        std::vector<Write> out;
        for (const auto& w : vp.writes()) out.push_back({w.atMs - start, w.bytes});
        return out;
    }
};

// SEND1 sends the upgrade file line by line, as it stands, and its step is answered
// whatever the TA says: a silent TA gets the next command 60 s after the transfer, not a
// failed run.
TEST_F(ScriptRunTest, Send1StepWaitsItsSixtySecondsAndIsAlwaysAnswered) {
    auto ta = attachScripted();
    session.setUpgradeFile(writeFile("fw.s37", "S1-A\r\nS9-END\r\n"));
    const qint64 start = vp.nowMs();
    session.RunScript(TaCom, {"SEND1;1;programmed;", "ATZ;1;OK;"});
    runToTheEnd();

    const auto writes = vp.writes();
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].bytes, "S1-A");
    EXPECT_EQ(writes[0].atMs - start, StartDelayMs);
    EXPECT_EQ(writes[1].bytes, "S9-END");
    EXPECT_EQ(writes[2].bytes, "ATZ\r");
    EXPECT_EQ(writes[2].atMs - writes[1].atMs, Send1WatchdogMs) << "the transfer's watchdog runs out";
    EXPECT_EQ(observer.statuses.front(), englishOf(StatusMoment::UpgradeWait));
    EXPECT_TRUE(observer.statuses.contains(englishOf(StatusMoment::UpgradeOver)));

    // The run goes on to the ATZ line, which the silent TA leaves unanswered.
    EXPECT_EQ(vp.nowMs() - writes[2].atMs, StepWatchdogMs);
    EXPECT_EQ(lastResult().outcome, Outcome::Failed);
    EXPECT_EQ(lastResult().reason, Reason::NoAnswer);
    EXPECT_EQ(lastResult().command, QByteArray("ATZ"));
    EXPECT_EQ(lastResult().linesSent, 2);
    EXPECT_EQ(lastResult().phase, UpgradePhase::Transferred);
    EXPECT_EQ(ta->received(), "S1-AS9-ENDATZ\r");
}

// SEND2 sends the INIT file (not the upgrade file) with the INIT moments; its "NO" reply
// is answered at once, so the step lasts its full watchdog (no result code ends it early)
// and the next line follows 12 s after the transfer.
TEST_F(ScriptRunTest, Send2StepSendsTheInitFile) {
    auto ta = attachScripted();
    // SendFile's lines go without a CR: the device reads them as the start of ATZ's line.
    ta->on("I1I2ATZ\r", okTo("ATZ"), 10);
    session.setUpgradeFile(writeFile("fw.s37", "U1\r\n"));
    session.setInitFile(writeFile("init.s37", "I1\r\nI2\r\n"));
    const qint64 start = vp.nowMs();
    session.RunScript(TaCom, {"SEND2;1;NO;", "ATZ;1;OK;"});
    runToTheEnd();

    const auto writes = vp.writes();
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].bytes, "I1");
    EXPECT_EQ(writes[0].atMs - start, StartDelayMs);
    EXPECT_EQ(writes[1].bytes, "I2");
    EXPECT_EQ(writes[2].bytes, "ATZ\r");
    EXPECT_EQ(writes[2].atMs - writes[1].atMs, StepWatchdogMs);
    // ATZ answered: its reply check sees the OK and the step ends early; the run is done.
    EXPECT_EQ(vp.nowMs() - writes[2].atMs, ReplyCheckMs + EarlyEndMs);
    const QStringList expectedStatus{englishOf(StatusMoment::InitialWait), "Loading ...1/2", "Loading ...2/2",
                                     englishOf(StatusMoment::InitialOver), englishOf(StatusMoment::UpgradeDone)};
    EXPECT_EQ(observer.statuses, expectedStatus);
    EXPECT_EQ(lastResult().outcome, Outcome::Succeeded);
    EXPECT_EQ(lastResult().linesSent, 2);
    EXPECT_EQ(lastResult().linesTotal, 2);
    EXPECT_EQ(session.step(), Step::Done);
    EXPECT_FALSE(vp.isPortOpen(TaCom));
}

// DELAY writes nothing and waits: the step lasts the common watchdog, 12 s, and the run
// goes on with its next line.
TEST_F(ScriptRunTest, DelayStepWritesNothingAndWaitsTheWatchdog) {
    auto ta = attachScripted();
    ta->on("AT&F\r", okTo("AT&F"), 10);
    ta->on("ATZ\r", okTo("ATZ"), 10);
    session.setUpgradeFile(writeFile("fw.s37", "U1\r\n"));
    const qint64 start = vp.nowMs();
    session.RunScript(TaCom, {"AT&F;1;OK;", "DELAY;1;NO;", "ATZ;1;OK;"});
    runToTheEnd();

    const qint64 delayAt = StartDelayMs + ReplyCheckMs + EarlyEndMs;
    const std::vector<Write> expected{{StartDelayMs, "AT&F\r"}, {delayAt + StepWatchdogMs, "ATZ\r"}};
    const std::vector<Write> got = writesSince(start);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].bytes, expected[i].bytes) << i;
        EXPECT_EQ(got[i].atMs, expected[i].atMs) << i;
    }
    EXPECT_EQ(vp.nowMs() - start, delayAt + StepWatchdogMs + ReplyCheckMs + EarlyEndMs);
    EXPECT_EQ(lastResult().outcome, Outcome::Succeeded);
    EXPECT_EQ(lastResult().command, QByteArray("ATZ"));
    // The DELAY line was stepped through like any other.
    std::vector<int> sent;
    for (const RecordedStep& s : observer.steps)
        if (s.step == "send") sent.push_back(s.index);
    EXPECT_EQ(sent, (std::vector<int>{0, 1, 2}));
}

// The files a given script names are checked before anything is sent, as the Upgrade
// button's are: a SEND2 without an INIT file refuses the run; a script without a SEND line
// still needs the upgrade file; a run during a run is refused.
TEST_F(ScriptRunTest, FilesAreCheckedBeforeAnythingIsSent) {
    auto ta = attachScripted();
    session.setUpgradeFile(writeFile("fw.s37", "U1\r\n"));
    session.RunScript(TaCom, {"SEND2;1;NO;"});
    EXPECT_EQ(lastResult().outcome, Outcome::Refused);
    EXPECT_EQ(lastResult().reason, Reason::FileMissing);
    EXPECT_EQ(lastResult().detail, QString()) << "no INIT file named";

    session.setInitFile(writeFile("init.s37", QByteArray()));
    session.RunScript(TaCom, {"SEND2;1;NO;"});
    EXPECT_EQ(lastResult().outcome, Outcome::Refused);
    EXPECT_EQ(lastResult().reason, Reason::FileRefused) << "an empty INIT file cannot go out";

    session.setUpgradeFile(dir.filePath("absent.s37"));
    session.RunScript(TaCom, {"ATZ;1;OK;"});
    EXPECT_EQ(lastResult().reason, Reason::FileMissing);

    vp.advance(20000);
    EXPECT_EQ(session.job(), Job::Idle);
    EXPECT_EQ(vp.openCount(TaCom), 0);
    EXPECT_TRUE(ta->received().isEmpty());

    session.setUpgradeFile(writeFile("fw.s37", "U1\r\n"));
    session.RunScript(TaCom, {"ATZ;1;OK;"});
    ASSERT_EQ(session.job(), Job::UpgradeRun);
    session.RunScript(TaCom, {"ATH3;1;OK;"});
    EXPECT_EQ(lastResult().outcome, Outcome::Refused);
    EXPECT_EQ(lastResult().reason, Reason::PortBusy);
    const qint64 atzAt = runUntilWritten("ATZ\r");
    ASSERT_EQ(vp.writes().size(), 1u) << "the first run goes on, alone";
    EXPECT_EQ(vp.writes().front().atMs, atzAt);
}

}  // namespace
