// The session object: its timers and port, the job in progress, and what it reports.
//
//   a call (Scan, ProbePort, Upgrade, RunScript, WriteSettings) -> beginJob: the timers of
//   the job before stopped -> the job's advance arms its first step
//   Timer1..3 tick -> timerTick -> the pending step of the job under way:
//     Timer1  scan Timer1Timer | read-back GetSetCMD, then Timer1Timer after the parse |
//             write GetSetCMD, CheckStoreAnswer after the store | run SendCMD |
//             idle Timer1Timer (the tick a write hands Timer1 back to)
//     Timer2  scan Timer2Timer | run Timer2C
//     Timer3  scan Timer3Timer | run CheckResponse
//   -> finish: one JobResult; the session rests at the end step

#include "core/Session.h"

#include "core/Lists.h"

#include <algorithm>

void SessionTimer::tick() {
    try {
        session_.timerTick(id_);
    } catch (const i18n::TextError& e) {
        // A step that fails leaves nothing pending: its job is over (the error box comes
        // from the dispatch point).
        session_.jobFailed(e.message(), {});
        throw;
    } catch (const std::exception& e) {
        session_.jobFailed(std::nullopt, QString::fromStdString(e.what()));
        throw;
    } catch (...) {
        session_.jobFailed(std::nullopt, QString());
        throw;
    }
}

namespace {
// The timers as a session starts: Timer1 is the scan's tick, Timer2 and Timer3 the two
// parts of a probe's wait.
constexpr int Timer1StartMs = 100;
constexpr int Timer2StartMs = 800;
constexpr int Timer3StartMs = 1000;
}  // namespace

TaSession::TaSession(platform::Platform& platform, SessionObserver& observer)
    : Timer1(platform, *this, Timer1StartMs, TimerId::Timer1),
      Timer2(platform, *this, Timer2StartMs, TimerId::Timer2),
      Timer3(platform, *this, Timer3StartMs, TimerId::Timer3),
      Comm1(platform),
      platform_(platform),
      observer_(observer),
      scripts_{design::ListBox1Items(), design::ListBox2Items(), design::ListBox3Items(),
               design::ListBox4Items(), design::ListBox5Items(), design::ListBox6Items()} {
    Comm1.setReceiveHandler([this](const char* buffer, int length) { deliver(buffer, length); });
    Comm1.setLineLostHandler([this](const QString& reason) { Comm1LineLost(reason); });
    Comm1.setTap([this](platform::CommPort::Direction direction, const QByteArray& bytes) {
        if (direction == platform::CommPort::Direction::Sent) {
            beforeFirstWrite_ = false;
            lastSentMs_ = platform_.nowMs();
            lastSentCom_ = openCom_;
        }
        if (dialogueTap_) dialogueTap_(direction, bytes);
    });
}

TaSession::~TaSession() { Close(); }

void TaSession::Close() { endJobNow(resultOf(Outcome::Cancelled, Reason::StopRequested), Step::Closed, 0); }

void TaSession::endJobNow(JobResult result, Step end, int index) {
    stopTimers();
    closePort();
    if (job_ != Job::Idle) finish(std::move(result), end, index);
}

namespace {
// What the TA said to one command is kept up to this many bytes (the last ones).
constexpr qsizetype AnswerKeptBytes = 4096;
}  // namespace

void TaSession::deliver(const char* buffer, int length) {
    // Queued before this job began, or come before it said anything: not an answer to it.
    if (beforeFirstWrite_) return;
    answer_.append(buffer, length);
    if (answer_.size() > AnswerKeptBytes) answer_.remove(0, answer_.size() - AnswerKeptBytes);
    const ReceiveHandler handler = OnReceiveData;
    if (handler) (this->*handler)(buffer, length);
}

void TaSession::commandSent(const QByteArray& command) {
    lastCommand_ = command;
    if (lastCommand_.endsWith('\r')) lastCommand_.chop(1);
    answer_.clear();
}

// ---------------------------------------------------------------- jobs

