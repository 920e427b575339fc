#pragma once
// The TA session: the whole dialogue with one TA, without a widget. It owns the serial
// port Comm1, the three timers, the shared state of the steps, the console's line model
// and the scripts, and reports to an observer. The operations keep the dialogue's own
// names; each job's file holds that job's tick, its lost line and its advance:
//   Session.cpp    jobs and results; timerTick and Comm1LineLost hand over to the job
//   Receive.cpp    receive handlers, reply matcher, WaitString
//   Detection.cpp  the port scan (Label1Click, Timer1Timer, Timer3Timer, Timer2Timer)
//   ReadBack.cpp   the read-back of a TA found: its queries (GetSetCMD), the parse
//                  (GetSetCMDP) and its end (EndReadBack)
//   Write.cpp      the settings write (Button2Click, SendSetCMD, CompleteSetCommand,
//                  EndSettingsWrite, CheckStoreAnswer, HandBack)
//   Sequencer.cpp  what the read-back and the write share: one command of the settings
//                  table's rows per tick
//   Runner.cpp     the upgrade run (UPGRADEClick, SendCMD, CheckResponse, Timer2C, Cancel),
//                  one ScriptRow per step
//   Transfer.cpp   the file transfers (SendFile, Send2File)
//
// The machine: every timer has one fixed handler (timerTick), which stops the timer and
// hands the tick to the job under way; the job runs the step it has pending (next_). Per
// job one advance function is the only code that arms Timer1..3 for it (besides
// stopTimers, and the matcher's shortening of Timer1 once an awaited reply is whole). A
// box is a job's last act (finish): the window's box is modal and its timers tick while
// it is open, so the job has ended before the box opens.
//
// Its face is small: calls that start a job on a COM number, job() and step(), and one
// JobResult per job to the observer (core/Job.h); the state, the port and the timers are
// private. One job owns the port and the timers at a time. A job that starts stops every
// timer of the one before (which ends with a result of its own), so pending ticks of a job
// never act for another; the port a job opens is tracked and closed when the
// job ends, but for a run that failed at a step: its port stays open for the debug console
// until the next job takes it over or Close lets it go.

#include "core/SessionObserver.h"
#include "core/ScriptRow.h"
#include "core/SessionState.h"
#include "core/UpgradeType.h"
#include "platform/ConsoleText.h"
#include "platform/Timer.h"
#include "serial/CommPort.h"

#include <QByteArray>
#include <QStringList>

#include <array>
#include <atomic>
#include <functional>
#include <optional>

class TaSession;

// What a transfer sends: the firmware (the upgrade file) or the INIT file. Its status
// moments follow from it.
enum class TransferKind { Firmware, Init };

// The session's three timers. Each has one fixed handler: its tick asks the session to go
// on with the job under way (TaSession::timerTick), which runs that job's pending step.
enum class TimerId { Timer1, Timer2, Timer3 };

class SessionTimer : public platform::Timer {
public:
    SessionTimer(platform::Host& host, TaSession& session, int intervalMs, TimerId id)
        : platform::Timer(host, intervalMs, false), session_(session), id_(id) {}

protected:
    void tick() override;

private:
    TaSession& session_;
    TimerId id_;
};

class TaSession : private SessionState {
public:
    using ReceiveHandler = void (TaSession::*)(const char* Buffer, int BufferLength);
    // The settings a write sends, asked at each step: the window's page as it stands then
    // (a value changed during the write goes out if its command has not yet), or a record.
    using SettingsSource = std::function<settings::SettingsRecord()>;

    // view: the window's echoes; none for a front end without those controls.
    TaSession(platform::Host& host, SessionObserver& observer, SessionView* view = nullptr);
    ~TaSession();
    TaSession(const TaSession&) = delete;
    TaSession& operator=(const TaSession&) = delete;

    // ---- what runs
    Job job() const { return job_; }
    Step step() const { return step_; }
    // Where the TA stands in its upgrade procedure, as far as this session knows.
    UpgradePhase upgradePhase() const;
    // False while stopping would leave the TA without firmware: its flash is erased and
    // the new file is not yet whole.
    bool stopIsSafe() const { return upgradePhase() != UpgradePhase::Erasing; }

