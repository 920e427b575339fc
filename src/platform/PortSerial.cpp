/*
 * Routes a COM slot's calls to one of two backends, both kept for the object's whole life; open()
 * picks which, and the choice holds until the next open().
 */
#include "platform/PortSerial.h"

namespace platform {

PortSerial::PortSerial(DevicePathFn devicePath) : devicePath_(std::move(devicePath)) {
    // The backend asks for its device through this, so open() must store chosen_ before it calls
    // active().open().
    const auto chosen = [this](int) { return chosen_; };
    local_ = std::make_unique<QtSerial>(chosen);
    net_ = std::make_unique<NetSerial>(chosen);
}

PortSerial::~PortSerial() {
    net_->close();
    local_->close();
}

SerialBackend& PortSerial::active() const {
    if (netActive_) return *net_;
    return *local_;
}

bool PortSerial::open(int comNumber) {
    // Switching netActive_ while a port is open would send close() and write() to the other
    // backend.
    if (active().isOpen()) return false;
    chosen_ = devicePath_ ? devicePath_(comNumber) : devicePathForCom(comNumber);
    device_ = chosen_;
    netActive_ = isNetAddress(chosen_);
    return active().open(comNumber);
}

QString PortSerial::openError() const { return active().openError(); }

void PortSerial::setDeliverySink(DeliverySink sink) {
    // Both get the sink, as a later open() may pick either.
    local_->setDeliverySink(sink);
    net_->setDeliverySink(std::move(sink));
}

void PortSerial::setLineLostSink(LineLostSink sink) {
    local_->setLineLostSink(sink);
    net_->setLineLostSink(std::move(sink));
}

qint64 PortSerial::waitingBytes() const { return netActive_ ? net_->waitingBytes() : local_->waitingBytes(); }

qint64 PortSerial::droppedBytes() const { return netActive_ ? net_->droppedBytes() : local_->droppedBytes(); }

}  // namespace platform
