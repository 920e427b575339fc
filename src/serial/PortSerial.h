#pragma once
// The serial port a COM slot names, whatever it is: a local device (QtSerial) or a port
// on a terminal server (NetSerial, for "rfc2217://" and "socket://" addresses). The slot's
// device is looked up once per open, and the open goes to the backend that serves it:
//
//   open(COMn) --> device of COMn --> "rfc2217://..." / "socket://..." --> NetSerial
//                                 --> anything else                    --> QtSerial
//
// Both backends deliver and tell a lost line through the sinks set here. A program that
// shows its user what goes wrong with a port (the window: standard error) sets a teller;
// it is told, one line each, an open failure once per port and scan, a lost line when its
// notice comes, and the first bytes the waiting bound drops, once per open. Without one,
// nothing is told.

#include "serial/NetSerial.h"
#include "serial/QtSerial.h"

#include <array>

namespace platform {

class PortSerial : public SerialBackend {
public:
    using DevicePathFn = std::function<QString(int comNumber)>;
    using TellFn = std::function<void(const QString& line)>;

    // devicePath: the device of COM<n>; the port map (devicePathForCom) when none is given.
    explicit PortSerial(DevicePathFn devicePath = {});
    ~PortSerial() override;
    PortSerial(const PortSerial&) = delete;
    PortSerial& operator=(const PortSerial&) = delete;

    void setTeller(TellFn tell) { tell_ = std::move(tell); }

    bool open(int comNumber) override;
    QString openError() const override { return active_->openError(); }
    void close() override { active_->close(); }
    bool isOpen() const override { return active_->isOpen(); }
    void write(const QByteArray& bytes) override { active_->write(bytes); }
    void purgeInput() override { active_->purgeInput(); }
    void purgeOutput() override { active_->purgeOutput(); }
    int outQueueCount() override { return active_->outQueueCount(); }
    qint64 untakenBytes() override { return active_->untakenBytes(); }
    void setDeliverySink(DeliverySink sink) override { sink_ = std::move(sink); }
    void setLineLostSink(LineLostSink sink) override { lostSink_ = std::move(sink); }
    bool lineLost() const override { return active_->lineLost(); }
    QString lineLostReason() const override { return active_->lineLostReason(); }

    // The device (or address) of the last open that found one, open or not.
    QString device() const { return device_; }
    qint64 waitingBytes() const { return active_->waitingBytes(); }
    qint64 droppedBytes() const { return active_->droppedBytes(); }

private:
    void delivered(const QByteArray& bytes);
    void lost(const QString& reason);

    DevicePathFn devicePath_;
    TellFn tell_;
    DeliverySink sink_;
    LineLostSink lostSink_;
    QString device_;
    QString chosen_;  // the device the backends open, looked up once per open
    std::array<bool, 10> told_{};  // by COM number: an open failure told since the scan began
    bool overflowTold_ = false;
    // Last: gone first, with their posted deliveries.
    std::unique_ptr<QtSerial> local_;
    std::unique_ptr<NetSerial> net_;
    ThreadedSerial* active_ = nullptr;
};

}  // namespace platform
