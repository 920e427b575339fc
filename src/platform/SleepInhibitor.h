#pragma once
// Keeping the machine awake while a firmware upgrade runs. A suspend in mid-flash can
// leave the TA without firmware, so the process takes one sleep inhibitor while any of its
// sessions runs an upgrade (the window has one session, isdn-ta-cli one per port).
//
// On Linux the inhibitor is logind's: Inhibit("sleep:idle", <program>, <why>, "block")
// over the system D-Bus returns a file descriptor, and the lock lasts while it is open.
// Where the build has no Qt DBus, or the system no logind, nothing is taken and nothing
// is said. On Windows it is the execution state "system required", held for the process
// by a thread of its own until given back.

#include <QString>

#include <memory>

namespace platform {

class SleepInhibitor {
public:
    virtual ~SleepInhibitor() = default;
    // Asks the system; false when nothing was taken.
    virtual bool take(const QString& who, const QString& why) = 0;
    // Gives back what take() took.
    virtual void release() = 0;
};

// The system's inhibitor (see above); one that takes nothing where there is none.
std::unique_ptr<SleepInhibitor> makeSystemSleepInhibitor();

// One request to keep the machine awake. The process's inhibitor is taken when the first
// request goes on and given back when the last goes off; a request goes off when it is
// destroyed. Any thread may set its own request.
class AwakeRequest {
public:
    AwakeRequest() = default;
    ~AwakeRequest();
    AwakeRequest(const AwakeRequest&) = delete;
    AwakeRequest& operator=(const AwakeRequest&) = delete;

    void set(bool on);
    bool isOn() const { return on_; }

    // The inhibitor requests take from now on (tests put a fake here); null restores the
    // system's. One already taken is still given back to the one that took it.
    static void useInhibitor(std::shared_ptr<SleepInhibitor> inhibitor);
    // Whether the process holds an inhibitor now.
    static bool held();

private:
    bool on_ = false;
};

}  // namespace platform
