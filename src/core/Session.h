#pragma once
// The TA session: the whole dialogue with one TA, without a widget. It owns the serial
// port Comm1, the three timers, the shared state of the steps, the console's line model
// and the scripts, and reports to an observer. The operations keep the dialogue's own
// names; each file of core/ draws the timer chain of its part:
//   Receive.cpp    receive handlers, reply matcher, WaitString
//   Detection.cpp  the port scan (Label1Click, Timer1Timer, Timer3Timer, Timer2Timer)
//   Sequencer.cpp  read-back and write, one list line per tick (GetSetCMD)
//   ReadBack.cpp   the read-back's parse (GetSetCMDP)
//   Write.cpp      the settings write (Button2Click, CompleteSetCommand, EndSettingsWrite)
//   Runner.cpp     the upgrade run (UPGRADEClick, SendCMD, CheckResponse, Timer2C, Cancel)
//   Transfer.cpp   the file transfers (SendFile, Send2File)
//
// One job owns the port and the timers at a time (Job). A job that starts stops every
// timer of the one before, so pending ticks of a job never act for another; the port a
// job opens is tracked in PortOpened and closed when the job ends.

#include "core/SessionObserver.h"
#include "core/SessionState.h"
#include "platform/CommPort.h"
#include "platform/ConsoleText.h"
#include "platform/Timer.h"

#include <QByteArray>
#include <QStringList>

#include <array>
#include <atomic>
#include <functional>

class TaSession;

// A timer of the session: its tick runs the member function it is pointed at.
class SessionTimer : public platform::Timer {
public:
    using Handler = void (TaSession::*)();
    SessionTimer(platform::Platform& platform, TaSession& session, int intervalMs, Handler handler)
        : platform::Timer(platform, intervalMs, false), session_(session), handler_(handler) {}
    void setOnTimer(Handler handler) { handler_ = handler; }
    Handler onTimer() const { return handler_; }

protected:
    void tick() override;

private:
    TaSession& session_;
    Handler handler_;
};

class TaSession : public SessionState {
public:
    using ReceiveHandler = void (TaSession::*)(const char* Buffer, int BufferLength);

    TaSession(platform::Platform& platform, SessionObserver& observer);
    ~TaSession();
    TaSession(const TaSession&) = delete;
    TaSession& operator=(const TaSession&) = delete;

    platform::Platform& platform() { return platform_; }
    Job job() const { return job_; }

    // ---- what a user (window or command line) starts
    // The scan that the program starts with: Timer1 ticks from ScanPort on.
    void StartScan();
    // A COM PORT click: every port from COM1, then the read-back of the TA found.
    void Label1Click();
    // The scan of one port, COM<com>, and the read-back of a TA found there.
    void ProbePort(int com);
    // comPortText names the port ("COM3"); the files are UpgradeFileName/InitFileName.
    void UPGRADEClick(const QString& comPortText);
    // Settings OK: false when no write starts: during an upgrade run (nothing happens), or
    // with a box when the port cannot be taken.
    bool Button2Click(const QString& comPortText);
    // The program ends: a TA found waiting inside its upgrade procedure is told "no", and
    // the job under way ends with its port closed.
    void CancelClick();
    // The owner goes: the job ends, nothing is pending, the port is closed.
    void Close();
    // A key typed into the debug console: its byte to the TA at once.
    void Memo1KeyPress(char key);
    // Asks a file transfer to stop before its next line, from any thread (the window never
    // does; a program that is told to end at once does). The transfer then fails: its job
    // ends and the port is closed. Holds for every later transfer of the session.
    void RequestStop() { stopRequested_.store(true, std::memory_order_relaxed); }

    // ---- the line
    // The port's line is gone (hung up, device removed): the job under way ends at once
    // with its own error (a run: MsgUpgradeError; a write: the MsgModemError box; a
    // read-back: the MsgDetectError box; a scan goes on with the next port), nothing more
    // is sent and the port is closed. A loss already acted on changes nothing.
    void Comm1LineLost(const QString& reason);
    // Why the line was lost last; empty before any loss.
    const QString& LostLineReason() const { return lostLineReason_; }
    // A tap on the port's bytes (a dialogue log); the session keeps Comm1's own.
    void setDialogueTap(platform::CommPort::TapFn fn) { dialogueTap_ = std::move(fn); }

