#pragma once
// The session behind its face, for tests that check the design's own timer settings, the
// receive blocks and the handlers one at a time. Programs see only the face (job(),
// step(), results); a test reaches the rest through inside(session).

#include "core/Session.h"

#include <cstddef>

// The receive block of the session's reply matcher, as a block of bytes.
struct ReceiveBlockRef {
    ReplyMatcher& matcher;
    char* data() const { return matcher.data(); }
    char* begin() const { return matcher.data(); }
    char* end() const { return matcher.data() + ReplyMatcher::BlockBytes; }
    char& operator[](size_t i) const { return matcher.data()[i]; }
};

// Where the matcher writes the next received byte.
struct ReceivePositionRef {
    ReplyMatcher& matcher;
    const ReceivePositionRef& operator=(int32_t position) const {
        matcher.setPosition(position);
        return *this;
    }
    operator int32_t() const { return matcher.position(); }
};

struct SessionInternals {
    using Handler = void (TaSession::*)();

    // A timer and the step its next tick runs (the session's machine decides it from the
    // job under way; the timers themselves have one fixed handler each).
    struct TimerView {
        TaSession& session;
        SessionTimer& timer;
        TimerId id;
        bool enabled() const { return timer.enabled(); }
        int interval() const { return timer.interval(); }
        void setEnabled(bool on) { timer.setEnabled(on); }
        void setInterval(int ms) { timer.setInterval(ms); }
        Handler onTimer() const {
            const Job job = session.job_;
            const Step step = session.step_;
            switch (id) {
            case TimerId::Timer1:
                switch (job) {
                case Job::Scan: return &TaSession::Timer1Timer;
                case Job::ReadBack: return step == Step::Parse ? &TaSession::Timer1Timer : &TaSession::GetSetCMD;
                case Job::SettingsWrite:
                    return step == Step::StoreSent ? &TaSession::CheckStoreAnswer : &TaSession::GetSetCMD;
                case Job::UpgradeRun: return &TaSession::SendCMD;
                case Job::Idle: return &TaSession::Timer1Timer;
                }
                return nullptr;
            case TimerId::Timer2:
                return job == Job::UpgradeRun ? &TaSession::Timer2C : job == Job::Scan ? &TaSession::Timer2Timer : nullptr;
            case TimerId::Timer3:
                return job == Job::UpgradeRun ? &TaSession::CheckResponse
                                              : job == Job::Scan ? &TaSession::Timer3Timer : nullptr;
            }
            return nullptr;
        }
    };

    // The former integer mode, as the typed state gives it: 0..3 the upgrade type, 4 a
    // read-back, 5 a write (kept after the job ends).
    struct WorkModeView {
        TaSession& session;
        operator int() const {
            if (session.settingsJob_ == Job::ReadBack) return 4;
            if (session.settingsJob_ == Job::SettingsWrite) return 5;
            return int(session.upgradeType_);
        }
        WorkModeView& operator=(int mode) {
            if (mode >= 0 && mode <= 3) {
                session.setUpgradeType(UpgradeType(mode));
                // A run under way goes on in that type's script, from its next step.
                if (session.job_ == Job::UpgradeRun) session.runScript_ = session.scripts_[size_t(mode)];
            }
            if (mode == 4) session.settingsJob_ = Job::ReadBack;
            if (mode == 5) session.settingsJob_ = Job::SettingsWrite;
            return *this;
        }
    };

    explicit SessionInternals(TaSession& s)
        : session(s),
          Timer1{s, s.Timer1, TimerId::Timer1},
          Timer2{s, s.Timer2, TimerId::Timer2},
          Timer3{s, s.Timer3, TimerId::Timer3},
          Comm1(s.Comm1),
          WorkMode{s},
          PortOpened(s.PortOpened),
          ModemFound(s.ModemFound),
          CancelRequested(s.CancelRequested),
          ScanPort(s.ScanPort),
          StepIndex(s.StepIndex),
          StepDone(s.StepDone),
          StepTimedOut(s.StepTimedOut),
          GotData(s.GotData),
          RxBuf{s.Matcher},
          CmdBuf(s.CmdBuf),
          RxCount{s.Matcher},
          UpgradeFileName(s.UpgradeFileName),
          InitFileName(s.InitFileName) {}

    using ReceiveHandler = TaSession::ReceiveHandler;
    static constexpr Handler Timer1Timer = &TaSession::Timer1Timer;
    static constexpr Handler Timer2Timer = &TaSession::Timer2Timer;
    static constexpr Handler Timer3Timer = &TaSession::Timer3Timer;
    static constexpr Handler GetSetCMD = &TaSession::GetSetCMD;
    static constexpr Handler SendCMD = &TaSession::SendCMD;
    static constexpr Handler CheckResponse = &TaSession::CheckResponse;
    static constexpr Handler Timer2C = &TaSession::Timer2C;
    static constexpr ReceiveHandler LoggingHandler = &TaSession::Comm1ReceiveData;
    static constexpr ReceiveHandler QuietHandler = &TaSession::Comm1ReceiveClear;

    // ---- handlers and operations, one at a time
    void Label1Click() { session.Label1Click(); }
    void GetSetCMDP() { session.GetSetCMDP(); }
    void ClearID() { session.ClearID(); }
    void ClearAllID() { session.ClearAllID(); }
    void SendFile(const QString& name, TransferKind kind) { session.SendFile(name, kind); }
    void Send2File(const QString& name, TransferKind kind) { session.Send2File(name, kind); }
    int SearchVer(int startLine, const char* name) { return session.SearchVer(startLine, name); }
    void consoleAdd(const QString& text) { session.consoleAdd(text); }
    void consoleClear() { session.consoleClear(); }
    void setReceiveHandler(ReceiveHandler handler) { session.setReceiveHandler(handler); }
    ReceiveHandler receiveHandler() const { return session.OnReceiveData; }

    TaSession& session;
    TimerView Timer1;
    TimerView Timer2;
    TimerView Timer3;
    platform::CommPort& Comm1;
    WorkModeView WorkMode;
    uint8_t& PortOpened;
    uint8_t& ModemFound;
    int32_t& CancelRequested;
    int32_t& ScanPort;
    int32_t& StepIndex;
    uint8_t& StepDone;
    uint8_t& StepTimedOut;
    uint8_t& GotData;
    ReceiveBlockRef RxBuf;
    std::vector<char>& CmdBuf;
    ReceivePositionRef RxCount;
    QString& UpgradeFileName;
    QString& InitFileName;
};

inline SessionInternals inside(TaSession& session) { return SessionInternals(session); }
// Tests read the state of a session they hold as const as well.
inline SessionInternals inside(const TaSession& session) { return SessionInternals(const_cast<TaSession&>(session)); }
