// The session object: its timers and port, the job in progress, and what it reports.
//
//   a call (Scan, ProbePort, Upgrade, RunScript, WriteSettings) -> beginJob: the timers of
//   the job before stopped -> the job's advance arms its first step
//   Timer1..3 tick -> timerTick: the timer stops -> the job under way runs its pending step:
//     scan       scanTick       (Detection.cpp)
//     read-back  readBackTick   (ReadBack.cpp)
//     write      writeTick      (Write.cpp)
//     run        runTick        (Runner.cpp)
//     idle       HandBack, when a write that ended early left it pending (Write.cpp)
//   the line lost -> Comm1LineLost -> the job under way's own handling, in the same files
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
SessionView& noView() {
    static SessionView none;
    return none;
}
}  // namespace

TaSession::TaSession(platform::Host& host, SessionObserver& observer, SessionView* view)
    // The timers as a session starts: Timer1 is the scan's tick, Timer2 and Timer3 the two
    // parts of a probe's wait.
    : Timer1(host, *this, ScanTickMs, TimerId::Timer1),
      Timer2(host, *this, EvaluateWaitMs, TimerId::Timer2),
      Timer3(host, *this, ProbeWaitMs, TimerId::Timer3),
      Comm1(host),
      host_(host),
      observer_(observer),
      view_(view ? *view : noView()),
      upgradeScripts_{design::ListBox1Items(), design::ListBox2Items(), design::ListBox3Items(),
                      design::ListBox4Items()} {
    Comm1.setReceiveHandler([this](const char* buffer, int length) { deliver(buffer, length); });
    Comm1.setLineLostHandler([this](const QString& reason) { Comm1LineLost(reason); });
    Comm1.setTap([this](platform::CommPort::Direction direction, const QByteArray& bytes) {
        if (direction == platform::CommPort::Direction::Sent) {
            beforeFirstWrite_ = false;
            lastSentMs_ = host_.nowMs();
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
    result_.answer.append(buffer, length);
    if (result_.answer.size() > AnswerKeptBytes) result_.answer.remove(0, result_.answer.size() - AnswerKeptBytes);
    const ReceiveHandler handler = OnReceiveData;
    if (handler) (this->*handler)(buffer, length);
}

void TaSession::commandSent(const QByteArray& command) {
    result_.command = command;
    if (result_.command.endsWith('\r')) result_.command.chop(1);
    result_.answer.clear();
}

// ---------------------------------------------------------------- jobs

void TaSession::timerTick(TimerId timer) {
    // The tick is taken: the step it runs arms what comes next.
    switch (timer) {
    case TimerId::Timer1: Timer1.setEnabled(false); break;
    case TimerId::Timer2: Timer2.setEnabled(false); break;
    case TimerId::Timer3: Timer3.setEnabled(false); break;
    }
    switch (job_) {
    case Job::Scan: scanTick(timer); return;
    case Job::ReadBack: readBackTick(); return;
    case Job::SettingsWrite: writeTick(); return;
    case Job::UpgradeRun: runTick(timer); return;
    case Job::Idle:
        // A write that ended early handed Timer1 back; the job after it would have stopped it.
        if (timer == TimerId::Timer1 && next_ == Step::HandBack) HandBack();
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
    result_ = JobResult{};
    next_ = Step::None;
    onePortScan_ = false;
    scanLineLost_ = false;
    scanOpenFailure_.clear();
    job_ = job;
    // The machine stays awake while an upgrade runs, from its start to whatever ends it:
    // a TA cut off in mid-flash can be left without firmware.
    if (job == Job::UpgradeRun) host_.stayAwake(true);
    enter(Step::Start, 0);
}

void TaSession::enter(Step step, int index) {
    step_ = step;
    observer_.jobStep(job_, step, index);
}

JobResult TaSession::resultOf(Outcome outcome, Reason reason) const {
    JobResult r = result_;
    r.job = job_;
    r.outcome = outcome;
    r.step = step_;
    r.reason = reason;
    if (reason == Reason::LineLost) r.detail = lostLineReason_;
    return r;
}

void TaSession::finish(JobResult result, Step end, int index, const std::function<void()>& lastBox) {
    // The step the job was at when it ended is kept in the result; the session rests at
    // its end step.
    result.job = job_;
    job_ = Job::Idle;
    if (result.job == Job::UpgradeRun) host_.stayAwake(false);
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
    if (result_.phase == UpgradePhase::None && CancelRequested > 0) return UpgradePhase::Announced;
    return result_.phase;
}

void TaSession::setUpgradeType(UpgradeType type) { upgradeType_ = type; }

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
    switch (job_) {
    case Job::Scan: scanLineLost(); return;
    case Job::ReadBack: readBackLineLost(lost); return;
    case Job::SettingsWrite: writeLineLost(lost); return;
    case Job::UpgradeRun: runLineLost(lost); return;
    case Job::Idle:
        enter(Step::LineLost, StepIndex);
        closePort();
        return;
    }
}

bool TaSession::lineLostNow() {
    if (!Comm1.LineLost()) return false;
    Comm1LineLost(Comm1.LineLostReason());
    return true;
}

int TaSession::settleFirstCommand() {
    if (!firstCommand_) return 0;
    const qint64 now = host_.nowMs();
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
    view_.consoleAdded(text);
}

void TaSession::consoleClear() {
    Memo1.Clear();
    view_.consoleCleared();
}

void TaSession::setGaugeMax(int value) {
    // The gauge starts at 0 and refuses a maximum below it, as the window's does.
    if (value < 0) throw i18n::TextError({&i18n::ProgramTexts::GaugeOutOfRange, {QString::number(value), QStringLiteral("0")}});
    view_.gaugeRange(value);
}

void TaSession::setGaugeProgress(int value) { view_.gaugeProgress(value); }

void TaSession::Memo1KeyPress(char key) {
    // Straight to the TA, unbuffered; a closed port takes nothing.
    Memo1.Type(key);
    Comm1.WriteData(&key, 1);
}
