/*
 * Turns the PORT arguments into a list of distinct devices, all or nothing. Each name is sorted by
 * its form into a COM slot, a network address or a device path, then given an identity that is
 * compared with those of the names before it. The first name that fails ends the run with an error
 * and no targets. The port map and the link resolving come in as functions, so the code here does
 * not touch the system for them.
 */
#include "cli/Ports.h"

#include "serial/PortMap.h"

#include <QRegularExpression>

namespace cli {

int comNumberOf(const QString& name) {
    static const QRegularExpression com(QStringLiteral("^COM([1-8])$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = com.match(name);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

namespace {

// What tells two ports apart: a device's path with its links resolved; a network port's
// host and TCP port, whichever protocol reaches it.
QString identityOf(const QString& device, const std::function<QString(const QString&)>& canonical) {
    if (const auto address = platform::parseNetAddress(device))
        return QStringLiteral("%1:%2").arg(address->host.toLower()).arg(address->port);
    // A path that does not resolve stands for itself, so the same missing path given twice is
    // still caught.
    const QString resolved = canonical(device);
    return resolved.isEmpty() ? device : resolved;
}

}  // namespace

ResolvedPorts resolvePorts(const QStringList& names, const std::function<QString(int)>& comDevice,
                           const std::function<QString(const QString&)>& canonical) {
    ResolvedPorts out;
    for (const QString& name : names) {
        PortTarget target;
        target.name = name;
        // 0 means no COM slot; the target then keeps its default com of 1.
        if (const int com = comNumberOf(name)) {
            target.com = com;
            target.device = comDevice(com);
            if (target.device.isEmpty())
                return {{}, QStringLiteral("%1 has no device on this system; set ISDN_TA_COM%2 to its path").arg(name).arg(com)};
        } else if (platform::isNetAddress(name)) {
            QString error;
            if (!platform::parseNetAddress(name, &error)) return {{}, error};
            target.device = name;
        } else if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) {
            // "\\.\COM12": Windows reaches COM10 and up only by such a path.
            target.device = name;
        } else {
            return {{}, QStringLiteral("'%1' is not a port: COM1..COM8 or a device path, or rfc2217://HOST:PORT "
                                       "or socket://HOST:PORT").arg(name)};
        }
        target.identity = identityOf(target.device, canonical);
        for (const PortTarget& earlier : out.targets) {
            if (earlier.identity == target.identity)
                return {{}, QStringLiteral("%1 and %2 are the same device (%3): two jobs on one device are refused")
                                .arg(earlier.name, name, target.identity)};
        }
        out.targets.push_back(target);
    }
    return out;
}

}  // namespace cli
