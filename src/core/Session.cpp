// The session object: its timers and port, the job in progress, and what it reports.

#include "core/Session.h"

#include "core/Lists.h"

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
}

TaSession::~TaSession() { Close(); }

void TaSession::Close() {
    stopTimers();
    closePort();
    if (job_ != Job::Idle) setJob(Job::Idle, "closed", 0);
}

void TaSession::deliver(const char* buffer, int length) {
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
