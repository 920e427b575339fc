// The serial port's questions to Windows:
//   queues        not asked: ClearCommError, which would tell them, also clears the error
//                 flags the line-error question reads, so the answer is "cannot tell"
//   direct write  none: the port is opened for overlapped I/O by QSerialPort, whose own
//                 pending write would race one of ours; the bytes go the port thread's way
//   line errors   ClearCommError's flags (CE_FRAME, CE_OVERRUN, CE_RXPARITY), one count each
//   line gone     QSerialPort's word: the device went away (a USB adapter pulled out)
//   open hint     a COM port has no permissions a user could change: refused means taken
//   first read    started at open: under wine the event QSerialPort waits for never comes

#include "serial/SerialOs.h"

#include <windows.h>

namespace platform::serialos {

namespace {

HANDLE nativeHandle(qintptr handle) { return reinterpret_cast<HANDLE>(handle); }

bool noHandle(qintptr handle) { return handle == -1 || nativeHandle(handle) == INVALID_HANDLE_VALUE; }

}  // namespace

int driverOutQueue(qintptr handle) {
    Q_UNUSED(handle);
    return 0;
}

int driverInQueue(qintptr handle) {
    Q_UNUSED(handle);
    return -1;
}

qsizetype writeToDriver(qintptr handle, const QByteArray& bytes) {
    Q_UNUSED(handle);
    Q_UNUSED(bytes);
    return 0;
}

bool readLineErrorCounts(qintptr handle, LineErrorCounts& counts) {
    // The driver keeps flags, not counters, and clears them when asked: each flag raised
    // counts one more on the caller's counters.
    DWORD errors = 0;
    if (noHandle(handle) || !::ClearCommError(nativeHandle(handle), &errors, nullptr)) return false;
    if (errors & CE_FRAME) ++counts.frame;
    if (errors & CE_OVERRUN) ++counts.overrun;
    if (errors & CE_RXPARITY) ++counts.parity;
    return true;
}

// There is no hang-up to ask the handle about; QSerialPort's own word is all there is.
QString lineGoneReason(qintptr handle, const QString& device, QSerialPort::SerialPortError error) {
    Q_UNUSED(handle);
    Q_UNUSED(device);
    if (error == QSerialPort::ResourceError || error == QSerialPort::DeviceNotFoundError)
        return QStringLiteral("the device is gone");
    return {};
}

// QSerialPort (6.4) calls ReadFile for the first time only when the WaitCommEvent it starts
// at open reports a byte through the completion port the handle is bound to. Wine 8.0 completes
// that wait from a thread of its own that never posts to the completion port: the bytes
// the TA sends would never be read. A read started here puts QSerialPort on its ReadFile
// path, which it keeps going as long as each readyRead is answered with a read, as the
// port's worker does. On Windows itself the read does nothing: QSerialPort sets
// ReadIntervalTimeout to MAXDWORD with both total timeouts 0, with which a read completes
// at once with what has been received (nothing, just after the open), and QSerialPort goes
// back to its wait. Setting the read buffer's size is what starts the read: unlike
// readAll(), it takes no byte away from the caller.
void startReading(QSerialPort& port) { port.setReadBufferSize(port.readBufferSize()); }

// Windows opens a COM port for one program at a time and answers "access denied" to the
// next one; there is no group to join.
QString openFailureHint(const QString& device, QSerialPort::SerialPortError error) {
    Q_UNUSED(device);
    return error == QSerialPort::PermissionError ? QStringLiteral(" (is another program using it?)") : QString();
}

}  // namespace platform::serialos
