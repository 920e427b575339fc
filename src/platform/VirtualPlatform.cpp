#include "platform/VirtualPlatform.h"

#include "platform/VirtualSerial.h"

#include <algorithm>

namespace platform {

namespace {

// A timer in virtual time: one pending tick at a time, as a window event.
class VirtualTimer : public TimerBackend {
public:
    VirtualTimer(VirtualPlatform& platform, std::function<void()> onFire)
        : platform_(platform), onFire_(std::move(onFire)) {}
    ~VirtualTimer() override { stop(); }

    void start(int intervalMs) override {
        stop();
        interval_ = intervalMs;
        scheduleFrom(platform_.nowMs());
    }

    void stop() override {
        platform_.cancel(pending_);
        pending_ = 0;
    }

private:
    // An interval of 0 never fires, as with the form library's timer.
    void scheduleFrom(qint64 fromMs) {
        if (interval_ > 0)
            pending_ = platform_.schedule(fromMs + interval_, VirtualPlatform::Kind::Window, [this] { fire(); });
    }

    void fire() {
        // The next tick is counted from this one (after a hold, from when it ran, so
        // missed ticks are not made up); it is set before the handler runs, so the
        // handler may stop or restart the timer.
        scheduleFrom(platform_.nowMs());
        onFire_();
    }

    VirtualPlatform& platform_;
    std::function<void()> onFire_;
    int interval_ = 0;
    quint64 pending_ = 0;
};

}  // namespace

VirtualPlatform::VirtualPlatform() = default;
VirtualPlatform::~VirtualPlatform() = default;

void VirtualPlatform::holdMs(int ms) {
    // The window's thread is held: only the line runs on (device replies, burst ends).
    const qint64 until = now_ + std::max(ms, 0);
    ++holdDepth_;
    while (runNextDue(until, true)) {
    }
    --holdDepth_;
    now_ = std::max(now_, until);
}

std::unique_ptr<TimerBackend> VirtualPlatform::createTimer(std::function<void()> onFire) {
    return std::make_unique<VirtualTimer>(*this, std::move(onFire));
}

std::unique_ptr<SerialBackend> VirtualPlatform::createSerial() { return std::make_unique<VirtualSerial>(*this); }

void VirtualPlatform::showMessage(BoxKind kind, const QString& text) {
    // Recorded as it opens: a box opened on top of it comes after it.
    const size_t index = boxes_.size();
    const qint64 written = writtenTotal();
    boxes_.push_back({kind, text, now_, now_, written, 0});
    // The box's own event loop: window events run as they fall due, as the real modal
    // box's loop runs timers and deliveries while the user reads it.
    advance(boxHoldMs_);
    boxes_[index].closedAtMs = now_;
    boxes_[index].writtenWhileOpen = writtenTotal() - written;
}

qint64 VirtualPlatform::writtenTotal() const {
    qint64 total = 0;
    for (const auto& [com, state] : ports_) total += state->writtenEver;
    return total;
}

std::optional<QString> VirtualPlatform::runOpenDialog(const OpenDialogSettings& settings) {
    dialogs_.push_back(settings);
    if (dialogAnswers_.empty()) return std::nullopt;
    const bool chosen = dialogAnswers_.front().has_value();
    const QString path = dialogAnswers_.front().value_or(QString());
    dialogAnswers_.pop_front();
    if (!chosen) return std::nullopt;
    return path;
}

void VirtualPlatform::repaintNow(const std::function<void()>& paint) {
    ++repaints_;
    if (paint) paint();
}

void VirtualPlatform::statusShown(const QString& text) { status_.append(text); }

// A handler that holds the window's thread can carry the clock past the end of the
// window; events due after the window's end then wait for the next advance (a timer whose
// handler holds longer than its interval would otherwise never let advance return).
void VirtualPlatform::advance(qint64 ms) {
    const qint64 until = now_ + std::max<qint64>(ms, 0);
    while (runNextDue(until, false)) {
    }
    now_ = std::max(now_, until);
}

bool VirtualPlatform::runUntil(const std::function<bool()>& condition, qint64 limitMs) {
    const qint64 until = now_ + std::max<qint64>(limitMs, 0);
    if (condition()) return true;
    while (runNextDue(until, false))
        if (condition()) return true;
    now_ = std::max(now_, until);
    return condition();
}

void VirtualPlatform::attach(int comNumber, std::shared_ptr<VirtualDevice> device) {
    port(comNumber).device = std::move(device);
}

void VirtualPlatform::detach(int comNumber) { port(comNumber).device.reset(); }

void VirtualPlatform::hangUp(int comNumber) {
    if (VirtualSerial* holder = port(comNumber).holder) holder->loseLine();
}

void VirtualPlatform::stopTaking(int comNumber, int roomBytes) {
    PortState& state = port(comNumber);
    state.farEndStopped = true;
    state.driverRoom = roomBytes;
    if (state.holder) state.holder->farEndStopped();
}

void VirtualPlatform::resumeTaking(int comNumber) {
    PortState& state = port(comNumber);
    state.farEndStopped = false;
    if (state.holder) state.holder->farEndResumed();
}

void VirtualPlatform::setUnopenable(int comNumber, bool unopenable) { port(comNumber).unopenable = unopenable; }

QByteArray VirtualPlatform::written(int comNumber) const {
    const auto it = ports_.find(comNumber);
    return it == ports_.end() ? QByteArray() : it->second->written;
}

void VirtualPlatform::clearWritten(int comNumber) { port(comNumber).written.clear(); }

int VirtualPlatform::openCount(int comNumber) const {
    const auto it = ports_.find(comNumber);
    return it == ports_.end() ? 0 : it->second->openCount;
}

bool VirtualPlatform::isPortOpen(int comNumber) const {
    const auto it = ports_.find(comNumber);
    return it != ports_.end() && it->second->holder != nullptr;
}

quint64 VirtualPlatform::schedule(qint64 atMs, Kind kind, std::function<void()> fn) {
    const quint64 id = nextSeq_++;
    const std::pair<qint64, quint64> key{atMs, id};
    queue_.emplace(key, Event{atMs, id, kind, std::move(fn)});
    byId_.emplace(id, key);
    return id;
}

void VirtualPlatform::cancel(quint64 id) {
    const auto it = byId_.find(id);
    if (it == byId_.end()) return;
    queue_.erase(it->second);
    byId_.erase(it);
}

VirtualPlatform::PortState& VirtualPlatform::port(int comNumber) {
    std::unique_ptr<PortState>& state = ports_[comNumber];
    if (!state) state = std::make_unique<PortState>();
    return *state;
}

bool VirtualPlatform::runNextDue(qint64 until, bool lineOnly) {
    // While the window's thread is held, window events wait, whoever asks.
    lineOnly = lineOnly || holdDepth_ > 0;
    for (auto it = queue_.begin(); it != queue_.end() && it->first.first <= until; ++it) {
        if (lineOnly && it->second.kind != Kind::Line) continue;
        Event event = std::move(it->second);
        byId_.erase(event.seq);
        queue_.erase(it);
        now_ = std::max(now_, event.at);
        event.fn();
        return true;
    }
    return false;
}

}  // namespace platform
