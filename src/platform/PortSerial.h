#pragma once
// The serial port a COM slot names, whatever it is: a local device (QtSerial) or a port
// on a terminal server (NetSerial, for "rfc2217://" and "socket://" addresses). The slot's
// device is looked up once per open, and the open goes to the backend that serves it:
//
//   open(COMn) --> device of COMn --> "rfc2217://..." / "socket://..." --> NetSerial
//                                 --> anything else                    --> QtSerial
//
// Both backends deliver and tell a lost line through the sinks set here.

#include "platform/NetSerial.h"
#include "platform/QtSerial.h"

namespace platform {

class PortSerial : public SerialBackend {
public:
    using DevicePathFn = std::function<QString(int comNumber)>;

    // devicePath: the device of COM<n>; the port map (devicePathForCom) when none is given.
    explicit PortSerial(DevicePathFn devicePath = {});
    ~PortSerial() override;
    PortSerial(const PortSerial&) = delete;
    PortSerial& operator=(const PortSerial&) = delete;

    bool open(int comNumber) override;
    QString openError() const override;
    void close() override { active().close(); }
    bool isOpen() const override { return active().isOpen(); }
    void write(const QByteArray& bytes) override { active().write(bytes); }
    void purgeInput() override { active().purgeInput(); }
    void purgeOutput() override { active().purgeOutput(); }
    int outQueueCount() override { return active().outQueueCount(); }
    void setDeliverySink(DeliverySink sink) override;
    void setLineLostSink(LineLostSink sink) override;
    bool lineLost() const override { return active().lineLost(); }
    QString lineLostReason() const override { return active().lineLostReason(); }

    // The device (or address) of the last open that found one, open or not.
    QString device() const { return device_; }
    qint64 waitingBytes() const;
    qint64 droppedBytes() const;

private:
    SerialBackend& active() const;

    DevicePathFn devicePath_;
    QString device_;
    QString chosen_;  // the device the backends open, looked up once per open
    std::unique_ptr<QtSerial> local_;
    std::unique_ptr<NetSerial> net_;
    bool netActive_ = false;
};

}  // namespace platform
