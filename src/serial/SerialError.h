#pragma once
// Why a port did not open, as data: the system's word for it, which a caller decides on (a
// port another program holds, a device that is not there), and the words a user reads.

#include <QSerialPort>
#include <QString>

namespace platform {

struct SerialError {
    // NoError once an open succeeds. A network port that does not connect is an
    // UnknownError; one whose server will not speak the COM port option (RFC 2217) an
    // UnsupportedOperationError.
    QSerialPort::SerialPortError code = QSerialPort::NoError;
    // One line that names the port (and its device), with a hint where the system's reason
    // alone does not help: "COM3 (/dev/ttyUSB0) cannot be opened: <reason>".
    QString text;
    // The reason alone, as a trial open of the device gives it (checkOpen).
    QString reason;
};

}  // namespace platform