    // ---- before a job: what the session works with
    // The upgrade type the session's scans probe in (the command line's TYPE=). A scan the
    // user starts, and every run, go back to RunType.
    void setUpgradeType(UpgradeType type);
    UpgradeType upgradeType() const { return upgradeType_; }
    // The files a run's transfers send, read when their step comes.
    void setUpgradeFile(const QString& name) { UpgradeFileName = name; }
    void setInitFile(const QString& name) { InitFileName = name; }
    // A tap on the port's bytes (a dialogue log).
    void setDialogueTap(platform::CommPort::TapFn fn) { dialogueTap_ = std::move(fn); }

    // ---- the jobs a user (window or command line) starts
    // The scan that the program starts with: Timer1 ticks from COM1 on.
    void StartScan();
    // The program's own scan probes no port (AUTOOFF): its first tick ends it.
    void SkipStartScan() { ScanPort = LastComPort; }
    // A COM PORT click: every port from COM1, then the read-back of the TA found.
    void Scan();
    // The scan of one port, COM<com>, and the read-back of a TA found there. It probes as
    // the window's first scan does in that upgrade type.
    void ProbePort(int com, UpgradeType type = RunType);
    // An upgrade run on COM<com> with the files set: the run type's script. Refused
    // (nothing sent) while a run or a write holds the port, or when a file is missing or
    // cannot go out whole.
    void Upgrade(int com);
    // The COM number of a run, asked once its files have passed their checks: the window
    // reads its port box then, so a missing file is told before a box without a number.
    using PortChoice = std::function<int()>;
    void Upgrade(const PortChoice& com);
    // The same run over these script lines ("COMMAND;count;REPLY;" each), with the same
    // checks of the files its SEND lines name.
    void RunScript(int com, const QStringList& lines);
    // A settings write on COM<com>: false when it does not start (a result tells why).
    bool WriteSettings(int com, SettingsSource source);
    // The program ends: a TA found waiting inside its upgrade procedure is told "no", and
    // the job under way ends with its port closed.
    void Cancel();
    // Brings the job under way to an end that leaves the TA usable: a TA inside its
    // upgrade procedure (announced, or its firmware just sent) is told "N" as Cancel tells
    // it. Call it only while stopIsSafe(). The job ends Cancelled; its result says whether
    // the port took the "N" (toldNo).
    void Stop();
    // The owner goes: the job ends, nothing is pending, the port is closed (a port kept
    // after a failed run too).
    void Close();
    // A key typed into the debug console: its byte to the TA at once, on the port the
    // session holds (after a failed run, the run's).
    void Memo1KeyPress(char key);
    // Asks a file transfer to stop before its next line, from any thread (the window never
    // does; a program that is told to end at once does). The transfer then fails: its job
    // ends and the port is closed. Holds for every later transfer of the session.
    void RequestStop() { stopRequested_.store(true, std::memory_order_relaxed); }

    // Why the line was lost last; empty before any loss.
    const QString& LostLineReason() const { return lostLineReason_; }
    // What the TA said, as the console shows it and the searches read it.
    const platform::ConsoleText& Console() const { return Memo1; }
    // The port number of a port box text: only the digit after "COM" counts.
    static int GetPort(const QString& comPortText);
    // The type the Upgrade button runs in.
    static constexpr UpgradeType RunType = RunUpgradeType;

private:
    friend class SessionTimer;

    static constexpr int LastComPort = 8;

    // ---- the dialogue's times that more than one job keeps
    static constexpr int ScanTickMs = 100;      // Timer1: from one port to the next, and the
                                                // scan's tick that ends a read-back or a write
    static constexpr int ProbeWaitMs = 1000;    // Timer3: first part of a probe's wait
    static constexpr int EvaluateWaitMs = 800;  // Timer2: second part; then the console is read
    static constexpr int SettingsStepMs = 1000; // a settings command whose reply does not come
    static constexpr int DrainPollMs = 1;       // a hold between two looks at the port's queues

