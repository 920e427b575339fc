#include "platform/HoldGate.h"

#include "serial/SerialMailbox.h"

#include <QObject>

#include <cstdio>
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

class GatedSerial : public SerialBackend {
public:
    GatedSerial(std::shared_ptr<HoldGate> gate, std::unique_ptr<SerialBackend> inner)
        : gate_(std::move(gate)), inner_(std::move(inner)) {
        inner_->setDeliverySink([this](const QByteArray& bytes) {
            if (!gate_->mustWait()) {
                deliver(*sink_, bytes);
                return;
            }
            // The bursts wait here, not in the gate's closures, so that a device talking
            // faster than the line while a transfer holds the window stays within the same
            // bound as the port's own queue: beyond it the oldest bursts are dropped.
            Waiting& waiting = *waiting_;
            waiting.bursts.push_back(bytes);
            waiting.bytes += bytes.size();
            while (waiting.bytes > MaxWaitingBytes && waiting.bursts.size() > 1) {
                waiting.bytes -= waiting.bursts.front().size();
                waiting.bursts.pop_front();
                if (!waiting.told) {
                    waiting.told = true;
                    std::fprintf(stderr, "more than %lld bytes received during a hold; the oldest are dropped\n",
                                 static_cast<long long>(MaxWaitingBytes));
                }
            }
            gate_->defer([alive = std::weak_ptr<int>(alive_), sink = sink_, waiting = waiting_] {
                if (!alive.lock() || waiting->bursts.empty()) return;
                const QByteArray oldest = waiting->bursts.front();
                waiting->bursts.pop_front();
                waiting->bytes -= oldest.size();
                deliver(*sink, oldest);
            });
        });
        inner_->setLineLostSink([this](const QString& reason) {
            if (!gate_->mustWait()) {
                tellLost(*lostSink_, reason);
                return;
            }
            gate_->defer([alive = std::weak_ptr<int>(alive_), this, reason] {
                if (alive.lock() && inner_->lineLost()) tellLost(*lostSink_, reason);
            });
        });
    }

    bool open(int comNumber) override {
        waiting_->told = false;
        return inner_->open(comNumber);
    }
    QString openError() const override { return inner_->openError(); }
    void close() override { inner_->close(); }
    bool isOpen() const override { return inner_->isOpen(); }
    void write(const QByteArray& bytes) override { inner_->write(bytes); }
    void purgeInput() override { inner_->purgeInput(); }
    void purgeOutput() override { inner_->purgeOutput(); }
    int outQueueCount() override { return inner_->outQueueCount(); }
    qint64 untakenBytes() override { return inner_->untakenBytes(); }
    void setDeliverySink(DeliverySink sink) override { *sink_ = std::move(sink); }
    void setLineLostSink(LineLostSink sink) override { *lostSink_ = std::move(sink); }
    bool lineLost() const override { return inner_->lineLost(); }
    QString lineLostReason() const override { return inner_->lineLostReason(); }

private:
    // The handler may replace the sink: it runs from a copy.
    static void deliver(const DeliverySink& sink, const QByteArray& bytes) {
        const DeliverySink handler = sink;
        if (handler) handler(bytes);
    }
    static void tellLost(const LineLostSink& sink, const QString& reason) {
        const LineLostSink handler = sink;
        if (handler) handler(reason);
    }

    std::shared_ptr<HoldGate> gate_;
    std::shared_ptr<DeliverySink> sink_ = std::make_shared<DeliverySink>();
    std::shared_ptr<LineLostSink> lostSink_ = std::make_shared<LineLostSink>();
    std::unique_ptr<SerialBackend> inner_;
    struct Waiting {
        std::deque<QByteArray> bursts;
        qint64 bytes = 0;
        bool told = false;  // said once per open
    };
    std::shared_ptr<Waiting> waiting_ = std::make_shared<Waiting>();
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace

std::unique_ptr<TimerBackend> HoldGate::gatedTimer(const std::shared_ptr<HoldGate>& gate, std::function<void()> onFire,
                                                   const TimerFactory& makeInner) {
    return std::make_unique<GatedTimer>(gate, std::move(onFire), makeInner);
}

std::unique_ptr<SerialBackend> HoldGate::gatedSerial(const std::shared_ptr<HoldGate>& gate,
                                                     std::unique_ptr<SerialBackend> inner) {
    return std::make_unique<GatedSerial>(gate, std::move(inner));
}

}  // namespace platform
