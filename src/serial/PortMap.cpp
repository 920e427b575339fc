#include "serial/PortMap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QSerialPortInfo>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>
#include <map>
#include <mutex>

#if defined(Q_OS_UNIX)
#include <grp.h>
#include <sys/stat.h>
#endif

namespace platform {

namespace {

#if defined(Q_OS_LINUX)
// Two on-board ports first, then the usual USB adapters (FTDI/Prolific style, then CDC
// modems), then two more on-board ports.
constexpr const char* DefaultDevices[ComSlotCount] = {
    "/dev/ttyS0",   "/dev/ttyS1",   "/dev/ttyUSB0", "/dev/ttyUSB1",
    "/dev/ttyACM0", "/dev/ttyACM1", "/dev/ttyS2",   "/dev/ttyS3",
};
#endif

bool inRange(int comNumber) { return comNumber >= FirstComNumber && comNumber <= LastComNumber; }

// Device names compared with their numbers as numbers: ttyS2 before ttyS10.
bool namedBefore(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype iEnd = i, jEnd = j;
            while (iEnd < a.size() && a[iEnd].isDigit()) ++iEnd;
            while (jEnd < b.size() && b[jEnd].isDigit()) ++jEnd;
            // Leading zeros aside, the longer run is the larger number.
            QStringView x = QStringView(a).mid(i, iEnd - i), y = QStringView(b).mid(j, jEnd - j);
            while (x.size() > 1 && x.front() == u'0') x = x.mid(1);
            while (y.size() > 1 && y.front() == u'0') y = y.mid(1);
            if (x.size() != y.size()) return x.size() < y.size();
            if (const int c = x.compare(y); c != 0) return c < 0;
            i = iEnd;
            j = jEnd;
        } else {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    if ((a.size() - i) != (b.size() - j)) return (a.size() - i) < (b.size() - j);
    return a < b;  // equal as numbers ("ttyS01", "ttyS1"): still a strict order
}

bool identified(const PresentPort& p) { return !p.serialNumber.isEmpty() || !p.stableName.isEmpty(); }

// Ports that name themselves (serial number, stable name) first, by those names, so that
// the order does not follow the order of plugging in; the rest by device name.
bool portBefore(const PresentPort& a, const PresentPort& b) {
    if (identified(a) != identified(b)) return identified(a);
    if (identified(a)) {
        const QString keyA = a.serialNumber.isEmpty() ? a.stableName : a.serialNumber;
        const QString keyB = b.serialNumber.isEmpty() ? b.stableName : b.serialNumber;
        if (keyA != keyB) return keyA < keyB;
        // One adapter with several ports shares a serial number: its interfaces tell them apart.
        if (a.stableName != b.stableName) return namedBefore(a.stableName, b.stableName);
    }
    return namedBefore(a.device, b.device);
}

}  // namespace

QString NetAddress::text() const {
    const QString scheme = protocol == Protocol::Rfc2217 ? QStringLiteral("rfc2217") : QStringLiteral("socket");
    const QString shownHost = host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(host) : host;
    return QStringLiteral("%1://%2:%3").arg(scheme, shownHost).arg(port);
}

namespace {

constexpr QLatin1String Rfc2217Scheme("rfc2217://");
constexpr QLatin1String RawTcpScheme("socket://");

}  // namespace

bool isNetAddress(const QString& name) {
    return name.startsWith(Rfc2217Scheme, Qt::CaseInsensitive) || name.startsWith(RawTcpScheme, Qt::CaseInsensitive);
}

std::optional<NetAddress> parseNetAddress(const QString& name, QString* error) {
    const auto fail = [&](const QString& why) -> std::optional<NetAddress> {
        if (error) *error = QStringLiteral("'%1': %2").arg(name, why);
        return std::nullopt;
    };
    NetAddress address;
    QString rest;
    if (name.startsWith(Rfc2217Scheme, Qt::CaseInsensitive)) {
        address.protocol = NetAddress::Protocol::Rfc2217;
        rest = name.mid(Rfc2217Scheme.size());
    } else if (name.startsWith(RawTcpScheme, Qt::CaseInsensitive)) {
        address.protocol = NetAddress::Protocol::RawTcp;
        rest = name.mid(RawTcpScheme.size());
    } else {
        return fail(QStringLiteral("not a network address (rfc2217://HOST:PORT or socket://HOST:PORT)"));
    }
    QString portText;
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0 || rest.mid(close + 1, 1) != QLatin1String(":"))
            return fail(QStringLiteral("an IPv6 address is written [ADDRESS]:PORT"));
        address.host = rest.mid(1, close - 1);
        portText = rest.mid(close + 2);
    } else {
        const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
        if (colon < 0) return fail(QStringLiteral("no port: write HOST:PORT"));
        address.host = rest.left(colon);
        portText = rest.mid(colon + 1);
        if (address.host.contains(QLatin1Char(':')))
            return fail(QStringLiteral("an IPv6 address is written [ADDRESS]:PORT"));
    }
    static const QRegularExpression hostChars(QStringLiteral("^[A-Za-z0-9._:%-]+$"));
    if (address.host.isEmpty()) return fail(QStringLiteral("no host"));
    if (!hostChars.match(address.host).hasMatch()) return fail(QStringLiteral("'%1' is not a host name or address").arg(address.host));
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    const uint port = portText.toUInt();
    if (!digits.match(portText).hasMatch() || port < 1 || port > 65535)
        return fail(QStringLiteral("'%1' is not a TCP port (1..65535)").arg(portText));
    address.port = quint16(port);
    return address;
}

