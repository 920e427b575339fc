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
    explicit SessionInternals(TaSession& s)
        : session(s),
          Timer1(s.Timer1),
          Timer2(s.Timer2),
          Timer3(s.Timer3),
          Comm1(s.Comm1),
          WorkMode(s.WorkMode),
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

    using Handler = SessionTimer::Handler;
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
    SessionTimer& Timer1;
    SessionTimer& Timer2;
    SessionTimer& Timer3;
    platform::CommPort& Comm1;
    uint8_t& WorkMode;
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
