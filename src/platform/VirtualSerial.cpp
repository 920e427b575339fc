#include "platform/VirtualSerial.h"

#include <algorithm>

namespace platform {

using Kind = VirtualPlatform::Kind;

VirtualSerial::VirtualSerial(VirtualPlatform& platform)
    : platform_(platform), self_(std::make_shared<VirtualSerial*>(this)) {}

VirtualSerial::~VirtualSerial() { close(); }

bool VirtualSerial::open(int comNumber) {
    if (isOpen()) return false;
    VirtualPlatform::PortState& port = platform_.port(comNumber);
    const QString name = QStringLiteral("COM%1").arg(comNumber);
    if (!port.device) {
        openError_ = {QSerialPort::DeviceNotFoundError, QStringLiteral("%1: nothing is attached to this virtual port").arg(name),
                      QStringLiteral("nothing is attached to this virtual port")};
        return false;
    }
    if (port.unopenable) {
        openError_ = {QSerialPort::OpenError, QStringLiteral("%1 cannot be opened: the virtual device refuses it").arg(name),
                      QStringLiteral("the virtual device refuses it")};
        return false;
    }
    if (port.holder) {
        openError_ = {QSerialPort::PermissionError,
                      QStringLiteral("%1 cannot be opened: another component holds it open").arg(name),
                      QStringLiteral("another component holds it open")};
        return false;
    }
    openError_ = {};
    port.holder = this;
    ++port.openCount;
    port_ = &port;
    lost_ = false;
    txBusyUntilUnits_ = nowUnits();
    driverLimit_ = port.driverRoom;
    port.device->opened(platform_.nowMs());
    return true;
}

void VirtualSerial::close() {
    if (!isOpen()) return;
    dropUnsent();
    // The read under way ends with the port: its bytes are lost.
    burst_.clear();
    platform_.cancel(silenceEvent_);
    silenceEvent_ = 0;
    VirtualPlatform::PortState& port = *port_;
    port.holder = nullptr;
    port_ = nullptr;
    lost_ = false;
    if (port.device) port.device->closed(platform_.nowMs());
}

void VirtualSerial::write(const QByteArray& bytes) {
    if (!isOpen() || lost_ || bytes.isEmpty()) return;
    port_->written += bytes;
    port_->writtenEver += bytes.size();
    if (!port_->farEndStopped) {
        sendOut(bytes);
        return;
    }
    // The driver takes what it has room for; the rest waits behind anything waiting already.
    const qint64 room = untaken_.isEmpty() ? std::max<qint64>(0, driverLimit_ - driverHeld()) : 0;
    const QByteArray taken = bytes.left(room);
    if (!taken.isEmpty()) outgoing_.push_back({NotOnTheWire, taken, 0});
    untaken_ += bytes.mid(taken.size());
}

void VirtualSerial::sendOut(const QByteArray& bytes) {
    const qint64 start = std::max(nowUnits(), txBusyUntilUnits_);
    txBusyUntilUnits_ = start + UnitsPerByte * bytes.size();
    // The device has the bytes once the last of them is on the wire.
    const qint64 doneMs = (txBusyUntilUnits_ + UnitsPerMs - 1) / UnitsPerMs;
    const quint64 id = platform_.schedule(doneMs, Kind::Line, [this] { transmitted(); });
    outgoing_.push_back({start, bytes, id});
}

void VirtualSerial::loseLine() {
    if (!isOpen() || lost_) return;
    lost_ = true;
    for (const Outgoing& out : outgoing_) platform_.cancel(out.eventId);
    outgoing_.clear();
    untaken_.clear();
    txBusyUntilUnits_ = nowUnits();
    platform_.cancel(silenceEvent_);
    silenceEvent_ = 0;
    if (!burst_.isEmpty()) endBurst();  // what came before the hang-up is still handed over
    platform_.schedule(platform_.nowMs(), Kind::Window, [self = std::weak_ptr<VirtualSerial*>(self_)] {
        const auto alive = self.lock();
        if (alive && (*alive)->lost_ && (*alive)->lostSink_) (*alive)->lostSink_(QStringLiteral("the line hung up"));
    });
}

void VirtualSerial::farEndStopped() {
    if (!isOpen() || lost_) return;
    // What is on the wire arrives; the rest stays in the driver, off the wire.
    std::deque<Outgoing> held;
    for (const Outgoing& out : outgoing_) {
        platform_.cancel(out.eventId);
        const int sent = sentOf(out);
        if (sent > 0) handToDevice(out.bytes.left(sent));
        if (sent < out.bytes.size()) held.push_back({NotOnTheWire, out.bytes.mid(sent), 0});
    }
    outgoing_ = std::move(held);
    txBusyUntilUnits_ = nowUnits();
    driverLimit_ = driverHeld() + port_->driverRoom;
}

void VirtualSerial::farEndResumed() {
    if (!isOpen() || lost_) return;
    const std::deque<Outgoing> held = std::move(outgoing_);
    outgoing_.clear();
    txBusyUntilUnits_ = nowUnits();
    for (const Outgoing& out : held) sendOut(out.bytes);
    const QByteArray waiting = std::move(untaken_);
    untaken_.clear();
    if (!waiting.isEmpty()) sendOut(waiting);
}

qint64 VirtualSerial::driverHeld() const {
    qint64 held = 0;
    for (const Outgoing& out : outgoing_) held += out.bytes.size();
    return held;
}

void VirtualSerial::purgeInput() {
    // Drops only what the driver holds and no read has taken yet. Here a read is always
    // under way and takes each byte as it arrives (the port's own thread does so in real
    // time), so the burst being gathered stays, ends after its silence as usual and is
    // delivered; deliveries waiting for the window stay too.
}

void VirtualSerial::purgeOutput() {
    if (isOpen()) dropUnsent();
}

int VirtualSerial::outQueueCount() {
    int count = int(untaken_.size());
    for (const Outgoing& out : outgoing_) count += int(out.bytes.size()) - sentOf(out);
    return count;
}

qint64 VirtualSerial::nowUnits() const { return platform_.nowMs() * UnitsPerMs; }

int VirtualSerial::sentOf(const Outgoing& out) const {
    if (out.startUnits == NotOnTheWire) return 0;
    const qint64 sent = (nowUnits() - out.startUnits) / UnitsPerByte;
    return int(std::clamp<qint64>(sent, 0, out.bytes.size()));
}

void VirtualSerial::transmitted() {
    // Writes leave in call order, so the one finishing now is the oldest.
    const QByteArray bytes = outgoing_.front().bytes;
    outgoing_.pop_front();
    handToDevice(bytes);
}

void VirtualSerial::dropUnsent() {
    // What is already on the wire still reaches the device; the rest is lost.
    if (!outgoing_.empty()) {
        const Outgoing& first = outgoing_.front();
        const QByteArray sent = first.bytes.left(sentOf(first));
        for (const Outgoing& out : outgoing_) platform_.cancel(out.eventId);
        outgoing_.clear();
        if (!sent.isEmpty()) handToDevice(sent);
    }
    untaken_.clear();
    txBusyUntilUnits_ = nowUnits();
}

void VirtualSerial::handToDevice(const QByteArray& bytes) {
    VirtualPlatform::PortState* port = port_;
    if (!port->device) return;
    const qint64 now = platform_.nowMs();
    for (VirtualDevice::Chunk& chunk : port->device->receive(bytes, now)) {
        // The reply travels on the line, whoever has the port open when it arrives.
        platform_.schedule(std::max(chunk.atMs, now), Kind::Line, [port, reply = std::move(chunk.bytes)] {
            if (port->holder) port->holder->arrive(reply);
        });
    }
}

void VirtualSerial::arrive(const QByteArray& bytes) {
    if (lost_) return;
    burst_ += bytes;
    // A read ends at once when it has a full buffer.
    while (burst_.size() >= VirtualPlatform::BurstMaxBytes) {
        deliver(burst_.left(VirtualPlatform::BurstMaxBytes));
        burst_.remove(0, VirtualPlatform::BurstMaxBytes);
    }
    platform_.cancel(silenceEvent_);
    silenceEvent_ = 0;
    if (!burst_.isEmpty())
        silenceEvent_ = platform_.schedule(platform_.nowMs() + VirtualPlatform::BurstSilenceMs, Kind::Line,
                                           [this] { endBurst(); });
}

void VirtualSerial::endBurst() {
    silenceEvent_ = 0;
    deliver(burst_);
    burst_.clear();
}

void VirtualSerial::deliver(const QByteArray& bytes) {
    platform_.schedule(platform_.nowMs(), Kind::Window, [self = std::weak_ptr<VirtualSerial*>(self_), bytes] {
        const auto alive = self.lock();
        if (alive && (*alive)->sink_) (*alive)->sink_(bytes);
    });
}

}  // namespace platform