    // ---- receive side
    void Comm1ReceiveData(const char* Buffer, int BufferLength);
    void Comm1ReceiveClear(const char* Buffer, int BufferLength);
    void WaitString(const char* text);
    void ClearBuffer();
    void setReceiveHandler(ReceiveHandler handler) { OnReceiveData = handler; }
    ReceiveHandler receiveHandler() const { return OnReceiveData; }

    // ---- detection
    void Timer1Timer();
    void Timer3Timer();
    void Timer2Timer();
    // The console search; leaves the line looked at last in RxBuf.
    int SearchVer(int StartLine, const char* Name);
    // The port number of a port box text: only the digit after "COM" counts.
    static int GetPort(const QString& comPortText);
    void ClearID();
    void ClearAllID();

    // ---- upgrade run
    void SendCMD();
    void CheckResponse();
    bool SearchString(const char* text);
    void Timer2C();
    void SendFile(const QString& FileName, int Mode);
    void Send2File(const QString& FileName, int Mode);
    // The script WorkMode selects, and its lines; none outside 0..3.
    const QStringList* ScriptList() const;
    // The mode the Upgrade button runs in.
    static constexpr int RunMode = 2;
    // The files the run's transfers will send, checked as they will be read: false, with a
    // status or a box, when one is missing or cannot go out whole.
    bool CheckRunFiles();

    // ---- settings
    void GetSetCMD();
    void GetSetCMDP();
    // Write direction: completes CmdBuf from the settings to write; false when the write
    // was abandoned (the TA did not confirm the first command, or a value does not fit).
    bool CompleteSetCommand();
    void EndSettingsWrite();

    // A step of the job raised an error: the job ends, its port is closed.
    void jobFailed();

    // ---- the console: what the TA said, as the console shows it and the searches read it
    const platform::ConsoleText& Console() const { return Memo1; }
    void consoleAdd(const QString& text);
    void consoleClear();
    // Called on every job and step transition, after the observer (for a dialogue log).
    std::function<void(Job, const char* step, int index)> trace;

    SessionTimer Timer1;
    SessionTimer Timer2;
    SessionTimer Timer3;
    platform::CommPort Comm1;

private:
    // The job in progress changes; a job that a user starts takes the timers over.
    void beginJob(Job job);
    void setJob(Job job, const char* step, int index);
    void step(const char* name, int index);
    void stopTimers();
    // Opens COM<com> for the job. A port still open on that COM stays in use; one open
    // on another COM is closed first. PortOpened follows the port.
    bool openPort(int com);
    void closePort();
    void deliver(const char* buffer, int length);
    // True, with the job ended, when the line was found lost (for steps that write while
    // they hold the thread, before the loss is told).
    bool lineLostNow();
    // The first command of a run or write: false (Timer1 re-armed) while a reply to the
    // previous job's last command may still come; then the input is dropped.
    bool settleFirstCommand();

    // Status, console and gauge: the state the session keeps and the observer shows.
    void ShowStatus(const QString& text);
    void MessageDlg(const QString& text, platform::BoxKind kind);
    void setGaugeMax(int value);
    void setGaugeProgress(int value);
    // False when the line was lost and the transfer stopped before its end.
    bool TransferLines(const QString& FileName, int Mode, const std::function<void(const QByteArray&)>& sendLine);
    void abandonWrite(const QString& text);
    void prepareRun();
    void endRun(const char* how);
    void handTimer1Back();

    platform::Platform& platform_;
    SessionObserver& observer_;
    platform::ConsoleText Memo1;
    ReceiveHandler OnReceiveData = &TaSession::Comm1ReceiveData;
    Job job_ = Job::Idle;
    int openCom_ = 0;  // the COM number Comm1 is open on, 0 when closed
    int lastScanPort_ = 8;
    std::atomic<bool> stopRequested_{false};
    QString lostLineReason_;
    platform::CommPort::TapFn dialogueTap_;
    // In-flight replies of the job before: nothing received before a job's first command
    // can answer it, and its first command waits for the previous job's late replies.
    bool beforeFirstWrite_ = false;
    bool firstCommand_ = false;
    qint64 lastSentMs_ = 0;
    int lastSentCom_ = 0;
    std::array<QStringList, 6> scripts_;
};
