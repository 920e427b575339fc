#include "platform/PortMap.h"

#include <QtGlobal>

namespace platform {

namespace {

#if defined(Q_OS_LINUX)
// Two on-board ports first, then the usual USB adapters (FTDI/Prolific style, then CDC
// modems), then two more on-board ports.
constexpr const char* DefaultDevices[LastComNumber] = {
    "/dev/ttyS0",   "/dev/ttyS1",   "/dev/ttyUSB0", "/dev/ttyUSB1",
    "/dev/ttyACM0", "/dev/ttyACM1", "/dev/ttyS2",   "/dev/ttyS3",
};
#endif

bool inRange(int comNumber) { return comNumber >= FirstComNumber && comNumber <= LastComNumber; }

}  // namespace

QString portVariableName(int comNumber) { return QStringLiteral("ISDN_TA_COM%1").arg(comNumber); }

QString devicePathForCom(int comNumber) {
    if (!inRange(comNumber)) return {};
#if defined(Q_OS_WIN)
    return QStringLiteral("COM%1").arg(comNumber);
#else
    const QString chosen = qEnvironmentVariable(portVariableName(comNumber).toLatin1().constData());
    if (!chosen.isEmpty()) return chosen;
#if defined(Q_OS_LINUX)
    return QString::fromLatin1(DefaultDevices[comNumber - FirstComNumber]);
#else
    // macOS and the BSDs name USB adapters after their serial number
    // (/dev/cu.usbserial-A50285BI): no fixed default fits, the variable names the device.
    return {};
#endif
#endif
}

}  // namespace platform
