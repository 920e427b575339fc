#pragma once
// What becomes of the window's own timer ticks and serial deliveries while a hold lets the
// window paint and answer the desktop (QtPlatform::holdMs): they wait, in the order they
// fell due, and run once the thread is back in its event loop, one after the other, as if
// the hold had handled no event at all. A handler never runs inside another's hold.
//
// One gate serves the timers and ports of one thread (the window's); it is not
// thread-safe. Timers and ports pass through it unchanged while no hold runs and nothing
// waits, so a platform whose holds never let events in (QtCorePlatform) needs none. A port
// (ThreadedSerial::setGate) keeps what it receives meanwhile in its own bounded mailbox;
// only its next turn waits here.

#include "platform/Platform.h"

#include <QtGlobal>

#include <deque>
#include <functional>
#include <memory>

class QObject;

namespace platform {

class HoldGate {
public:
    // Create it on the thread whose timers and ports it serves, after the
    // QCoreApplication exists.
    HoldGate();
    ~HoldGate();
    HoldGate(const HoldGate&) = delete;
    HoldGate& operator=(const HoldGate&) = delete;

    // While one lives, the gate is closed: ours wait. Holds may nest.
    class Closed {
    public:
        explicit Closed(HoldGate& gate);
        ~Closed();
        Closed(const Closed&) = delete;
        Closed& operator=(const Closed&) = delete;

    private:
        HoldGate& gate_;
    };

    bool closed() const { return depth_ > 0; }
    // Whether something of ours must wait now: a hold runs, or earlier ones still wait
    // for their turn (a later one never overtakes them).
    bool mustWait() const { return depth_ > 0 || !waiting_.empty(); }
    // Queues run for after the hold, behind everything already waiting.
    void defer(std::function<void()> run);
    // How many wait now.
    size_t waiting() const { return waiting_.size(); }

    // A timer backend whose ticks wait while mustWait(): at most one tick per timer waits
    // (an overdue timer fires once, as it would after a busy wait); a stop or start drops
    // it; when it runs, the timer's count starts again from then. makeInner builds the
    // real backend around the callback it is given.
    using TimerFactory = std::function<std::unique_ptr<TimerBackend>(std::function<void()> onFire)>;
    static std::unique_ptr<TimerBackend> gatedTimer(const std::shared_ptr<HoldGate>& gate, std::function<void()> onFire,
                                                    const TimerFactory& makeInner);

private:
    void opened();
    void postDrain();
    void drain();

    int depth_ = 0;
    std::deque<std::function<void()>> waiting_;
    bool drainPosted_ = false;
    std::unique_ptr<QObject> poster_;  // the drain is posted to it; gone with the gate
};

}  // namespace platform
