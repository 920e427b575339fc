// PORT arguments: COM slots through the port map, device paths, and one job per device.

#include "cli/Ports.h"

#include <gtest/gtest.h>

#include <map>

using namespace cli;

namespace {

const std::map<int, QString> PortMap = {
    {1, "/dev/ttyS0"}, {2, "/tmp/link-to-usb0"}, {3, "/dev/ttyUSB0"}, {4, ""}, {5, "rfc2217://TS1.lab:4001"}};
// /tmp/link-to-usb0 is a link to /dev/ttyUSB0; /dev/gone does not exist.
const std::map<QString, QString> Canonical = {
    {"/dev/ttyS0", "/dev/ttyS0"}, {"/tmp/link-to-usb0", "/dev/ttyUSB0"}, {"/dev/ttyUSB0", "/dev/ttyUSB0"}};

ResolvedPorts resolve(const QStringList& names) {
    return resolvePorts(
        names, [](int com) { return PortMap.count(com) ? PortMap.at(com) : QString(); },
        [](const QString& path) { return Canonical.count(path) ? Canonical.at(path) : QString(); });
}

}  // namespace

TEST(CliPorts, ComSlotsAndDevicePaths) {
    const ResolvedPorts ports = resolve({"COM1", "com2", "/dev/gone"});
    ASSERT_EQ(ports.error, "");
    ASSERT_EQ(ports.targets.size(), 3u);
    EXPECT_EQ(ports.targets[0].com, 1);
    EXPECT_EQ(ports.targets[0].device, "/dev/ttyS0");
    EXPECT_EQ(ports.targets[1].com, 2);
    EXPECT_EQ(ports.targets[1].device, "/tmp/link-to-usb0");
    EXPECT_EQ(ports.targets[1].identity, "/dev/ttyUSB0");
    // A device path: the session's COM1 stands for it; a path that does not exist is
    // still a job (it fails when it cannot be opened).
    EXPECT_EQ(ports.targets[2].com, 1);
    EXPECT_EQ(ports.targets[2].device, "/dev/gone");
    EXPECT_EQ(ports.targets[2].identity, "/dev/gone");
}

TEST(CliPorts, WindowsDevicePaths) {
    // COM10 and up are reached only by their path below "\\.\"; a path with "/" works too.
    const ResolvedPorts ports = resolve({"\\\\.\\COM12", "//./COM13"});
    ASSERT_EQ(ports.error, "");
    ASSERT_EQ(ports.targets.size(), 2u);
    EXPECT_EQ(ports.targets[0].com, 1);
    EXPECT_EQ(ports.targets[0].device, "\\\\.\\COM12");
    EXPECT_EQ(ports.targets[1].device, "//./COM13");
    EXPECT_NE(resolve({"\\\\.\\COM12", "\\\\.\\COM12"}).error, "") << "one device twice";
}

TEST(CliPorts, NetworkAddressesAsPortsAndInComSlots) {
    const ResolvedPorts ports = resolve({"COM5", "socket://127.0.0.1:4002", "rfc2217://[::1]:4001"});
    ASSERT_EQ(ports.error, "");
    ASSERT_EQ(ports.targets.size(), 3u);
    EXPECT_EQ(ports.targets[0].com, 5);
    EXPECT_EQ(ports.targets[0].device, "rfc2217://TS1.lab:4001");
    EXPECT_EQ(ports.targets[0].identity, "ts1.lab:4001");
    EXPECT_EQ(ports.targets[1].device, "socket://127.0.0.1:4002");
    EXPECT_EQ(ports.targets[1].identity, "127.0.0.1:4002");
    EXPECT_EQ(ports.targets[2].identity, "::1:4001");
}

TEST(CliPorts, RefusedPorts) {
    struct Case {
        QStringList names;
        const char* error;
    };
    const Case cases[] = {
        {{"COM9"}, "'COM9' is not a port: COM1..COM8 or a device path"},
        {{"ttyUSB0"}, "'ttyUSB0' is not a port: COM1..COM8 or a device path"},
        {{"COM4"}, "COM4 has no device on this system; set ISDN_TA_COM4 to its path"},
        {{"COM1", "COM1"}, "COM1 and COM1 are the same device (/dev/ttyS0)"},
        {{"COM2", "/dev/ttyUSB0"}, "COM2 and /dev/ttyUSB0 are the same device (/dev/ttyUSB0)"},
        {{"COM3", "COM2"}, "COM3 and COM2 are the same device (/dev/ttyUSB0)"},
        // Network ports: malformed addresses are refused with the reason; one host and TCP
        // port is one device, whichever protocol names it.
        {{"rfc2217://ts1.lab"}, "'rfc2217://ts1.lab': no port: write HOST:PORT"},
        {{"socket://:4001"}, "'socket://:4001': no host"},
        {{"socket://ts1:70000"}, "'socket://ts1:70000': '70000' is not a TCP port (1..65535)"},
        {{"RFC2217://ts1:0"}, "'RFC2217://ts1:0': '0' is not a TCP port (1..65535)"},
        {{"rfc2217://fe80::1:4001"}, "'rfc2217://fe80::1:4001': an IPv6 address is written [ADDRESS]:PORT"},
        {{"rfc2217://ts1:4001/x"}, "'rfc2217://ts1:4001/x': '4001/x' is not a TCP port (1..65535)"},
        {{"COM5", "socket://ts1.LAB:4001"}, "COM5 and socket://ts1.LAB:4001 are the same device (ts1.lab:4001)"},
    };
    for (const Case& c : cases) {
        const ResolvedPorts ports = resolve(c.names);
        EXPECT_TRUE(ports.error.startsWith(QLatin1String(c.error))) << ports.error.toStdString();
        EXPECT_TRUE(ports.targets.empty());
    }
    EXPECT_EQ(comNumberOf("COM8"), 8);
    EXPECT_EQ(comNumberOf("COM0"), 0);
    EXPECT_EQ(comNumberOf("COM10"), 0);
}