    // ---- the machine: each job keeps the step its next tick runs (next_), and its file
    // holds the job's tick, its lost line and its advance. The advance is the only code
    // that arms Timer1..3 for the job; it names the step that comes next.
    // A timer's tick: the timer stops (its tick is taken) and the job under way goes on.
    void timerTick(TimerId timer);
    //   the scan (Detection.cpp): Open on Timer1, ProbeWait on Timer3, Evaluate on Timer2
    void scanTick(TimerId timer);
    void scanLineLost();
    void advanceScan(Step next);
    //   the read-back (ReadBack.cpp): Command per query on Timer1, then ScanOver
    void readBackTick();
    void readBackLineLost(const JobResult& lost);
    void advanceReadBack(Step next, int intervalMs);
    //   the write (Write.cpp): Command per set command on Timer1, then StoreCheck; a write
    //   that ended early leaves HandBack pending on the idle session
    void writeTick();
    void writeLineLost(const JobResult& lost);
    // intervalMs: the wait before the tick; none: Timer1's interval as it stands.
    void advanceWrite(Step next, std::optional<int> intervalMs = std::nullopt);
    //   the run (Runner.cpp): Send on Timer1; CheckReply on Timer3 and StepEnd on Timer2
    void runTick(TimerId timer);
    void runLineLost(const JobResult& lost);
    // waitMs: Send's wait; earlyEnd: the reply check saw the TA finish.
    void advanceRun(Step next, int waitMs = 0, bool earlyEnd = false);

    // ---- the line
    // The port's line is gone (hung up, device removed): the job under way ends at once
    // (a scan goes on with the next port), nothing more is sent and the port is closed.
    void Comm1LineLost(const QString& reason);

    // ---- receive side
    void Comm1ReceiveData(const char* Buffer, int BufferLength);
    void Comm1ReceiveClear(const char* Buffer, int BufferLength);
    void WaitString(const char* text);
    void ClearBuffer();
    // What the session does when the matcher reports the awaited text whole.
    void replyTaken(bool complete);
    void setReceiveHandler(ReceiveHandler handler) { OnReceiveData = handler; }

    // ---- detection
    void Label1Click();
    void Timer1Timer();
    void Timer3Timer();
    void Timer2Timer();
    // The scan is over: its result, and the box of a scan that found no TA.
    void endScan();
    // The console search; leaves the line looked at last in lastLine_ and over the front
    // of the receive block.
    int SearchVer(int StartLine, const char* Name);
    void ClearID();
    void ClearAllID();

    // ---- the settings sequencer: one line of a settings list per tick
    // The row's command to the TA with its CR, "OK" awaited; false when the line was lost
    // meanwhile (the job has ended). row: null for the store command.
    bool sendSettingsCommand(const settings::Setting* row, const QByteArray& command);

    // ---- read-back
    // The scan found the TA on port: the job becomes the read-back of its settings.
    void beginReadBack(int port);
    void GetSetCMD();
    void GetSetCMDP();
    // The read-back's end on the scan's tick: its port closed, the scan over.
    void EndReadBack();

    // ---- settings write
    bool Button2Click(int port);
    void SendSetCMD();
    // Write direction: the row's set command completed from the settings to write; none
    // when the write was abandoned (the TA did not confirm the first command, or a value
    // does not fit). row: null for the store command.
    std::optional<QByteArray> CompleteSetCommand(const settings::Setting* row);
    void EndSettingsWrite();
    void CheckStoreAnswer();
    // Ends a write before its list is done; showBox shows why, once it has ended.
    void abandonWrite(const std::function<void()>& showBox, JobResult result);
    // The tick a write that ended early handed Timer1 back to: the console emptied, the
    // port closed.
    void HandBack();

    // ---- upgrade run
    void UPGRADEClick(const PortChoice& choosePort, const QStringList& script);
    void SendCMD();
    void CheckResponse();
    bool SearchString(const char* text);
    void Timer2C();
    void SendFile(const QString& FileName, TransferKind Mode);
    void Send2File(const QString& FileName, TransferKind Mode);
    // The files the run's transfers will send, checked as they will be read: a refusal
    // when one is missing or cannot go out whole.
    std::optional<JobResult> CheckRunFiles(const QStringList& script);
    void CancelClick();
    // "N" and CR to a TA waiting inside its upgrade procedure, between two waits; true
    // when the port took them.
    bool TellNo();
    void prepareRun();
    void endRun(JobResult result, const std::function<void()>& lastBox = {});

    // ---- jobs and steps: the one place that advances them
    // The job in progress changes; a job that a user starts takes the timers over.
    void beginJob(Job job);
    void enter(Step step, int index);
    // The job ends with its result; the session is idle afterwards. A box the job ends
    // with is its last act: it opens once the session rests at the end step, so whatever
    // ticks while the user reads it finds no job to step on; the observer hears the result
    // once it is answered.
    void finish(JobResult result, Step end, int index, const std::function<void()>& lastBox = {});
    // A result of the job under way with what it has gathered so far.
    JobResult resultOf(Outcome outcome, Reason reason) const;
    // A call refused before anything was sent; the job under way goes on.
    static JobResult refusal(Job job, Reason reason, const QString& detail = {});
    void refuse(Job job, Reason reason, const QString& detail = {});
    // A step of the job raised an error: the job ends, its port is closed.
    // why: the program's own account (a TextError's message); error: any other error's text.
    void jobFailed(std::optional<i18n::Message> why, const QString& error);
    // The job under way ends now with its port closed and nothing pending.
    void endJobNow(JobResult result, Step end, int index);

