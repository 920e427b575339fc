// --help, --version and --list-ports: which argument asks for them, and what they print.
// The program itself answering them without a display is tests/e2e/options_e2e_test.cpp.

#include "app/Options.h"

#include <gtest/gtest.h>

#include <set>

using namespace app;
using platform::ComSlot;
using platform::ComSlots;
using platform::PresentPort;
using platform::SlotSource;

TEST(InfoOptionTest, OnlyTheWholeArgumentAsksAndTheFirstWins) {
    const struct {
        QStringList args;
        std::optional<InfoOption> option;
    } cases[] = {
        {{}, std::nullopt},
        {{"--help"}, InfoOption::Help},
        {{"--HELP"}, InfoOption::Help},  // letter case does not matter, as for the window's options
        {{"--version"}, InfoOption::Version},
        {{"--List-Ports"}, InfoOption::ListPorts},
        {{"DEBUG", "FILE=fw.abs", "--version"}, InfoOption::Version},
        {{"--list-ports", "--help"}, InfoOption::ListPorts},
        // Anything else stays the window's: an option, a value, or ignored.
        {{"FILE=--help"}, std::nullopt},
        {{"--help=1"}, std::nullopt},
        {{"-h", "help", "-version", "--list"}, std::nullopt},
        {{"AUTOOFF", "DEBUG", "TYPE=2", "CHINESE"}, std::nullopt},
        // Only ASCII letters match in either case: the long s and the Kelvin sign, which
        // Unicode folds to "s" and "k", are other characters.
        {{QString::fromUtf8("--ver\u017Fion"), QString::fromUtf8("--li\u017Ft-ports")}, std::nullopt},
        {{QString::fromUtf8("--\u212Aelp"), QStringLiteral("--HeLp")}, InfoOption::Help},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(infoOption(c.args), c.option);
    }
}

TEST(InfoOptionTest, HelpNamesEveryOptionAndVersionTheProjectsVersion) {
    const QString help = helpText();
    for (const char* option : {"AUTOOFF", "DEBUG", "FILE=", "IFILE=", "TYPE=1..4", "CHINESE", "--list-ports",
                               "--version", "--help", "ISDN_TA_COM1"})
        EXPECT_TRUE(help.contains(QLatin1String(option))) << option;
    EXPECT_TRUE(help.startsWith(QLatin1String("Usage: isdn-ta-tool ")));
    // Compared whole, so the closing newline counts too; the help text is checked only for its
    // start and for the names it must hold.
    EXPECT_EQ(versionText(), QStringLiteral("isdn-ta-tool %1\n").arg(QLatin1String(ISDN_TA_VERSION)));
}

TEST(PortListTest, EachSlotWithItsDeviceSourceIdentityAndWhetherItOpens) {
    PresentPort adapter;
    adapter.device = QStringLiteral("/dev/ttyUSB1");
    adapter.stableName = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A111-if00-port0");
    adapter.serialNumber = QStringLiteral("A111");
    adapter.description = QStringLiteral("FT232R USB UART");
    adapter.vendorId = 0x0403;
    adapter.productId = 0x6001;

    ComSlots comSlots;
    // The array counts from 0 and COM numbers from 1. Slots 3 to 7 get nothing but this number,
    // which makes them COM4 to COM8 without a device.
    for (int i = 0; i < platform::ComSlotCount; ++i) comSlots[std::size_t(i)].com = i + 1;
    comSlots[0] = {1, adapter.device, SlotSource::Present, adapter};
    comSlots[1] = {2, QStringLiteral("/tmp/ta-sim/link"), SlotSource::Variable, std::nullopt};
    comSlots[2] = {3, QStringLiteral("/dev/ttyS0"), SlotSource::Default, std::nullopt};
    // COM4..COM8 have no device (macOS without variables).

    std::set<QString> asked;
    // An empty string means the device opens; any other text is the reason printed after "no: ".
    // Each device asked about is recorded for the last check.
    const auto openFailure = [&asked](const QString& device) {
        asked.insert(device);
        return device == QLatin1String("/dev/ttyS0")
                   ? QStringLiteral("Permission denied; add your user to the uucp group (then log in again)")
                   : QString();
    };
    // One heading and eight slots give 9 lines. The count is asserted because the lines are
    // indexed below.
    const QStringList lines = portListText(comSlots, openFailure).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 9);
    // Runs of spaces shrink to one, so the words are compared whatever the column widths.
    const auto fields = [](const QString& line) { return line.simplified(); };
    EXPECT_EQ(fields(lines[0]), "PORT DEVICE FROM USB OPENS");
    // The USB ids are printed as four hex digits, keeping the leading zero: 0x0403 becomes 0403.
    EXPECT_EQ(fields(lines[1]), "COM1 /dev/ttyUSB1 (/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A111-if00-port0) "
                                "present 0403:6001 serial A111 \"FT232R USB UART\" yes");
    EXPECT_EQ(fields(lines[2]), "COM2 /tmp/ta-sim/link ISDN_TA_COM2 - yes");
    EXPECT_EQ(fields(lines[3]),
              "COM3 /dev/ttyS0 default - no: Permission denied; add your user to the uucp group (then log in again)");
    for (int com = 4; com <= 8; ++com)
        EXPECT_EQ(fields(lines[com]), QStringLiteral("COM%1 - - - no: no device on this system; set ISDN_TA_COM%1").arg(com));
    // Columns line up: the source column starts at the same place on every line.
    const qsizetype from = lines[0].indexOf(QLatin1String("FROM"));
    // Uses the raw lines, since simplified() would remove the padding. COM1's device text is far
    // longer than COM3's, so equal positions show that the column is padded.
    EXPECT_EQ(lines[1].indexOf(QLatin1String("present")), from);
    EXPECT_EQ(lines[3].indexOf(QLatin1String("default")), from);
    // Only devices are tried; a slot without one is not opened.
    EXPECT_EQ(asked, (std::set<QString>{"/dev/ttyUSB1", "/tmp/ta-sim/link", "/dev/ttyS0"}));
}

// Network ports in the list: their protocol beside the device, and why one does not connect.
TEST(NetPortMap, ThePortListShowsNetworkPortsWithTheirProtocolAndWhetherTheyConnect) {
    ComSlots comSlots;
    for (int i = 0; i < platform::ComSlotCount; ++i) comSlots[std::size_t(i)].com = i + 1;
    comSlots[0] = {1, QStringLiteral("rfc2217://lab-pc:4001"), SlotSource::Settings, std::nullopt};
    comSlots[1] = {2, QStringLiteral("socket://lab-pc:4002"), SlotSource::Variable, std::nullopt};
    const auto connectFailure = [](const QString& device) {
        return device.startsWith(QLatin1String("socket")) ? QStringLiteral("connection refused (is the server running on that port?)")
                                                          : QString();
    };
    const QStringList lines = portListText(comSlots, connectFailure).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[1].simplified(), "COM1 rfc2217://lab-pc:4001 settings network, RFC 2217 yes");
    EXPECT_EQ(lines[2].simplified(),
              "COM2 socket://lab-pc:4002 ISDN_TA_COM2 network, raw TCP no: connection refused (is the server running on that port?)");
}