void TaSession::timerTick(TimerId timer) {
    switch (timer) {
    case TimerId::Timer1:
        switch (job_) {
        case Job::Scan: Timer1Timer(); return;
        // After its parse the read-back ends on the scan's tick, which closes its port.
        case Job::ReadBack: step_ == Step::Parse ? Timer1Timer() : GetSetCMD(); return;
        case Job::SettingsWrite: step_ == Step::StoreSent ? CheckStoreAnswer() : GetSetCMD(); return;
        case Job::UpgradeRun: SendCMD(); return;
        case Job::Idle: Timer1Timer(); return;
        }
        return;
    case TimerId::Timer2:
        if (job_ == Job::Scan) Timer2Timer();
        if (job_ == Job::UpgradeRun) Timer2C();
        return;
    case TimerId::Timer3:
        if (job_ == Job::Scan) Timer3Timer();
        if (job_ == Job::UpgradeRun) CheckResponse();
        return;
    }
}

// Every timer stops: a job starts or ends, its port is lost, or the TA is told "no".
void TaSession::stopTimers() {
    Timer1.setEnabled(false);
    Timer2.setEnabled(false);
    Timer3.setEnabled(false);
}

void TaSession::beginJob(Job job) {
    // Whatever the job before had pending ends here: its ticks never act for this one.
    stopTimers();
    if (job_ != Job::Idle) finish(resultOf(Outcome::Cancelled, Reason::TakenOver), Step::Stopped, StepIndex);
    // A run that stopped after its file transfer leaves the quiet handler installed; a
    // job that logged nothing would then find no answer in the console.
    setReceiveHandler(&TaSession::Comm1ReceiveData);
    beforeFirstWrite_ = true;
    firstCommand_ = true;
    jobPort_ = 0;
    lastCommand_.clear();
    answer_.clear();
    foundVersion_.clear();
    insideUpgrade_ = false;
    readBack_.reset();
    model_.clear();
    written_.reset();
    refusedCommands_.clear();
    linesSent_ = 0;
    linesTotal_ = 0;
    failure_.clear();
    phase_ = UpgradePhase::None;
    onePortScan_ = false;
    scanLineLost_ = false;
    scanOpenFailure_.clear();
    job_ = job;
    enter(Step::Start, 0);
}

void TaSession::enter(Step step, int index) {
    step_ = step;
    observer_.jobStep(job_, step, index);
}

JobResult TaSession::resultOf(Outcome outcome, Reason reason) const {
    JobResult r;
    r.job = job_;
    r.outcome = outcome;
    r.step = step_;
    r.reason = reason;
    r.command = lastCommand_;
    r.answer = answer_;
    r.port = jobPort_;
    r.version = foundVersion_;
    r.model = model_;
    r.insideUpgrade = insideUpgrade_;
    r.settings = readBack_;
    r.written = written_;
    r.refusedCommands = refusedCommands_;
    r.linesSent = linesSent_;
    r.linesTotal = linesTotal_;
    r.phase = phase_;
    if (reason == Reason::LineLost) r.detail = lostLineReason_;
    return r;
}

void TaSession::finish(JobResult result, Step end, int index, const std::function<void()>& lastBox) {
    // The step the job was at when it ended is kept in the result; the session rests at
    // its end step.
    result.job = job_;
    job_ = Job::Idle;
    enter(end, index);
    // A modal box runs the timers while it is open: the job is over by now, so a tick that
    // falls due sends nothing, opens no box and moves no step.
    if (lastBox) lastBox();
    observer_.jobEnded(result);
}

JobResult TaSession::refusal(Job job, Reason reason, const QString& detail) {
    JobResult r;
    r.job = job;
    r.outcome = Outcome::Refused;
    r.step = Step::Refused;
    r.reason = reason;
    r.detail = detail;
    return r;
}

void TaSession::refuse(Job job, Reason reason, const QString& detail) { observer_.jobEnded(refusal(job, reason, detail)); }

void TaSession::jobFailed(std::optional<i18n::Message> why, const QString& error) {
    if (job_ == Job::Idle) return;
    stopTimers();
    closePort();
    const bool stopped = stopRequested_.load(std::memory_order_relaxed);
    JobResult r = resultOf(stopped ? Outcome::Cancelled : Outcome::Failed,
                           stopped ? Reason::StopRequested
                                   : job_ == Job::UpgradeRun && step_ == Step::Send ? Reason::TransferFailed
                                                                                    : Reason::StepError);
    r.why = std::move(why);
    r.detail = error;
    finish(r, Step::Failed, StepIndex);
}

UpgradePhase TaSession::upgradePhase() const {
    // A TA that the scan found waiting inside its procedure stays there until told "N".
    if (phase_ == UpgradePhase::None && CancelRequested > 0) return UpgradePhase::Announced;
    return phase_;
}

void TaSession::setUpgradeType(UpgradeType type) {
    upgradeType_ = type;
    settingsJob_ = Job::Idle;
}

