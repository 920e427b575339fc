// Port discovery as a table: which device each COM slot gets from the variables, the
// ports present and the defaults, without a device on the machine. And the hint that
// names the device's own group when a port may not be opened.

#include "serial/PortMap.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#if defined(Q_OS_UNIX)
#include <grp.h>
#include <sys/stat.h>
#endif

#include <map>
#include <set>

using namespace platform;

namespace {

// The position is the slot: entry 0 is the default of COM1, entry 7 that of COM8. The expected
// columns below depend on this exact order, because a slot whose own default is already held takes
// the first entry here that no slot holds.
const SlotDevices LinuxDefaults = {"/dev/ttyS0",   "/dev/ttyS1",   "/dev/ttyUSB0", "/dev/ttyUSB1",
                                   "/dev/ttyACM0", "/dev/ttyACM1", "/dev/ttyS2",   "/dev/ttyS3"};
// Eight empty strings. A slot that gets neither a variable nor a present port then ends with an
// empty device and source None.
const SlotDevices NoDefaults = {};

// The vendor, product and description are the same for each adapter built here, so only the serial
// number, stable name and device path can tell two of them apart or decide their order.
PresentPort usb(const char* device, const char* serial, const char* stableName = "") {
    PresentPort port;
    port.device = QString::fromLatin1(device);
    port.serialNumber = QString::fromLatin1(serial);
    port.stableName = QString::fromLatin1(stableName);
    port.vendorId = 0x0403;
    port.productId = 0x6001;
    port.description = QStringLiteral("FT232R USB UART");
    return port;
}

// Everything but the device path keeps its initial value, which makes this a port with no serial
// number, no stable name and no identity text.
PresentPort plain(const char* device) {
    PresentPort port;
    port.device = QString::fromLatin1(device);
    return port;
}

// An aggregate filled by position, so a new field has to be added to each row of the table at the
// same place.
struct SlotCase {
    const char* name;
    // Indexed by slot like the defaults; an empty string means that the variable of that slot is
    // not set.
    SlotDevices variables;
    std::vector<PresentPort> present;
    SlotDevices defaults;
    std::map<QString, QString> links;     // what canonical() resolves
    // The path is expected as it was given, not as it resolves: a slot named through
    // /srv/ta-links/ta shows that link and not /dev/ttyUSB1.
    std::array<const char*, 8> devices;   // expected, COM1..COM8 ("" for none)
    std::array<char, 8> sources;          // V variable, P present, D default, - none
};

// The '-' of the table reaches None through the default branch.
SlotSource sourceOf(char c) {
    switch (c) {
    case 'V': return SlotSource::Variable;
    case 'P': return SlotSource::Present;
    case 'D': return SlotSource::Default;
    default: return SlotSource::None;
    }
}

}  // namespace