    void stopTimers();
    // Opens COM<com> for the job. A port still open on that COM stays in use; one open
    // on another COM is closed first. PortOpened follows the port.
    bool openPort(int com);
    void closePort();
    void deliver(const char* buffer, int length);
    // True, with the job ended, when the line was found lost (for steps that write while
    // they hold the thread, before the loss is told).
    bool lineLostNow();
    // The first command of a run or write: how long it must still wait while a reply to
    // the previous job's last command may still come (0: it goes now, the input dropped).
    int settleFirstCommand();
    // The command just written: what the TA answers to it is gathered from here on.
    void commandSent(const QByteArray& command);

    // ---- the console
    void consoleAdd(const QString& text);
    void consoleClear();

    // Status, console and gauge: the state the session keeps and the observer shows.
    void ShowStatus(StatusMoment moment);
    void ShowStatus(const StatusEvent& event);
    // A box of the TA's own failure; commands: what it did not take, a line each.
    void MessageDlg(BoxMessage message, platform::BoxKind kind, const QStringList& commands = {});
    // A box of the program's own texts, one line each: the observer words them.
    void ProgramBox(std::vector<i18n::Message> lines, platform::BoxKind kind);
    void setGaugeMax(int value);
    void setGaugeProgress(int value);
    // False when the line was lost and the transfer stopped before its end.
    bool TransferLines(const QString& FileName, TransferKind Mode,
                       const std::function<void(const QByteArray&)>& sendLine);
    bool waitUntilEmpty(const std::function<qint64()>& count);
    [[noreturn]] void transferStalled(const QString& FileName) const;
    [[noreturn]] void transferStopped(const QString& FileName) const;

    SessionTimer Timer1;
    SessionTimer Timer2;
    SessionTimer Timer3;
    platform::CommPort Comm1;

    platform::Host& host_;
    SessionObserver& observer_;
    SessionView& view_;
    platform::ConsoleText Memo1;
    ReceiveHandler OnReceiveData = &TaSession::Comm1ReceiveData;
    Job job_ = Job::Idle;
    Step step_ = Step::None;  // the step the job is at (traced)
    Step next_ = Step::None;  // the step its next tick runs
    int openCom_ = 0;  // the COM number Comm1 is open on, 0 when closed
    int lastScanPort_ = LastComPort;
    // A scan of one port (ProbePort) whose port did not open, or whose line went during the
    // probe, ends with that reason, not with "no TA found"; a scan over all ports goes on
    // as ever.
    bool onePortScan_ = false;
    bool scanLineLost_ = false;
    QString scanOpenFailure_;  // why the one port did not open (a refused network option)
    std::atomic<bool> stopRequested_{false};
    QString lostLineReason_;
    platform::CommPort::TapFn dialogueTap_;
    // In-flight replies of the job before: nothing received before a job's first command
    // can answer it, and its first command waits for the previous job's late replies.
    bool beforeFirstWrite_ = false;
    bool firstCommand_ = false;
    qint64 lastSentMs_ = 0;
    int lastSentCom_ = 0;
    // The upgrade scripts, by their ScriptId (Upgrade0..Upgrade3). The settings lists are
    // the settings table's rows: the session walks those.
    std::array<QStringList, 4> upgradeScripts_;
    // The console line SearchVer looked at last, cut to TextCut: the version the scan and
    // the end of a run read.
    QByteArray lastLine_;
    // The upgrade type scans probe in.
    UpgradeType upgradeType_ = RunType;
    // The run's script and the row of its current step (its command stays for the next
    // step as the command block kept it).
    QStringList runScript_;
    script::ScriptRow row_;
    // The settings a write sends, asked at each of its steps.
    SettingsSource writeSource_;
    int lastFoundPort_ = 0;  // where a scan last found the TA, kept across jobs

    // What the job under way has gathered for its result: reset as it begins, handed
    // over (with how it ended) by finish.
    JobResult result_;
};