// ---------------------------------------------------------------- the line

namespace {
// A reply later than a settings step's second, with the 250 ms of silence that end its
// burst, answers nothing any more; the first command of a job waits that long after the
// previous job's last one.
constexpr int LateReplyMs = 1500;
}  // namespace

void TaSession::Comm1LineLost(const QString& reason) {
    // A loss a step has already acted on (its port is closed by now) changes nothing.
    if (!Comm1.LineLost()) return;
    // The reason as the platform gives it, empty when it gave none: for the log and
    // isdn-ta-cli, which word an unknown cause themselves (the window shows the design's
    // boxes for a lost line).
    lostLineReason_ = reason;
    const JobResult lost = resultOf(Outcome::Failed, Reason::LineLost);
    enter(Step::LineLost, job_ == Job::Scan ? ScanPort : StepIndex);
    switch (job_) {
    case Job::UpgradeRun:
        stopTimers();
        ShowStatus(StatusMoment::UpgradeError);
        endRun(lost);
        break;
    case Job::SettingsWrite:
        stopTimers();
        abandonWrite([this] { MessageDlg(BoxMessage::ModemError, platform::BoxKind::Error); }, lost);
        break;
    case Job::ReadBack:
        stopTimers();
        closePort();
        ShowStatus(StatusMoment::SelectPortFile);
        finish(lost, Step::LineLost, StepIndex,
               [this] { MessageDlg(BoxMessage::DetectError, platform::BoxKind::Error); });
        break;
    case Job::Scan:
        // No TA answers on this port: the scan goes on with the next one (the scan of one
        // port ends, and says why).
        advanceScan(ScanMove::LineLost);
        closePort();
        ModemFound = 0;
        if (onePortScan_) scanLineLost_ = true;
        break;
    case Job::Idle:
        closePort();
        break;
    }
}

bool TaSession::lineLostNow() {
    if (!Comm1.LineLost()) return false;
    Comm1LineLost(Comm1.LineLostReason());
    return true;
}

int TaSession::settleFirstCommand() {
    if (!firstCommand_) return 0;
    const qint64 now = platform_.nowMs();
    const qint64 until = lastSentMs_ + LateReplyMs;
    if (openCom_ != 0 && lastSentCom_ == openCom_ && now < until) {
        enter(Step::Settle, StepIndex);
        return int(until - now);
    }
    firstCommand_ = false;
    // What the TA still said to the job before is gone; nothing is awaited yet.
    Comm1.PurgeInput();
    Matcher.reset();
    return 0;
}

bool TaSession::openPort(int com) {
    if (Comm1.IsOpen()) {
        if (openCom_ == com) {
            PortOpened = 1;
            return true;
        }
        closePort();
    }
    Comm1.Port = com;
    const bool opened = Comm1.OpenPort();
    PortOpened = opened ? 1 : 0;
    openCom_ = opened ? com : 0;
    return opened;
}

void TaSession::closePort() {
    Comm1.ClosePort();
    PortOpened = 0;
    openCom_ = 0;
}

// ---------------------------------------------------------------- what the observer shows

void TaSession::ShowStatus(StatusMoment moment) { observer_.statusShown({moment}); }

void TaSession::ShowStatus(const StatusEvent& event) { observer_.statusShown(event); }

void TaSession::MessageDlg(BoxMessage message, platform::BoxKind kind, const QStringList& commands) {
    observer_.boxShown({kind, message, commands});
}

void TaSession::ProgramBox(std::vector<i18n::Message> lines, platform::BoxKind kind) {
    observer_.programBox(kind, lines);
}

void TaSession::consoleAdd(const QString& text) {
    Memo1.Add(text);
    observer_.consoleAdded(text);
}

void TaSession::consoleClear() {
    Memo1.Clear();
    observer_.consoleCleared();
}

void TaSession::setGaugeMax(int value) {
    // The gauge starts at 0 and refuses a maximum below it, as the window's does.
    if (value < 0) throw i18n::TextError({&i18n::ProgramTexts::GaugeOutOfRange, {QString::number(value), QStringLiteral("0")}});
    observer_.gaugeRange(value);
}

void TaSession::setGaugeProgress(int value) { observer_.gaugeProgress(value); }

void TaSession::Memo1KeyPress(char key) {
    // Straight to the TA, unbuffered; a closed port takes nothing.
    Memo1.Type(key);
    Comm1.WriteData(&key, 1);
}