// Each row runs the whole mapping. Take the row where COM3's variable holds the stable name of
// adapter A111: that adapter, /dev/ttyUSB0, is spoken for, so the remaining B222 on /dev/ttyUSB1
// goes to COM1. COM2 keeps its default /dev/ttyS1. COM4's default /dev/ttyUSB1 is now held by
// COM1, so COM4 takes /dev/ttyS0, the first default still free.
TEST(PortDiscoveryTest, SlotsTakeVariablesThenPresentPortsThenDefaults) {
    const SlotCase cases[] = {
        {"nothing present: the defaults as they were", {}, {}, LinuxDefaults, {},
         {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyACM0", "/dev/ttyACM1", "/dev/ttyS2",
          "/dev/ttyS3"},
         {'D', 'D', 'D', 'D', 'D', 'D', 'D', 'D'}},
        {"a variable takes only its own slot; the others keep their defaults",
         {"", "", "", "/tmp/ta-sim/link"}, {}, LinuxDefaults, {},
         {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyUSB0", "/tmp/ta-sim/link", "/dev/ttyACM0", "/dev/ttyACM1", "/dev/ttyS2",
          "/dev/ttyS3"},
         {'D', 'D', 'D', 'V', 'D', 'D', 'D', 'D'}},
        {"adapters by serial number, whatever order they were plugged in", {},
         {usb("/dev/ttyUSB0", "B222"), usb("/dev/ttyUSB1", "A111")}, LinuxDefaults, {},
         {"/dev/ttyUSB1", "/dev/ttyUSB0", "/dev/ttyS0", "/dev/ttyS1", "/dev/ttyACM0", "/dev/ttyACM1", "/dev/ttyS2",
          "/dev/ttyS3"},
         {'P', 'P', 'D', 'D', 'D', 'D', 'D', 'D'}},
        {"the same adapters plugged in the other order", {},
         {usb("/dev/ttyUSB0", "A111"), usb("/dev/ttyUSB1", "B222")}, LinuxDefaults, {},
         {"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyS0", "/dev/ttyS1", "/dev/ttyACM0", "/dev/ttyACM1", "/dev/ttyS2",
          "/dev/ttyS3"},
         {'P', 'P', 'D', 'D', 'D', 'D', 'D', 'D'}},
        {"ports with neither serial nor stable name come after, numbers as numbers", {},
         {plain("/dev/ttyS10"), plain("/dev/ttyS2"), usb("/dev/ttyACM0", "", "/dev/serial/by-id/usb-Modem-if00"),
          usb("/dev/ttyUSB3", "Z9")},
         LinuxDefaults, {},
         // COM5 and COM7 lost their defaults to COM1 and COM3: they take the first defaults no slot holds.
         {"/dev/ttyACM0", "/dev/ttyUSB3", "/dev/ttyS2", "/dev/ttyS10", "/dev/ttyS0", "/dev/ttyACM1", "/dev/ttyS1",
          "/dev/ttyS3"},
         {'P', 'P', 'P', 'P', 'D', 'D', 'D', 'D'}},
        {"one adapter with two ports: its interfaces in order", {},
         {usb("/dev/ttyUSB1", "FT4", "/dev/serial/by-id/usb-FTDI_Quad_FT4-if01-port0"),
          usb("/dev/ttyUSB0", "FT4", "/dev/serial/by-id/usb-FTDI_Quad_FT4-if00-port0")},
         LinuxDefaults, {},
         {"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyS0", "/dev/ttyS1", "/dev/ttyACM0", "/dev/ttyACM1", "/dev/ttyS2",
          "/dev/ttyS3"},
         {'P', 'P', 'D', 'D', 'D', 'D', 'D', 'D'}},
        {"a port that a variable names by its stable name goes to no other slot",
         {"", "", "/dev/serial/by-id/usb-FTDI_A111-if00-port0"},
         {usb("/dev/ttyUSB0", "A111", "/dev/serial/by-id/usb-FTDI_A111-if00-port0"), usb("/dev/ttyUSB1", "B222")},
         LinuxDefaults, {},
         {"/dev/ttyUSB1", "/dev/ttyS1", "/dev/serial/by-id/usb-FTDI_A111-if00-port0", "/dev/ttyS0", "/dev/ttyACM0",
          "/dev/ttyACM1", "/dev/ttyS2", "/dev/ttyS3"},
         {'P', 'D', 'V', 'D', 'D', 'D', 'D', 'D'}},
        {"nor one that a variable names through a link", {"/srv/ta-links/ta"},
         {usb("/dev/ttyUSB0", "A111"), usb("/dev/ttyUSB1", "B222")}, LinuxDefaults,
         {{"/srv/ta-links/ta", "/dev/ttyUSB1"}},
         {"/srv/ta-links/ta", "/dev/ttyUSB0", "/dev/ttyS0", "/dev/ttyS1", "/dev/ttyACM0", "/dev/ttyACM1", "/dev/ttyS2",
          "/dev/ttyS3"},
         {'V', 'P', 'D', 'D', 'D', 'D', 'D', 'D'}},
        {"more ports than slots: the first eight in order, no default", {},
         {plain("/dev/ttyS9"), plain("/dev/ttyS8"), plain("/dev/ttyS7"), plain("/dev/ttyS6"), plain("/dev/ttyS5"),
          plain("/dev/ttyS4"), plain("/dev/ttyS3"), plain("/dev/ttyS2"), plain("/dev/ttyS1"), plain("/dev/ttyS0")},
         LinuxDefaults, {},
         {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3", "/dev/ttyS4", "/dev/ttyS5", "/dev/ttyS6",
          "/dev/ttyS7"},
         {'P', 'P', 'P', 'P', 'P', 'P', 'P', 'P'}},
        {"no defaults (macOS): the callout devices present, the other slots empty", {},
         {usb("/dev/cu.usbserial-B222", "B222"), usb("/dev/cu.usbserial-A111", "A111"),
          plain("/dev/cu.Bluetooth-Incoming-Port")},
         NoDefaults, {},
         {"/dev/cu.usbserial-A111", "/dev/cu.usbserial-B222", "/dev/cu.Bluetooth-Incoming-Port", "", "", "", "", ""},
         {'P', 'P', 'P', '-', '-', '-', '-', '-'}},
    };
    for (const SlotCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Stands in for link resolution on a real file system, so the result does not depend on
        // the machine. A path without an entry resolves to itself. The row is captured by
        // reference, which is enough because the function is used only within this round of the
        // loop.
        const CanonicalFn canonical = [&c](const QString& path) {
            const auto link = c.links.find(path);
            return link != c.links.end() ? link->second : path;
        };
        const ComSlots got = mapComSlots(c.variables, c.present, c.defaults, canonical);
        // Holds resolved paths rather than the slots' own spelling, so a link and its target count
        // as one device.
        std::set<QString> seen;
        for (int i = 0; i < ComSlotCount; ++i) {
            SCOPED_TRACE("COM" + std::to_string(i + 1));
            const ComSlot& slot = got[std::size_t(i)];
            // Slot numbers start at 1 while the array starts at 0.
            EXPECT_EQ(slot.com, i + 1);
            EXPECT_EQ(slot.device, QLatin1String(c.devices[std::size_t(i)]));
            EXPECT_EQ(slot.source, sourceOf(c.sources[std::size_t(i)]));
            // A probe never goes to one device twice in a scan.
            if (!slot.device.isEmpty()) {
                // insert reports false for a path already in the set. Empty slots are skipped
                // above, since several of them may occur in one row. In the stable-name row no
                // link is listed, so the by-id path stays as it is here, and the expected devices
                // alone show that /dev/ttyUSB0 was not given out again.
                EXPECT_TRUE(seen.insert(canonical(slot.device)).second) << slot.device.toStdString();
            }
        }
    }
}

