#pragma once
// PORT arguments as devices: "COM1".."COM8" through the port map, "rfc2217://HOST:PORT"
// and "socket://HOST:PORT" as network ports, anything else with a "/" (or a "\\", as
// Windows' "\\.\COM12") as a device path. Each job gets a COM number for its session (the
// COM slot, or 1 for a device path; every session has its own platform, which maps that
// number onto the device). Two jobs on one device are refused.

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace cli {

struct PortTarget {
    QString name;       // as given
    int com = 1;        // the COM number the session uses
    QString device;     // the path the session opens
    QString identity;   // the canonical path (symbolic links resolved), or device when it does not
                        // exist; "host:port" for a network port
};

struct ResolvedPorts {
    std::vector<PortTarget> targets;
    QString error;  // a usage error; targets is then empty
};

// comDevice: the port map (platform::devicePathForCom); canonical: the path with its
// links resolved, empty when it does not exist.
ResolvedPorts resolvePorts(const QStringList& names, const std::function<QString(int)>& comDevice,
                           const std::function<QString(const QString&)>& canonical);

// The COM number of "COM1".."COM8" (any letter case), 0 for anything else.
int comNumberOf(const QString& name);

}  // namespace cli
