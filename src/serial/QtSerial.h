#pragma once
// The serial component's Qt backend: a QSerialPort served by a thread of its own, so that
// bytes go out and replies are gathered while the window's thread is held by a busy wait
// or a file transfer. Each delivery is posted back to the thread that created the backend.
//
//   QtSerial (owner's thread) --> LocalWorker (port's thread, QSerialPort) --> serialos:: (SerialOs.h)
//   LocalWorker --> SerialMailbox (bounded) --> delivery / line-lost sink (owner's thread)
// The thread, the mailbox and the lost line's cause are ThreadedSerial's.
//
// It prints nothing: why an open failed is kept for openError(), why the line went is
// handed to the line-lost sink, and what the bound dropped is counted (droppedBytes()).
// The program decides what to show of them (QtPlatform: standard error).

#include "serial/SerialOs.h"
#include "serial/ThreadedSerial.h"

#include <QtGlobal>

#include <functional>

namespace platform {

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

class QtSerial : public ThreadedSerial {
public:
    // The device of COM<n>; the port map (devicePathForCom) when none is given.
    using DevicePathFn = ThreadedSerial::DevicePathFn;

    QtSerial();
    explicit QtSerial(DevicePathFn devicePath);
    ~QtSerial() override;

    // "COM3 (/dev/ttyUSB0) cannot be opened: <the system's reason><hint>", or
    // "COM9: no device on this system; set ISDN_TA_COM9 to the device's path".
    bool open(int comNumber) override;
    void purgeInput() override;

protected:
    qsizetype writeAtOnce(const QByteArray& bytes) override;
};

}  // namespace platform
