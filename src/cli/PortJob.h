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
//   upgrade  ProbePort -> Upgrade              -> success: the TA confirmed the last
//                                                 line and the new version was read
// Each step goes on from the session's typed result of the one before.
//
// Stopping (SIGINT/SIGTERM), level 1, acted on between steps on the job's thread: the
// session says whether stopping is safe now (not while the TA's flash is erased and the
// new firmware not yet whole: then the transfer is finished first) and stops so that the
// TA is left usable ("N" to a TA waiting inside its upgrade procedure).
// Level 2 ends a transfer before its next line and closes at once.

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
    QString initFile;
    int type = 0;
    SettingChanges changes;
    bool verify = true;  // write: read back and compare
    DialogueLog* log = nullptr;
};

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
    // Lines for the progress output, each once: statuses (transfer progress in 10%
    // steps) for output that is not a terminal; messages, notices and the result
    // (important) for every output.
    struct Notice {
        QString text;
        bool important = false;
    };
    std::vector<Notice> takeNotices();
    PortReport report() const;

    // ---- the job's thread reports here
    void setProgress(const Progress& progress);
    void notice(const QString& text, bool important);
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