// Whatever route leads to the adapter, the slot must also hold the port's details, so that its
// serial number can be read from the slot and not just a path.
TEST(PortDiscoveryTest, ASlotCarriesThePortItsDeviceIsHoweverItGotIt) {
    const PresentPort adapter = usb("/dev/ttyUSB0", "A111", "/dev/serial/by-id/usb-FTDI_A111-if00-port0");
    // By discovery, by default name, by a variable naming the stable link.
    for (const SlotDevices& variables :
         {SlotDevices{}, SlotDevices{"", "", "/dev/ttyUSB0"}, SlotDevices{"/dev/serial/by-id/usb-FTDI_A111-if00-port0"}}) {
        const ComSlots got = mapComSlots(variables, {adapter}, LinuxDefaults);
        int carrying = 0;
        for (const ComSlot& slot : got) {
            if (!slot.port) continue;
            ++carrying;
            EXPECT_EQ(slot.port->serialNumber, QLatin1String("A111"));
        }
        // Zero would mean that the details were lost on the way, two that one adapter was given to
        // two slots. The other seven slots hold default paths with no port behind them.
        EXPECT_EQ(carrying, 1);
    }
    // With no port present the slots still name their default devices, but a name alone must not
    // make a port appear.
    const ComSlots none = mapComSlots({}, {}, LinuxDefaults);
    for (const ComSlot& slot : none) EXPECT_FALSE(slot.port.has_value()) << slot.com;
}

