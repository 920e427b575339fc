/*
 * Passes real changes of interval and enabled state to a host-made backend timer, whose firings
 * reach tick() through the host's dispatch.
 */
#include "platform/Timer.h"

namespace platform {

Timer::Timer(Host& host, int intervalMs, bool enabled)
    : host_(host),
      backend_(host.createTimer([this] { host_.dispatch([this] { tick(); }); })),
      interval_(intervalMs) {
    // enabled_ is still false here, so only true reaches the backend.
    setEnabled(enabled);
}

void Timer::setInterval(int ms) {
    if (ms == interval_) return;
    interval_ = ms;
    if (enabled_) backend_->start(interval_);
}

void Timer::setEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    if (on)
        backend_->start(interval_);
    else
        backend_->stop();
}

}  // namespace platform
