#pragma once
// One port's job on a thread of its own: the thread runs an event loop with its own
// QtCorePlatform and TaSession, which follow the dialogue exactly as the window's session
// does. The main thread reads the job's progress and, at the end, its report; both are
// guarded by a mutex.
//
//   detect   ProbePort                         (the scan over one port; read-back of a TA found)
//   read     ProbePort                         -> the settings of its result
//   write    ProbePort -> checks -> WriteSettings (the record: read values, changed)
//            -> ProbePort again: the settings read back must be those sent (unless
//               --no-verify)
//   upgrade  ProbePort -> guards -> Upgrade    -> success: the TA confirmed the last
//                                                 line and the new version was read
//            (guards: a TA that has the file's version is skipped unless --force;
//             --type N probes as the window's first scan does with TYPE=N; with
//             --keep-settings the settings read must be ones a write can send back)
//            after the success: ProbePort (the settings after the restart, read only)
//            -> compared with those read before; without --keep-settings done (a
//               difference, or a read that failed, is a warning; the upgrade succeeded)
//            --keep-settings: the same as before: done | WriteSettings (the record of
//            those read before) -> ProbePort: the settings read back must be those sent
//   --dry-run: write and upgrade end after their checks; nothing but the probe is sent.
// Each step goes on from the session's typed result of the one before. The window's
// status texts and message boxes go to the dialogue log only; the terminal hears the
// job's own words.
//
// Stopping (SIGINT/SIGTERM; on Windows Ctrl-C, Ctrl-Break, the console closed), level 1,
// acted on between steps on the job's thread: the session says whether stopping is safe
// now (not while the TA's flash is erased and the new firmware not yet whole: then the
// transfer is finished first) and stops so that the TA is left usable ("N" to a TA
// waiting inside its upgrade procedure).
// Level 2 ends a transfer before its next line and closes at once.
// A job that ended before the stop was acted on is taken as it ended where the TA
// confirmed it: an upgrade with its new version read is told so; without --keep-settings
// a stop during the read after it leaves the settings not compared and the upgrade
// succeeded.

#include "cli/Args.h"
#include "cli/Ports.h"
#include "cli/Report.h"
#include "cli/SettingNames.h"

#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class TaSession;

namespace cli {

class DialogueLog;

struct JobSpec {
    Command command = Command::Detect;
    PortTarget target;
    bool searchSlot = false;  // detect over all slots: no TA there is no failure
    QString firmwareFile;
    int type = 0;  // upgrade: the window's TYPE=N (1..4), 0 when not given
    SettingChanges changes;
    bool verify = true;  // write: read back and compare
    bool dryRun = false;
    bool force = false;         // upgrade: even a TA that has the file's version
    QString fileVersion;        // upgrade: the version the firmware file names; empty: none
    QString expectVersion;      // upgrade: the version afterwards must contain it
    bool keepSettings = false;  // upgrade: the settings read before are written back if lost
    bool steps = false;         // tell every step of the session (-v)
    DialogueLog* log = nullptr;
};

// The words for a port in use by another program, and what to try: made here alone.
QString busyPortText(const QString& device);

class PortJob {
public:
    explicit PortJob(JobSpec order);
    ~PortJob();
    PortJob(const PortJob&) = delete;
    PortJob& operator=(const PortJob&) = delete;

    void start();
    // 1: bring the port to a safe end; 2: stop at once. Any thread.
    void requestStop(int level);
    bool finished() const { return finished_.load(); }
    // Waits for the thread; true when it has ended.
    bool wait(int ms);

    Progress progress() const;
    // Lines for the progress output, each once.
    struct Notice {
        enum class Kind {
            Activity,   // what the port does now (the transfer in 10% steps): plain output only
            Step,       // a step of the session: -v only
            Important,  // always
        };
        QString text;
        Kind kind = Kind::Activity;
    };
    std::vector<Notice> takeNotices();
    PortReport report() const;

    // ---- the job's thread reports here
    void setProgress(const Progress& progress);
    void notice(const QString& text, Notice::Kind kind);
    void setReport(const PortReport& report);
    void setSession(TaSession* session);
    int stopLevel() const { return stop_.load(); }

private:
    JobSpec spec_;
    std::unique_ptr<QThread> thread_;
    mutable std::mutex mutex_;
    Progress progress_;
    std::vector<Notice> notices_;
    PortReport report_;
    TaSession* session_ = nullptr;
    std::atomic<int> stop_{0};
    std::atomic<bool> finished_{false};
};

}  // namespace cli
