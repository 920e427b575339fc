#pragma once
// What the serial port needs of the operating system beyond QSerialPort, one small question
// per function, each asked with the open port's native handle (QSerialPort::handle(): a
// descriptor on POSIX systems, a HANDLE on Windows; -1 when none), but for the start of the
// reading, which is asked of the QSerialPort itself:
//
//   the local worker / ThreadedSerial  -->  serialos::...  -->  SerialOsPosix.cpp   (ioctl, poll, termios)
//                                                              SerialOsWindows.cpp (Win32 comm calls)
//
// CMake builds the one file of the system at hand. None of these prints anything, and none
// leaves an errno behind: QSerialPort reads errno after a read that returned nothing.

#include <QByteArray>
#include <QSerialPort>
#include <QString>
#include <QtGlobal>

#include <type_traits>

namespace platform {

// The driver's line-error counters (framing, overrun, parity), as the driver counts them.
struct LineErrorCounts {
    int frame = 0;
    int overrun = 0;
    int parity = 0;
};

namespace serialos {

// QSerialPort's handle as the functions below take it: a descriptor, or a HANDLE's bits
// (INVALID_HANDLE_VALUE is -1 too).
template <typename NativeHandle>
qintptr handleOf(NativeHandle handle) {
    if constexpr (std::is_pointer_v<NativeHandle>)
        return reinterpret_cast<qintptr>(handle);
    else
        return qintptr(handle);
}

// Bytes in the driver's transmit queue not yet sent; 0 where the system cannot tell.
int driverOutQueue(qintptr handle);

// Bytes the driver has received and no read has taken yet; -1 where the system cannot tell.
int driverInQueue(qintptr handle);

// Hands bytes to the driver from the calling thread, as many as it takes without waiting
// (the port is non-blocking); returns how many. 0 on any failure or where the system offers
// no such write: the bytes then go the port thread's way, where QSerialPort meets the same
// failure and reports it.
qsizetype writeToDriver(qintptr handle, const QByteArray& bytes);

// Brings `counts` up to the driver's line-error counters; false where the device keeps none
// (a pseudo-terminal, or a system without them). Where the driver keeps flags that it clears
// when asked, each raised flag adds one to the caller's counts.
bool readLineErrorCounts(qintptr handle, LineErrorCounts& counts);

// Why the line is gone for good (the other end hung up, the device was removed), or empty
// while it is up. `error` is QSerialPort's word for what just failed; where the system can
// be asked afresh it is not trusted, since it may carry an errno an earlier call left behind.
QString lineGoneReason(qintptr handle, const QString& device, QSerialPort::SerialPortError error);

// Starts the reading of a port that has just opened, where QSerialPort itself leaves it to
// an event that may never come (Windows under wine); nothing where QSerialPort reads as
// soon as a byte arrives. Reads nothing away from the port's buffer.
void startReading(QSerialPort& port);

// What to add to the system's reason why `device` did not open, where that reason alone does
// not tell the user what to do (the group to join, another program holding the device);
// empty when there is nothing to add.
QString openFailureHint(const QString& device, QSerialPort::SerialPortError error);

}  // namespace serialos
}  // namespace platform
