// Who holds a serial device, as Windows tells:
//   heldByAnotherProgram  a COM port in the system's list (QSerialPortInfo) whose open was
//                         refused with "access denied": Windows gives a COM port to one
//                         program at a time, and a user has no permissions on it to lack
//   describePortHolder    nothing: naming the holder takes the kernel's handle table, which
//                         Windows offers no simple way to read

#include "serial/PortHolder.h"

#include <QSerialPortInfo>

#include <algorithm>

namespace platform {

namespace {

// "\\.\COM3" and "COM3" name one port; Windows does not tell letter case apart in them.
bool samePort(const QSerialPortInfo& info, const QString& device) {
    return info.systemLocation().compare(device, Qt::CaseInsensitive) == 0 ||
           info.portName().compare(device, Qt::CaseInsensitive) == 0;
}

}  // namespace

bool heldByAnotherProgram(const QString& device, QSerialPort::SerialPortError openError) {
    if (openError != QSerialPort::PermissionError) return false;
    const QList<QSerialPortInfo> present = QSerialPortInfo::availablePorts();
    return std::any_of(present.begin(), present.end(), [&](const QSerialPortInfo& info) { return samePort(info, device); });
}

QString lockHolder(const QString& /*device*/) { return {}; }

QString describePortHolder(const QString& device) {
    Q_UNUSED(device);
    return {};
}

QString withPortHolder(const QString& openFailure, const QString& device) {
    Q_UNUSED(device);
    return openFailure;
}

QString portHolderHint() { return QStringLiteral("close the program that holds it"); }

// Windows has no program that takes serial ports for modems on its own.
QString portProberHint() { return {}; }

}  // namespace platform
