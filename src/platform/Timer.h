#pragma once
// A form timer: interval, enabled, and a tick handler that the window re-points from
// phase to phase. A different interval on an enabled timer restarts its count; the same
// interval, or enabling an enabled timer, changes nothing; it fires until disabled; an
// interval set while disabled applies from the next start.

#include "platform/Host.h"

namespace platform {

class Timer {
public:
    Timer(Host& host, int intervalMs, bool enabled);
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    virtual ~Timer() = default;

    int interval() const { return interval_; }
    bool enabled() const { return enabled_; }
    void setInterval(int ms);
    void setEnabled(bool on);

protected:
    // Called on every tick, through the dispatch point.
    virtual void tick() = 0;

private:
    Host& host_;
    std::unique_ptr<TimerBackend> backend_;
    int interval_;
    bool enabled_ = false;
};

}  // namespace platform