QString windowsComDevice(int comNumber) { return QStringLiteral("\\\\.\\COM%1").arg(comNumber); }

QString portVariableName(int comNumber) { return QStringLiteral("ISDN_TA_COM%1").arg(comNumber); }

ComSlots mapComSlots(const SlotDevices& variables, std::vector<PresentPort> present, const SlotDevices& defaults,
                     const CanonicalFn& canonical, const ComSlots* kept) {
    std::map<QString, QString> resolvedPaths;  // each path is looked up on the system once
    const auto resolved = [&canonical, &resolvedPaths](const QString& path) {
        if (!canonical) return path;
        auto known = resolvedPaths.find(path);
        if (known == resolvedPaths.end()) {
            const QString real = canonical(path);
            known = resolvedPaths.emplace(path, real.isEmpty() ? path : real).first;
        }
        return known->second;
    };
    // Whether a path names the port: its device, its stable name, or a link to either.
    const auto names = [&resolved](const QString& path, const PresentPort& port) {
        if (path.isEmpty()) return false;
        if (path == port.device || (!port.stableName.isEmpty() && path == port.stableName)) return true;
        return resolved(path) == resolved(port.device);
    };
    const auto sameDevice = [&](const QString& a, const QString& b) {
        if (a == b || resolved(a) == resolved(b)) return true;
        return std::any_of(present.begin(), present.end(),
                           [&](const PresentPort& port) { return names(a, port) && names(b, port); });
    };
    const auto isTaken = [&](const ComSlots& taken, const QString& path) {
        return std::any_of(taken.begin(), taken.end(),
                           [&](const ComSlot& slot) { return !slot.device.isEmpty() && sameDevice(slot.device, path); });
    };

    ComSlots result;
    for (int i = 0; i < ComSlotCount; ++i) {
        result[std::size_t(i)].com = FirstComNumber + i;
        if (!variables[std::size_t(i)].isEmpty()) {
            result[std::size_t(i)].device = variables[std::size_t(i)];
            result[std::size_t(i)].source = SlotSource::Variable;
        }
    }

    if (kept) {
        for (std::size_t i = 0; i < result.size(); ++i) {
            ComSlot& slot = result[i];
            const ComSlot& before = (*kept)[i];
            if (slot.source != SlotSource::None || before.source != SlotSource::Present) continue;
            const bool stillPresent = std::any_of(present.begin(), present.end(),
                                                  [&](const PresentPort& port) { return port.device == before.device; });
            if (stillPresent && !isTaken(result, before.device)) {
                slot.device = before.device;
                slot.source = SlotSource::Present;
            }
        }
    }

    std::stable_sort(present.begin(), present.end(), portBefore);
    auto nextPort = present.begin();
    for (ComSlot& slot : result) {
        if (slot.source != SlotSource::None) continue;
        while (nextPort != present.end() &&
               std::any_of(result.begin(), result.end(), [&](const ComSlot& s) { return names(s.device, *nextPort); }))
            ++nextPort;  // a slot already has it
        if (nextPort == present.end()) break;
        slot.device = nextPort->device;
        slot.source = SlotSource::Present;
        ++nextPort;
    }

    // The slots left keep their own default where no slot holds it yet, so that a map
    // without variables or ports present is the defaults as they are...
    for (std::size_t i = 0; i < result.size(); ++i) {
        ComSlot& slot = result[i];
        if (slot.source != SlotSource::None || defaults[i].isEmpty() || isTaken(result, defaults[i])) continue;
        slot.device = defaults[i];
        slot.source = SlotSource::Default;
    }
    // ...and those whose default went to another slot take the defaults no slot holds.
    auto nextDefault = defaults.begin();
    for (ComSlot& slot : result) {
        if (slot.source != SlotSource::None) continue;
        while (nextDefault != defaults.end() && (nextDefault->isEmpty() || isTaken(result, *nextDefault))) ++nextDefault;
        if (nextDefault == defaults.end()) break;
        slot.device = *nextDefault++;
        slot.source = SlotSource::Default;
    }

    for (ComSlot& slot : result) {
        const auto port = std::find_if(present.begin(), present.end(),
                                       [&](const PresentPort& p) { return names(slot.device, p); });
        if (port != present.end()) slot.port = *port;
    }
    return result;
}

