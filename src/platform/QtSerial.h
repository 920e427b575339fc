#pragma once
// The serial component's Qt backend: a QSerialPort served by a thread of its own, so that
// bytes go out and replies are gathered while the window's thread is held by a busy wait
// or a file transfer. Each delivery is posted back to the thread that created the backend.
//
//   QtSerial (owner's thread) --> Worker (port's thread, QSerialPort) --> serialos:: (SerialOs.h)
//   Worker --> SerialMailbox (bounded) --> delivery / line-lost sink (owner's thread)
//
// It prints nothing: why an open failed is kept for openError(), why the line went is
// handed to the line-lost sink, and what the bound dropped is counted (droppedBytes()).
// The program decides what to show of them (QtPlatform: standard error).

#include "platform/Platform.h"
#include "platform/SerialMailbox.h"
#include "platform/SerialOs.h"

#include <QtGlobal>

#include <functional>
#include <memory>

class QObject;
class QThread;

namespace platform {

namespace serialdetail {
class Worker;
struct Shared;
}  // namespace serialdetail

// A read ends after this much silence once a byte has come...
inline constexpr int BurstSilenceMs = 250;
// ...or when this many bytes have gathered.
inline constexpr int BurstMaxBytes = 22048;
inline constexpr int LineBaudRate = 115200;
// How long close() waits for the port's thread before ending it.
inline constexpr int CloseWaitMs = 10000;
// Received bytes handed to the window's thread and not yet delivered are kept up to
// MaxWaitingBytes (SerialMailbox.h); beyond it the oldest are dropped.

// The error word of the errors that happened between two readings of the counters
// (8 framing, 2 overrun, 4 parity), 0 when none; see lineErrorText().
quint32 lineErrorWord(const LineErrorCounts& before, const LineErrorCounts& after);

// How long a trial open waits for the device: a wedged driver (or any COM port under wine)
// never returns from the open, and a port listing must not hang on it.
inline constexpr int OpenAnswerWaitMs = 3000;

// A trial open: the system's word for its failure and the reason (empty when it opened).
struct OpenCheck {
    QSerialPort::SerialPortError error = QSerialPort::NoError;
    QString reason;
};

// Opens the device as a port would be (115200 8N1) and closes it at once, on a thread of
// its own that is waited for up to OpenAnswerWaitMs ("did not answer its open within 3 s",
// TimeoutError). Failures carry the same hints as a port's open failure. A network address
// is connected to and closed again, within ConnectTimeoutMs (NetSerial.h).
OpenCheck checkOpen(const QString& device);
// The reason of checkOpen alone: empty when the device opens.
QString openFailureReason(const QString& device);
// The bound with the open given (tests): `open` runs on a thread of its own; after
// `waitMs` without its answer that thread is left to itself.
OpenCheck boundedOpen(const QString& device, std::function<OpenCheck(const QString&)> open, int waitMs);

class QtSerial : public SerialBackend {
public:
    // The device of COM<n>; the port map (devicePathForCom) when none is given.
    using DevicePathFn = std::function<QString(int comNumber)>;

    QtSerial();
    explicit QtSerial(DevicePathFn devicePath);
    ~QtSerial() override;
    QtSerial(const QtSerial&) = delete;
    QtSerial& operator=(const QtSerial&) = delete;

    bool open(int comNumber) override;
    void close() override;
    bool isOpen() const override { return thread_ != nullptr; }
    void write(const QByteArray& bytes) override;
    void purgeInput() override;
    void purgeOutput() override;
    int outQueueCount() override;
    void setDeliverySink(DeliverySink sink) override;
    void setLineLostSink(LineLostSink sink) override;
    bool lineLost() const override;
    QString lineLostReason() const override;
    // "COM3 (/dev/ttyUSB0) cannot be opened: <the system's reason><hint>", or
    // "COM9: no device on this system; set ISDN_TA_COM9 to the device's path".
    QString openError() const override { return openError_; }

    // The device of the last open that found a device, open or not.
    QString device() const { return device_; }
    // Received bytes handed to the window's thread and not yet delivered (at most
    // MaxWaitingBytes); may be asked while that thread is held.
    qint64 waitingBytes() const;
    // Received bytes the bound dropped since the last open; may be asked at any time.
    qint64 droppedBytes() const;

private:
    void stopThread();

    // Lives on the thread that created the backend (the window's or a session's), so
    // deliveries, posted to it, are handled there; none is handled once the backend is gone.
    DevicePathFn devicePath_;
    std::unique_ptr<QObject> receiver_;
    std::shared_ptr<DeliverySink> sink_;
    std::shared_ptr<LineLostSink> lostSink_;
    std::shared_ptr<serialdetail::Shared> shared_;
    std::unique_ptr<QThread> thread_;
    serialdetail::Worker* worker_ = nullptr;  // lives on thread_, deleted after it ends
    QString device_;
    QString openError_;
    qint64 droppedBeforeOpen_ = 0;  // the mailbox's count when the last open began
};

}  // namespace platform
