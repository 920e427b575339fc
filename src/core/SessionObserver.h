#pragma once
// What a session reports while it works: the window shows it in its controls, the
// headless program prints it. Every call comes on the session's own thread.
//   SessionObserver  the dialogue's events, for every front end
//   SessionView      the window's echoes of its controls, empty unless a window shows them

#include "core/Job.h"
#include "core/Settings.h"
#include "i18n/Message.h"
#include "platform/Host.h"

#include <QString>
#include <QStringList>

#include <vector>

// The moments the status line tells of. The session knows no language: a front end words
// each moment in the language it shows at the time (its status slot of the same name,
// MsgDetectCom ..., with the values put after it).
enum class StatusMoment {
    DetectCom,       // a scan probes COM<port>
    SelectPortFile,  // the scan found nothing: the user chooses a port and the files
    Startup,         // the program's own scan begins
    UpgradeError,
    UpgradeDone,
    InitialWait,     // an INIT transfer begins
    UpgradeWait,     // a firmware transfer begins
    Loading,         // a transfer has written line lines of total
    InitialOver,     // an INIT transfer has ended
    UpgradeOver,     // a firmware transfer has ended
    FileNotFound,
    Erasing,         // the TA erases its flash
};

struct StatusEvent {
    StatusMoment moment = StatusMoment::Startup;
    int port = 0;   // DetectCom
    int line = 0;   // Loading
    int total = 0;  // Loading

    bool operator==(const StatusEvent&) const = default;
};

// The boxes that tell of the TA itself, worded as their status slots (MsgDetectError,
// MsgModemError).
enum class BoxMessage {
    DetectError,  // no TA answered
    ModemError,   // the TA did not take what it was sent
};

struct SessionBox {
    platform::BoxKind kind = platform::BoxKind::Error;
    BoxMessage message = BoxMessage::ModemError;
    // The commands the TA did not take, as sent ("AT&W0&W1"), a line each under the
    // message: they are the TA's words, in no language.
    QStringList commands;

    bool operator==(const SessionBox&) const = default;
};

// The script lists the session steps through.
enum class ScriptId { Upgrade0, Upgrade1, Upgrade2, Upgrade3, ReadBackQueries, SetCommands };

// The two version rows: the TA's version before the upgrade and after it.
enum class VersionRow { Old, New };

// What every front end hears of a session: its status moments, its boxes, its steps and
// the one result of each job. isdn-ta-cli needs nothing more.
class SessionObserver {
public:
    virtual ~SessionObserver() = default;

    // A moment for the status line.
    virtual void statusShown(const StatusEvent& event) = 0;
    // A message box with one OK button; returns once it is answered (timers go on).
    virtual void boxShown(const SessionBox& box) = 0;
    // A message box of the program's own texts (not one of the status slots), one line
    // each; returns once it is answered.
    virtual void programBox(platform::BoxKind kind, const std::vector<i18n::Message>& lines) = 0;
    // A message box: a settings value cannot go out whole and unchanged, so the write
    // sends nothing (more). The front end names the setting as it names it to its user;
    // returns once it is answered.
    virtual void valueRefusedBox(const settings::Refusal& refusal) = 0;
    // A firmware transfer's progress: line lines of total are written.
    virtual void transferProgress(int /*line*/, int /*total*/) {}
    // A transition of the job or of its step (for logs and tests); index is the step's
    // script line or port.
    virtual void jobStep(Job /*job*/, Step /*step*/, int /*index*/) {}
    // The job has ended (after its last box): how, and what it found.
    virtual void jobEnded(const JobResult& /*result*/) {}
};

// What a window shows of a session besides: the echoes of its controls (the version rows,
// the port box, the gauge, the console, the hidden script lists, the settings page). A
// front end without those controls leaves them out.
class SessionView {
public:
    virtual ~SessionView() = default;

    virtual void versionShown(VersionRow /*row*/, const QString& /*text*/) {}
    // A detection found the TA on COM<com>.
    virtual void portShown(int /*com*/) {}
    // The gauge: its maximum (0 and up; the session refuses less) and its position.
    virtual void gaugeRange(int /*maxValue*/) {}
    virtual void gaugeProgress(int /*value*/) {}
    // The console: a delivery shown as a new line, or the console emptied.
    virtual void consoleAdded(const QString& /*text*/) {}
    virtual void consoleCleared() {}
    // Everything shown so far must be on the screen now (the session is about to hold its
    // thread); progressOnly: only the status line and the gauge changed.
    virtual void repaintNow(bool /*progressOnly*/) {}
    // The line of a script list that is being sent.
    virtual void scriptLineSelected(ScriptId /*list*/, int /*index*/) {}
    // The read-back's result: the page takes the fields it holds.
    virtual void settingsRead(const settings::ReadBack& /*values*/) {}
    // The notice that a write is under way can go.
    virtual void writeNoticeDone() {}
};