namespace {

std::mutex configuredMutex;
SlotDevices configured;

// A slot's device named before the look at the system: the variable, else the settings file.
QString chosenDevice(int comNumber, SlotSource* source = nullptr) {
    const QString variable = qEnvironmentVariable(portVariableName(comNumber).toLatin1().constData());
    if (!variable.isEmpty()) {
        if (source) *source = SlotSource::Variable;
        return variable;
    }
    const std::lock_guard lock(configuredMutex);
    const QString& named = configured[std::size_t(comNumber - FirstComNumber)];
    if (source) *source = named.isEmpty() ? SlotSource::None : SlotSource::Settings;
    return named;
}

}  // namespace

void setConfiguredDevices(const SlotDevices& devices) {
    const std::lock_guard lock(configuredMutex);
    configured = devices;
}

SlotDevices configuredDevices() {
    const std::lock_guard lock(configuredMutex);
    return configured;
}

QString settingsFilePath(const QString& appName) {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, appName, appName).fileName();
}

SlotDevices readSlotSettings(const QString& file, QStringList* skipped) {
    SlotDevices devices;
    if (file.isEmpty() || !QFileInfo::exists(file)) return devices;
    QSettings settings(file, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("ports"));
    for (int i = 0; i < ComSlotCount; ++i) {
        const QString key = QStringLiteral("COM%1").arg(FirstComNumber + i);
        const QString value = settings.value(key).toString().trimmed();
        // A path with a NUL would be cut where the system reads it: the port opened, and its
        // lock file, would be another's than the one named.
        const auto control = std::find_if(value.begin(), value.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
        if (control != value.end()) {
            if (skipped)
                *skipped << QStringLiteral("%1 in %2 holds a control character (U+%3): no usable device path; skipped")
                                .arg(key, file)
                                .arg(control->unicode(), 4, 16, QLatin1Char('0'));
            continue;
        }
        devices[std::size_t(i)] = value;
    }
    return devices;
}

SlotDevices defaultDevices() {
    SlotDevices devices;
#if defined(Q_OS_WIN)
    for (int i = 0; i < ComSlotCount; ++i) devices[std::size_t(i)] = windowsComDevice(FirstComNumber + i);
#elif defined(Q_OS_LINUX)
    for (int i = 0; i < ComSlotCount; ++i) devices[std::size_t(i)] = QString::fromLatin1(DefaultDevices[i]);
#else
    // macOS and the BSDs name USB adapters after their serial number
    // (/dev/cu.usbserial-A50285BI): no fixed default fits; discovery finds them.
#endif
    return devices;
}

std::vector<PresentPort> presentPorts() {
    // The stable names udev gives ports that tell their serial number.
    std::map<QString, QString> stableNames;  // device -> link
#if defined(Q_OS_LINUX)
    const QDir byId(QStringLiteral("/dev/serial/by-id"));
    for (const QFileInfo& link : byId.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString device = link.canonicalFilePath();
        if (!device.isEmpty()) stableNames.emplace(device, link.absoluteFilePath());
    }
#endif
    std::vector<PresentPort> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        PresentPort port;
        port.device = info.systemLocation();  // "\\.\COM3" on Windows, as its slot holds it
        if (const auto link = stableNames.find(QFileInfo(port.device).canonicalFilePath()); link != stableNames.end())
            port.stableName = link->second;
        port.serialNumber = info.serialNumber();
        port.description = info.description();
        port.manufacturer = info.manufacturer();
        if (info.hasVendorIdentifier()) port.vendorId = info.vendorIdentifier();
        if (info.hasProductIdentifier()) port.productId = info.productIdentifier();
        ports.push_back(port);
    }
    return ports;
}

