#pragma once
// One port's job on a thread of its own: the thread runs an event loop with its own
// QtCorePlatform and TaSession, which follow the dialogue exactly as the window's session
// does. The main thread reads the job's progress and, at the end, its report; both are
// guarded by a mutex.
//
//   detect   ProbePort                      (the scan over one port; read-back of a TA found)
//   read     ProbePort                      -> the settings read
//   write    ProbePort -> checks -> Button2Click (the record: read values, changed)
//   upgrade  ProbePort -> UPGRADEClick      -> success: the status MsgUpgradeDone
//
// Stopping (SIGINT/SIGTERM), level 1, acted on between steps on the job's thread:
//   nothing of an upgrade sent yet, a probe, a read, a write  -> close
//   a TA waiting inside its upgrade procedure (ATUPG answered, or found there by the
//   probe), or waiting for its reset after the transfer     -> "N" as Cancel sends, close
//   the erase confirmed ("Y") up to the end of the transfer -> waits: the transfer is
//       finished first, then "N" (a cut transfer leaves the TA without firmware)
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