// Only the known parts appear, in a fixed order: the two ids, the serial number, then a quoted
// name. A port with none of them gives an empty string.
TEST(PortDiscoveryTest, IdentityTellsWhatIsKnownOfAPort) {
    PresentPort full = usb("/dev/ttyUSB0", "A50285BI");
    PresentPort byMaker = plain("/dev/ttyACM0");
    byMaker.vendorId = 0x2341;
    // Fewer than four hex digits on purpose: the id must be padded, so 0x43 reads 0043.
    byMaker.productId = 0x43;
    // This port has no description, so the manufacturer takes its place between the quotes.
    byMaker.manufacturer = QStringLiteral("Arduino");
    const std::pair<PresentPort, const char*> cases[] = {
        {full, "0403:6001 serial A50285BI \"FT232R USB UART\""},
        {byMaker, "2341:0043 \"Arduino\""},
        {plain("/dev/ttyS0"), ""},
    };
    for (const auto& [port, expected] : cases) EXPECT_EQ(portIdentity(port), QLatin1String(expected));
}

// Joining the group helps only if it may both read and write, the bits 0060. Mode 0670 has both
// and its extra execute bit changes nothing; 0640 has only 0040, and 0600 has neither. An empty
// group name leaves no group to join, so even 0660 gets the wording about the owner.
TEST(PortDiscoveryTest, ThePermissionHintNamesTheDevicesOwnGroup) {
    const struct {
        const char* group;
        // The full mode with its file type bits, as stat gives it. The hint must print only the
        // permission part: S_IFCHR with 0640 reads 0640.
        unsigned mode;
        const char* hint;
    } cases[] = {
        {"dialout", S_IFCHR | 0660, "add your user to the dialout group (then log in again)"},
        {"uucp", S_IFCHR | 0660, "add your user to the uucp group (then log in again)"},
        {"lock", S_IFCHR | 0670, "add your user to the lock group (then log in again)"},
        // The group may only read: joining it would not help.
        {"uucp", S_IFCHR | 0640, "the device's group uucp may not open it (mode 0640); ask the administrator"},
        {"root", S_IFCHR | 0600, "the device's group root may not open it (mode 0600); ask the administrator"},
        {"", S_IFCHR | 0660, "the device's mode 0660 lets only its owner open it; ask the administrator"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        EXPECT_EQ(permissionHint(QLatin1String(c.group), c.mode), QLatin1String(c.hint));
    }
}

#if defined(Q_OS_UNIX)
// An ordinary file takes the place of a device, since the hint needs only its group and mode.
TEST(PortDiscoveryTest, TheHintForADeviceReadsItsGroupFromTheSystem) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString device = dir.filePath(QStringLiteral("ttyFake"));
    QFile file(device);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The mode of a newly created file depends on the umask of the process, so it is set outright;
    // the expected hint needs group read and write.
    ASSERT_EQ(::chmod(QFile::encodeName(device).constData(), 0660), 0);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(device).constData(), &info), 0);
    // The group is read back from the file, because on some systems a new file takes the group of
    // its directory and not that of the process. A group id without a name gives null, and the
    // test stops there.
    const struct group* entry = ::getgrgid(info.st_gid);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(permissionHintFor(device),
              QStringLiteral("add your user to the %1 group (then log in again)").arg(QString::fromLocal8Bit(entry->gr_name)));
    // Through a link, as ISDN_TA_COMn often names a device: the device's group, not the link's.
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(device, link));
    EXPECT_EQ(permissionHintFor(link), permissionHintFor(device));
    // A path that cannot be examined gives no hint at all.
    EXPECT_EQ(permissionHintFor(dir.filePath(QStringLiteral("missing"))), QString());
}
#endif

