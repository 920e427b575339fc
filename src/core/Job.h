#pragma once
// The jobs of a session, their steps, and the one result each job ends with.
//
//   a call (Scan, ProbePort, Upgrade, WriteSettings)  -> job() runs, step() advances
//     -> one JobResult: outcome, the step it ended at, a typed reason and its data
//
// Front ends decide from these types alone: nobody reads a status text, the console or a
// script line number to learn what happened.

#include "core/Settings.h"
#include "serial/SerialError.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// The job in progress. One job owns the port and the timers at a time.
enum class Job { Idle, Scan, ReadBack, UpgradeRun, SettingsWrite };
const char* jobName(Job job);

// The steps of every job, in the order each job takes them. The last group are the ends a
// job can come to; the session stays at its end step until the next job starts.
enum class Step {
    None,
    Start,         // a job has taken over the port and the timers
    // scan
    Open,          // Timer1Timer: the next port opened and probed
    ProbeWait,     // Timer3Timer: the first part of the wait
    Evaluate,      // Timer2Timer: the answer read from the console
    Found,         // the TA answered: the read-back follows on the open port
    // read-back and write (the sequencer)
    Settle,        // the first command waits for late replies to the job before
    Command,       // GetSetCMD: one line of the query or set list sent
    Parse,         // GetSetCMDP: the read-back's answers read
    StoreSent,     // the write's store command is out; its answer is awaited
    StoreCheck,    // CheckStoreAnswer: the store's answer read (pending only, not traced)
    HandBack,      // a write that ended early: the tick that empties the console and
                   // closes its port (pending on the idle session, not traced)
    // upgrade run
    Send,          // SendCMD: one script line sent (or its file transferred)
    CheckReply,    // CheckResponse
    StepEnd,       // Timer2C
    // ends
    ScanOver,      // a scan (and the read-back of a TA found) is over
    Done,          // an upgrade whose last line was answered
    WriteClosed,   // a write whose store the TA confirmed
    NoAnswer,      // a command that the TA did not answer as awaited
    GateClosed,    // the TA did not announce its upgrade procedure after ATUPG
    Abandoned,     // a write ended before its list was done
    ParseFailed,   // a read-back value that does not convert
    LineLost,      // the port's line went
    Failed,        // a step raised an error
    Refused,       // the job did not start: nothing was sent
    Stopped,       // stopped on request (Cancel, the program ending)
    Closed,        // the owner closed the session mid-job
};
const char* stepName(Step step);

enum class Outcome {
    Succeeded,
    Failed,
    Cancelled,
    Refused,  // before anything was sent
};
const char* outcomeName(Outcome outcome);

enum class Reason {
    None,
    NoTaFound,        // no port gave an answer with "ISDN"
    PortNotOpened,    // detail: why the port did not open
    PortBusy,         // another job holds the port, or an upgrade runs
    NoAnswer,         // command: the TA did not answer it as awaited; answer: what it said
    ErrorAnswer,      // command: the TA answered it with "ERROR"; answer: its words
    SettingsRefused,  // refusedCommands: set commands the TA answered with "ERROR"
    UpgradeNotAnnounced,  // after ATUPG; answer: what the TA said instead
    LineLost,         // detail: the cause (empty when the system gave none)
    FileMissing,      // detail: the file's name
    FileRefused,      // why: the file's problem, with its line
    ValueRefused,     // field: the value that cannot be sent whole; detail: why
    ReplyUnreadable,  // why (or detail): the read-back value that did not convert
    TransferFailed,   // why (or detail): why the transfer stopped
    StopRequested,    // the owner asked the job to stop
    TakenOver,        // a job the user started took the port over
    StepError,        // why (or detail): the error a step raised
};
const char* reasonName(Reason reason);

// Where a TA stands in its upgrade procedure; what stopping now leaves it with.
enum class UpgradePhase {
    None,         // not inside its procedure: it keeps its firmware
    Announced,    // it waits inside its procedure, nothing erased: "N" leaves it as it was
    Erasing,      // the erase is confirmed and the file not yet whole: stopping leaves it
                  // without firmware
    Transferred,  // the new firmware is in: "N" restarts it with that
    Restarting,   // told to restart; the new version is not yet read
};
const char* upgradePhaseName(UpgradePhase phase);

struct JobResult {
    Job job = Job::Idle;
    Outcome outcome = Outcome::Failed;
    Step step = Step::None;  // the step it ended at
    Reason reason = Reason::None;

    // The command concerned (NoAnswer, ErrorAnswer, UpgradeNotAnnounced) and what the TA
    // answered to it, as it came (CR and LF kept).
    QByteArray command;
    QByteArray answer;
    // Outside words: the cause of a line lost or of a port's open failure as the system gives
    // it, a file's name, a value the TA sent.
    QString detail;
    // PortNotOpened: the port's own account, with the system's word for the failure.
    std::optional<platform::SerialError> portError;
    // The program's own account (a file's problem, a step's or a read-back's error) as a
    // typed message: the front end words it in its language. Empty when detail says it all.
    std::optional<i18n::Message> why;
    // The value refused (ValueRefused): its field's name, and why, as a type.
    QString field;
    std::optional<settings::Refusal> refusal;

    // ---- what the job found or did
    int port = 0;                  // the COM slot it worked on
    QString version;               // scan: the TA's answer line; upgrade: the new version
    QString model;                 // the TA's answer to ATI5 (read-back)
    bool insideUpgrade = false;    // the scan found the TA waiting inside its procedure
    std::optional<settings::ReadBack> settings;   // read-back
    std::optional<settings::SettingsRecord> written;  // write: the record sent
    std::vector<QByteArray> refusedCommands;      // write: answered with "ERROR"
    int linesSent = 0;             // upgrade: firmware lines written
    int linesTotal = 0;
    UpgradePhase phase = UpgradePhase::None;  // upgrade: where the TA was left
    bool toldNo = false;  // a stop: the port took the "N" that lets the TA out of its procedure

    bool succeeded() const { return outcome == Outcome::Succeeded; }
};
