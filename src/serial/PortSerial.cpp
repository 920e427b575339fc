// The COM slot's port: picks the backend per open, and tells what goes wrong to the teller
// when one is set (see PortSerial.h).
//
//   open(COMn) -> chosen device -> QtSerial | NetSerial -> fails: told once per port and scan
//   delivery   -> the first drop of the open told -> the delivery sink
//   lost line  -> told -> the line-lost sink

#include "serial/PortSerial.h"

#include <algorithm>

namespace platform {

PortSerial::PortSerial(DevicePathFn devicePath) : devicePath_(std::move(devicePath)) {
    const auto chosen = [this](int) { return chosen_; };
    local_ = std::make_unique<QtSerial>(chosen);
    net_ = std::make_unique<NetSerial>(chosen);
    active_ = local_.get();
    for (ThreadedSerial* backend : {static_cast<ThreadedSerial*>(local_.get()), static_cast<ThreadedSerial*>(net_.get())}) {
        backend->setDeliverySink([this](const QByteArray& bytes) { delivered(bytes); });
        backend->setLineLostSink([this](const QString& reason) { lost(reason); });
    }
}

PortSerial::~PortSerial() {
    net_->close();
    local_->close();
}

bool PortSerial::open(int comNumber) {
    if (active_->isOpen()) return false;
    if (comNumber == FirstComNumber) told_.fill(false);  // a new scan tells again
    overflowTold_ = false;
    chosen_ = devicePath_ ? devicePath_(comNumber) : devicePathForCom(comNumber);
    device_ = chosen_;
    active_ = isNetAddress(chosen_) ? static_cast<ThreadedSerial*>(net_.get()) : local_.get();
    if (active_->open(comNumber)) {
        told_.fill(false);
        return true;
    }
    bool& told = told_[std::size_t(std::clamp(comNumber, 0, int(told_.size()) - 1))];
    if (tell_ && !told) {
        told = true;
        tell_(active_->openError());
    }
    return false;
}

void PortSerial::delivered(const QByteArray& bytes) {
    if (tell_ && !overflowTold_ && droppedBytes() > 0) {
        overflowTold_ = true;
        tell_(QStringLiteral("%1: more than %2 bytes received and not yet handled; the oldest are dropped")
                  .arg(device_)
                  .arg(MaxWaitingBytes));
    }
    const DeliverySink handler = sink_;  // the handler may replace the sink
    if (handler) handler(bytes);
}

void PortSerial::lost(const QString& reason) {
    if (tell_) tell_(QStringLiteral("%1: %2; the port is no longer read").arg(device_, reason));
    const LineLostSink handler = lostSink_;
    if (handler) handler(reason);
}

}  // namespace platform