#if defined(Q_OS_WIN)
// Windows names its ports itself: COM<n> is \\.\COM<n>, with no look at the ports present;
// a variable still names another device (a network port) for its slot.
TEST(PortDiscoveryTest, OnWindowsEachSlotIsItsOwnComPortUnlessAVariableNamesAnother) {
    // Variables already set on the machine would otherwise decide the result.
    for (int com = FirstComNumber; com <= LastComNumber; ++com) qunsetenv(portVariableName(com).toLatin1().constData());
    // Configured devices are cleared as well, so that only the built-in names are left.
    setConfiguredDevices({});
    for (int com = FirstComNumber; com <= LastComNumber; ++com)
        EXPECT_EQ(devicePathForCom(com), QStringLiteral("\\\\.\\COM%1").arg(com));
    qputenv("ISDN_TA_COM2", "socket://127.0.0.1:4001");
    EXPECT_EQ(devicePathForCom(2), QStringLiteral("socket://127.0.0.1:4001"));
    const ComSlots mapped = currentComSlots();
    EXPECT_EQ(mapped[0].device, QStringLiteral("\\\\.\\COM1"));
    EXPECT_EQ(mapped[0].source, SlotSource::Default);
    EXPECT_EQ(mapped[1].device, QStringLiteral("socket://127.0.0.1:4001"));
    EXPECT_EQ(mapped[1].source, SlotSource::Variable);
    // The environment belongs to the whole process, so the variable would still be there for tests
    // that run later.
    qunsetenv("ISDN_TA_COM2");
}
#endif

TEST(PortDiscoveryTest, APortKeepsItsSlotWhenAnotherIsPluggedInLater) {
    // The TA's adapter (serial M) found on COM1; then an adapter whose serial sorts first
    // is plugged in: the TA stays COM1 for the upgrade, the newcomer takes a free slot.
    const ComSlots first = mapComSlots({}, {usb("/dev/ttyUSB0", "M500")}, LinuxDefaults);
    ASSERT_EQ(first[0].device, QLatin1String("/dev/ttyUSB0"));
    const std::vector<PresentPort> both = {usb("/dev/ttyUSB0", "M500"), usb("/dev/ttyUSB1", "A111")};
    // Serial A111 sorts before M500, so a mapping from scratch would move the newcomer to COM1.
    // This shows that the next call gets its result from the earlier map.
    ASSERT_EQ(mapComSlots({}, both, LinuxDefaults)[0].device, QLatin1String("/dev/ttyUSB1"));  // without the kept map
    // The last argument is the earlier map. M500 keeps COM1 from it, and A111 takes COM2, the
    // first free slot.
    const ComSlots later = mapComSlots({}, both, LinuxDefaults, {}, &first);
    EXPECT_EQ(later[0].device, QLatin1String("/dev/ttyUSB0"));
    EXPECT_EQ(later[1].device, QLatin1String("/dev/ttyUSB1"));
    EXPECT_EQ(later[1].source, SlotSource::Present);

    // Pulled out, its slot falls back to a default and the other port stays where it is;
    // a variable set since wins over a kept port.
    const ComSlots pulled = mapComSlots({}, {usb("/dev/ttyUSB1", "A111")}, LinuxDefaults, {}, &later);
    EXPECT_EQ(pulled[0].device, QLatin1String("/dev/ttyS0"));
    EXPECT_EQ(pulled[0].source, SlotSource::Default);
    EXPECT_EQ(pulled[1].device, QLatin1String("/dev/ttyUSB1"));
    SlotDevices variables;
    variables[0] = QStringLiteral("/tmp/ta-sim/link");
    // Both adapters are present again and the earlier map has them on COM1 and COM2. The variable
    // takes COM1, so M500 loses its place and moves to COM3, the first free slot, while A111 stays
    // on COM2.
    const ComSlots named = mapComSlots(variables, both, LinuxDefaults, {}, &later);
    EXPECT_EQ(named[0].device, QLatin1String("/tmp/ta-sim/link"));
    EXPECT_EQ(named[1].device, QLatin1String("/dev/ttyUSB1"));
    EXPECT_EQ(named[2].device, QLatin1String("/dev/ttyUSB0"));
}
