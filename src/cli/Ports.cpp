#include "cli/Ports.h"

#include <QRegularExpression>

namespace cli {

int comNumberOf(const QString& name) {
    static const QRegularExpression com(QStringLiteral("^COM([1-8])$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = com.match(name);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

ResolvedPorts resolvePorts(const QStringList& names, const std::function<QString(int)>& comDevice,
                           const std::function<QString(const QString&)>& canonical) {
    ResolvedPorts out;
    for (const QString& name : names) {
        PortTarget target;
        target.name = name;
        if (const int com = comNumberOf(name)) {
            target.com = com;
            target.device = comDevice(com);
            if (target.device.isEmpty())
                return {{}, QStringLiteral("%1 has no device on this system; set ISDN_TA_COM%2 to its path").arg(name).arg(com)};
        } else if (name.contains(QLatin1Char('/'))) {
            target.device = name;
        } else {
            return {{}, QStringLiteral("'%1' is not a port: COM1..COM8 or a device path").arg(name)};
        }
        const QString resolved = canonical(target.device);
        target.identity = resolved.isEmpty() ? target.device : resolved;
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
