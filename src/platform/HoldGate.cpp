#include "platform/HoldGate.h"

#include <QObject>

#include <optional>

namespace platform {

HoldGate::HoldGate() : poster_(std::make_unique<QObject>()) {}

HoldGate::~HoldGate() = default;

HoldGate::Closed::Closed(HoldGate& gate) : gate_(gate) { ++gate_.depth_; }

HoldGate::Closed::~Closed() {
    if (--gate_.depth_ == 0) gate_.opened();
}

void HoldGate::defer(std::function<void()> run) {
    waiting_.push_back(std::move(run));
    if (depth_ == 0) postDrain();
}

void HoldGate::opened() {
    if (!waiting_.empty()) postDrain();
}

void HoldGate::postDrain() {
    if (drainPosted_) return;
    drainPosted_ = true;
    // Posted, not run here: the handler that held goes on first, as it did while nothing
    // could interrupt it.
    QMetaObject::invokeMethod(poster_.get(), [this] { drain(); }, Qt::QueuedConnection);
}

void HoldGate::drain() {
    drainPosted_ = false;
    // A drain that a hold's own event handling comes across leaves everything waiting; the
    // hold's end posts another.
    while (depth_ == 0 && !waiting_.empty()) {
        std::function<void()> run = std::move(waiting_.front());
        waiting_.pop_front();
        try {
            run();
        } catch (...) {
            if (!waiting_.empty()) postDrain();  // those behind it still get their turn
            throw;
        }
    }
}

namespace {

class GatedTimer : public TimerBackend {
public:
    GatedTimer(std::shared_ptr<HoldGate> gate, std::function<void()> onFire, const HoldGate::TimerFactory& makeInner)
        : gate_(std::move(gate)), onFire_(std::move(onFire)), inner_(makeInner([this] { fired(); })) {}

    void start(int intervalMs) override {
        interval_ = intervalMs;
        ++round_;
        inner_->start(intervalMs);
    }
    void stop() override {
        ++round_;
        inner_->stop();
    }

private:
    void fired() {
        if (!gate_->mustWait()) {
            onFire_();
            return;
        }
        if (waitingRound_ == round_) return;  // one tick of this round waits already
        waitingRound_ = round_;
        gate_->defer([alive = std::weak_ptr<int>(alive_), this, round = round_] {
            if (!alive.lock() || round != round_) return;  // gone, stopped or restarted meanwhile
            waitingRound_.reset();
            inner_->start(interval_);  // the next tick counts from this one, as after a busy wait
            onFire_();
        });
    }

    std::shared_ptr<HoldGate> gate_;
    std::function<void()> onFire_;
    std::unique_ptr<TimerBackend> inner_;
    int interval_ = 0;
    quint64 round_ = 0;  // counts starts and stops: a waiting tick of an earlier round is void
    std::optional<quint64> waitingRound_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace

std::unique_ptr<TimerBackend> HoldGate::gatedTimer(const std::shared_ptr<HoldGate>& gate, std::function<void()> onFire,
                                                   const TimerFactory& makeInner) {
    return std::make_unique<GatedTimer>(gate, std::move(onFire), makeInner);
}

}  // namespace platform
