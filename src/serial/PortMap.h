#pragma once
// Which device each of COM1..COM8 stands for. On Windows the COM port itself (\\.\COM<n>). Elsewhere
// the environment variable ISDN_TA_COM<n> when set; the slots left take the serial ports
// that are present, in an order that does not depend on the order they were plugged in;
// the slots still left take a fixed default (see docs/port-mapping.md). A program may also
// give slots from its settings file (setConfiguredDevices); a variable wins over it, and on
// Windows too such a slot names its device or network address. A device may be a network
// address: "rfc2217://HOST:PORT" or "socket://HOST:PORT".

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace platform {

inline constexpr int FirstComNumber = 1;
inline constexpr int LastComNumber = 8;
inline constexpr int ComSlotCount = LastComNumber - FirstComNumber + 1;

// Windows' own name of COM<n>'s device, "\\.\COM<n>": the form that opens every COM port,
// COM10 and above included.
QString windowsComDevice(int comNumber);

// The variable that names COM<n>'s device, "ISDN_TA_COM<n>".
QString portVariableName(int comNumber);

// The device path of COM<n>; empty when COM<n> has no device on this system. The ports
// present are listed anew when COM1 is asked for (a scan starts there), else reused.
QString devicePathForCom(int comNumber);

// A port on a terminal server or a ser2net host, named where a device path would be:
// "rfc2217://HOST:PORT" (Telnet with the COM port option) or "socket://HOST:PORT" (raw TCP).
// HOST is a name, an IPv4 address or an IPv6 address in brackets; PORT is 1..65535.
struct NetAddress {
    enum class Protocol { Rfc2217, RawTcp };
    Protocol protocol = Protocol::Rfc2217;
    QString host;  // without the brackets of an IPv6 address
    quint16 port = 0;

    // The address as it is written: "rfc2217://ts1.lab:4001".
    QString text() const;
};

// Whether the name is written as a network address (one of the two schemes, any letter
// case); such a name is never a device path, even when it does not parse.
bool isNetAddress(const QString& name);
// The address the name gives, or nothing with the reason in *error.
std::optional<NetAddress> parseNetAddress(const QString& name, QString* error = nullptr);

// A serial port that the system lists.
struct PresentPort {
    QString device;        // the path that opens it: "/dev/ttyUSB0", "/dev/cu.usbserial-A50285BI"
    QString stableName;    // its /dev/serial/by-id/ link, empty when it has none
    QString serialNumber;  // the USB serial number, empty when unknown
    QString description;
    QString manufacturer;
    int vendorId = -1;     // USB vendor and product, -1 when unknown
    int productId = -1;
};

// Where a slot's device came from.
enum class SlotSource { Variable, Settings, Present, Default, None };

struct ComSlot {
    int com = 0;
    QString device;  // empty: the slot has no device
    SlotSource source = SlotSource::None;
    // The present port that is this slot's device (however the slot got it), when one is.
    std::optional<PresentPort> port;
};

using ComSlots = std::array<ComSlot, ComSlotCount>;
using SlotDevices = std::array<QString, ComSlotCount>;  // index 0 is COM1
// A path with its links resolved; empty when it does not exist.
using CanonicalFn = std::function<QString(const QString&)>;

// The rule, over a list of port descriptions: a slot whose variable is set takes it; the
// slots left take the present ports that no variable names, those with a serial number
// or a stable name first (ordered by them), then the others by device name (ttyS2
// before ttyS10); the slots still left take the defaults that no slot has yet, in their
// order. A default that is empty gives no device. canonical (optional) tells that a
// variable's link and a present port are one device. kept (optional) is the map of the
// last look: a present port keeps its slot while it stays present, so that a port plugged
// in later never moves the TA that a scan found to another slot before its upgrade.
ComSlots mapComSlots(const SlotDevices& variables, std::vector<PresentPort> present, const SlotDevices& defaults,
                     const CanonicalFn& canonical = {}, const ComSlots* kept = nullptr);

// The slots a settings file names (index 0 is COM1; empty: not named there). Set once at
// start, before any port is opened; a variable wins over it.
void setConfiguredDevices(const SlotDevices& devices);
SlotDevices configuredDevices();

// The settings file of the program named appName: an INI file in the user's configuration
// folder ("~/.config/<appName>/<appName>.ini" on Linux, XDG_CONFIG_HOME heeded).
QString settingsFilePath(const QString& appName);
// Its slot map: the keys COM1..COM8 of its [ports] group, each a device path or a network
// address; surrounding blanks are dropped. A missing file names no slot. A value that is no
// usable path (a NUL or another control character in it) names none either: why goes to
// skipped, a line each.
SlotDevices readSlotSettings(const QString& file, QStringList* skipped = nullptr);

// This system's defaults (Linux device names; none on macOS and the BSDs).
SlotDevices defaultDevices();
// The serial ports the system lists now (QSerialPortInfo), with their stable names.
std::vector<PresentPort> presentPorts();
// The map as it stands now: the variables, the ports present, the defaults; ports keep
// the slots that earlier looks of this process gave them.
ComSlots currentComSlots();

// "0403:6001 serial A50285BI \"FT232R USB UART\"": what is known of the port, for lists.
QString portIdentity(const PresentPort& port);

// Why a user may not open a device, and what to do: "add your user to the dialout group
// (then log in again)" when the device's group may read and write it, else who may.
// group: the device's group name (empty when unknown); mode: its permission bits.
QString permissionHint(const QString& group, unsigned mode);
// The same for a device on this system (its group and mode read with stat); empty when
// the device cannot be looked at.
QString permissionHintFor(const QString& device);

}  // namespace platform
