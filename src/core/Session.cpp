// The session object: its timers and port, the job in progress, and what it reports.

#include "core/Session.h"

#include "core/Lists.h"

#include <algorithm>

const char* jobName(Job job) {
    switch (job) {
    case Job::Idle: return "idle";
    case Job::Scan: return "scan";
    case Job::ReadBack: return "read-back";
    case Job::UpgradeRun: return "upgrade";
    case Job::SettingsWrite: return "write";
    }
    return "?";
}

void SessionTimer::tick() {
    if (!handler_) return;
    try {
        (session_.*handler_)();
    } catch (...) {
        // A step that fails leaves nothing pending: its job is over (the error box comes
        // from the dispatch point).
        session_.jobFailed();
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
    : Timer1(platform, *this, Timer1StartMs, &TaSession::Timer1Timer),
      Timer2(platform, *this, Timer2StartMs, &TaSession::Timer2Timer),
      Timer3(platform, *this, Timer3StartMs, &TaSession::Timer3Timer),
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

void TaSession::Close() {
    stopTimers();
    closePort();
    if (job_ != Job::Idle) setJob(Job::Idle, "closed", 0);
}

void TaSession::deliver(const char* buffer, int length) {
    // Queued before this job began, or come before it said anything: not an answer to it.
    if (beforeFirstWrite_) return;
    const ReceiveHandler handler = OnReceiveData;
    if (handler) (this->*handler)(buffer, length);
}

// ---------------------------------------------------------------- jobs

void TaSession::stopTimers() {
    Timer1.setEnabled(false);
    Timer2.setEnabled(false);
    Timer3.setEnabled(false);
}

void TaSession::beginJob(Job job) {
    // Whatever the job before had pending ends here: its ticks never act for this one.
    stopTimers();
    // A run that stopped after its file transfer leaves the quiet handler installed; a
    // job that logged nothing would then find no answer in the console.
    setReceiveHandler(&TaSession::Comm1ReceiveData);
    beforeFirstWrite_ = true;
    firstCommand_ = true;
    setJob(job, "start", 0);
}

void TaSession::setJob(Job job, const char* stepName, int index) {
    job_ = job;
    step(stepName, index);
}

void TaSession::step(const char* name, int index) {
    observer_.jobStep(job_, name, index);
    if (trace) trace(job_, name, index);
}

void TaSession::jobFailed() {
    if (job_ == Job::Idle) return;
    stopTimers();
    closePort();
    setJob(Job::Idle, "failed", StepIndex);
}

// ---------------------------------------------------------------- the line

namespace {
constexpr int ScanTickMs = 100;  // the scan's next port
// A reply later than a settings step's second, with the 250 ms of silence that end its
// burst, answers nothing any more; the first command of a job waits that long after the
// previous job's last one.
constexpr int LateReplyMs = 1500;
const char* const UnknownLoss = "the line hung up or the device went away";
}  // namespace

void TaSession::Comm1LineLost(const QString& reason) {
    // A loss a step has already acted on (its port is closed by now) changes nothing.
    if (!Comm1.LineLost()) return;
    lostLineReason_ = reason.isEmpty() ? QString::fromLatin1(UnknownLoss) : reason;
    step("line lost", job_ == Job::Scan ? ScanPort : StepIndex);
    switch (job_) {
    case Job::UpgradeRun:
        stopTimers();
        ShowStatus(StatusText.MsgUpgradeError);
        endRun("line lost");
        break;
    case Job::SettingsWrite:
        stopTimers();
        abandonWrite(StatusText.MsgModemError);
        break;
    case Job::ReadBack:
        stopTimers();
        closePort();
        setJob(Job::Idle, "line lost", StepIndex);
        ShowStatus(StatusText.MsgSelectPortFile);
        MessageDlg(StatusText.MsgDetectError, platform::BoxKind::Error);
        break;
    case Job::Scan:
        // No TA answers on this port: the scan goes on with the next one.
        Timer2.setEnabled(false);
        Timer3.setEnabled(false);
        closePort();
        ModemFound = 0;
        Timer1.setOnTimer(&TaSession::Timer1Timer);
        Timer1.setInterval(ScanTickMs);
        Timer1.setEnabled(true);
        break;
    case Job::Idle:
        closePort();
        break;
    }
}

bool TaSession::lineLostNow() {
    if (!Comm1.LineLost()) return false;
    Comm1LineLost(QString());
    return true;
}

bool TaSession::settleFirstCommand() {
    if (!firstCommand_) return true;
    const qint64 now = platform_.nowMs();
    const qint64 until = lastSentMs_ + LateReplyMs;
    if (openCom_ != 0 && lastSentCom_ == openCom_ && now < until) {
        step("settle", StepIndex);
        Timer1.setInterval(int(until - now));
        Timer1.setEnabled(true);
        return false;
    }
    firstCommand_ = false;
    // What the TA still said to the job before is gone; nothing is awaited yet.
    Comm1.PurgeInput();
    clearRxBuf();
    RxCount = 0;
    LineBuf[0] = '\0';
    LinePos = 0;
    LastMatchPos = -1;
    return true;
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

void TaSession::ShowStatus(const QString& text) { observer_.statusShown(text); }

void TaSession::MessageDlg(const QString& text, platform::BoxKind kind) { observer_.messageBox(kind, text); }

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
    if (value < 0) throw platform::Error(QStringLiteral("Gauge value out of range (%1 < 0)").arg(value));
    observer_.gaugeRange(value);
}

void TaSession::setGaugeProgress(int value) { observer_.gaugeProgress(value); }

void TaSession::Memo1KeyPress(char key) {
    // Straight to the TA, unbuffered; a closed port takes nothing.
    Memo1.Type(key);
    Comm1.WriteData(&key, 1);
}

const QStringList* TaSession::ScriptList() const {
    if (WorkMode > 3) return nullptr;
    return &scripts_[WorkMode];
}