ComSlots currentComSlots() {
    // The slots named before the look: by a variable, else by the settings file.
    SlotDevices variables;
    std::array<SlotSource, ComSlotCount> named{};
    for (int i = 0; i < ComSlotCount; ++i) variables[std::size_t(i)] = chosenDevice(FirstComNumber + i, &named[std::size_t(i)]);
    std::vector<PresentPort> present = presentPorts();
#if defined(Q_OS_WIN)
    // On Windows COM<n> is the device of that name, unless a variable or the settings file
    // names another (a network port): no discovery.
    SlotDevices devices = defaultDevices();
    for (std::size_t i = 0; i < devices.size(); ++i)
        if (!variables[i].isEmpty()) devices[i] = variables[i];
    ComSlots result = mapComSlots(devices, std::move(present), {});
    for (std::size_t i = 0; i < result.size(); ++i)
        result[i].source = variables[i].isEmpty() ? SlotSource::Default : named[i];
    return result;
#else
    const auto markNamed = [&named](ComSlots& mapped) {
        for (std::size_t i = 0; i < mapped.size(); ++i)
            if (named[i] == SlotSource::Settings && mapped[i].source == SlotSource::Variable) mapped[i].source = SlotSource::Settings;
    };
    // The map of the last look, shared by every thread that opens ports.
    static std::mutex lastMutex;
    static std::optional<ComSlots> last;
    const std::lock_guard lock(lastMutex);
    last = mapComSlots(variables, std::move(present), defaultDevices(),
                       [](const QString& path) { return isNetAddress(path) ? path : QFileInfo(path).canonicalFilePath(); },
                       last ? &*last : nullptr);
    ComSlots result = *last;
    markNamed(result);
    return result;
#endif
}

QString devicePathForCom(int comNumber) {
    if (!inRange(comNumber)) return {};
    // A variable or the settings file needs no look at the system's ports.
    const QString chosen = chosenDevice(comNumber);
    if (!chosen.isEmpty()) return chosen;
#if defined(Q_OS_WIN)
    return windowsComDevice(comNumber);
#else
    // Listing the ports takes tens of milliseconds: the map is looked at anew when COM1 is
    // asked for (every scan starts there) and reused for the other slots.
    static std::mutex lookMutex;
    static std::optional<ComSlots> looked;
    const std::lock_guard lock(lookMutex);
    if (comNumber == FirstComNumber || !looked) looked = currentComSlots();
    return (*looked)[std::size_t(comNumber - FirstComNumber)].device;
#endif
}

QString portIdentity(const PresentPort& port) {
    QStringList parts;
    if (port.vendorId >= 0 && port.productId >= 0)
        parts << QStringLiteral("%1:%2").arg(port.vendorId, 4, 16, QLatin1Char('0')).arg(port.productId, 4, 16, QLatin1Char('0'));
    if (!port.serialNumber.isEmpty()) parts << QStringLiteral("serial %1").arg(port.serialNumber);
    const QString what = port.description.isEmpty() ? port.manufacturer : port.description;
    if (!what.isEmpty()) parts << QStringLiteral("\"%1\"").arg(what);
    return parts.join(QLatin1Char(' '));
}

QString permissionHint(const QString& group, unsigned mode) {
    constexpr unsigned GroupReadWrite = 0060;
    const QString bits = QStringLiteral("mode %1").arg(mode & 07777, 4, 8, QLatin1Char('0'));
    if (!group.isEmpty() && (mode & GroupReadWrite) == GroupReadWrite)
        return QStringLiteral("add your user to the %1 group (then log in again)").arg(group);
    // Joining the group would not help: only the owner (or the administrator) can grant it.
    return group.isEmpty() ? QStringLiteral("the device's %1 lets only its owner open it; ask the administrator").arg(bits)
                           : QStringLiteral("the device's group %1 may not open it (%2); ask the administrator")
                                 .arg(group, bits);
}

QString permissionHintFor(const QString& device) {
#if defined(Q_OS_UNIX)
    struct stat info {};
    if (device.isEmpty() || ::stat(QFile::encodeName(device).constData(), &info) != 0) return {};
    QString groupName;
    if (const struct group* entry = ::getgrgid(info.st_gid)) groupName = QString::fromLocal8Bit(entry->gr_name);
    return permissionHint(groupName, unsigned(info.st_mode));
#else
    Q_UNUSED(device);
    return {};
#endif
}

}  // namespace platform
