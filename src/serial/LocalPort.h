#pragma once
// A local serial device: a QSerialPort served by the port's thread (ThreadedSerial), so that
// bytes go out and replies are gathered while the window's thread is held by a busy wait
// or a file transfer. Each delivery is posted back to the thread that created the port.
//
//   ThreadedSerial (owner's thread) --> LocalWorker (port's thread, QSerialPort) --> serialos:: (SerialOs.h)
//   LocalWorker --> SerialMailbox (bounded) --> delivery / line-lost sink (owner's thread)
//
// Here too: the trial open of the port listings, and the line-error word.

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
// is connected to and closed again, within ConnectTimeoutMs (NetPort.h).
OpenCheck checkOpen(const QString& device);
// The reason of checkOpen alone: empty when the device opens.
QString openFailureReason(const QString& device);
// The bound with the open given (tests): `open` runs on a thread of its own; after
// `waitMs` without its answer that thread is left to itself.
OpenCheck boundedOpen(const QString& device, std::function<OpenCheck(const QString&)> open, int waitMs);

}  // namespace platform
