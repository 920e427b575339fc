// Network addresses in the port map: how they are written, and the window's settings file
// as a slot map under the environment. The window's port list showing them is
// tests/ui/options_test.cpp.

#include "serial/PortMap.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

using namespace platform;

namespace {

// Clears every ISDN_TA_COMn and the settings' slots for one test, and puts them back.
class SlotMapGuard {
public:
    // The configured table is copied before the body clears it, so the destructor can restore what
    // was there before the test.
    SlotMapGuard() : configured_(configuredDevices()) {
        for (int n = FirstComNumber; n <= LastComNumber; ++n) {
            const QByteArray name = portVariableName(n).toLatin1();
            // An unset variable is stored as nullopt, apart from one set to an empty value,
            // because qgetenv alone returns an empty array for both.
            saved_.emplace_back(name, qEnvironmentVariableIsSet(name.constData()) ? std::optional(qgetenv(name.constData()))
                                                                                   : std::nullopt);
            qunsetenv(name.constData());
        }
        setConfiguredDevices({});
    }
    ~SlotMapGuard() {
        // Numbers that were unset before the test were saved too, so a variable the test itself
        // sets, such as ISDN_TA_COM3, is removed again here.
        for (const auto& [name, value] : saved_) {
            if (value)
                qputenv(name.constData(), *value);
            else
                qunsetenv(name.constData());
        }
        setConfiguredDevices(configured_);
    }
    // A copy would restore the environment and the table a second time, possibly over a later
    // test's values.
    SlotMapGuard(const SlotMapGuard&) = delete;
    SlotMapGuard& operator=(const SlotMapGuard&) = delete;

private:
    SlotDevices configured_;
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> saved_;
};

}  // namespace

TEST(NetPortMap, AddressesAsWrittenAndRefused) {
    struct Case {
        const char* name;
        bool network;
        const char* text;  // the address written back; empty when refused
    };
    // The flag and the text are independent: true with an empty text is an address whose scheme is
    // recognised but whose host or port is refused. Port 65535 is the last one accepted, while 0
    // and 65536 are refused. The scheme is matched in either case and written back in lower case.
    const Case cases[] = {
        {"rfc2217://ts1.lab:4001", true, "rfc2217://ts1.lab:4001"},
        {"RFC2217://10.0.0.7:23", true, "rfc2217://10.0.0.7:23"},
        {"socket://127.0.0.1:65535", true, "socket://127.0.0.1:65535"},
        {"Socket://[::1]:4002", true, "socket://[::1]:4002"},
        {"rfc2217://[fe80::1%eth0]:4001", true, "rfc2217://[fe80::1%eth0]:4001"},
        {"rfc2217://ts1.lab", true, ""},
        {"rfc2217://ts1.lab:", true, ""},
        {"rfc2217://:4001", true, ""},
        {"socket://ts1:0", true, ""},
        {"socket://ts1:65536", true, ""},
        {"socket://ts1:+23", true, ""},
        {"socket://ts 1:23", true, ""},
        {"socket://::1:23", true, ""},
        {"socket://[::1:23", true, ""},
        {"/dev/ttyUSB0", false, ""},
        {"telnet://ts1:23", false, ""},
        {"COM3", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isNetAddress(QLatin1String(c.name)), c.network);
        QString error;
        const auto address = parseNetAddress(QLatin1String(c.name), &error);
        // A refused address becomes a null QString, which compares equal to the empty text of its
        // case.
        EXPECT_EQ(address ? address->text() : QString(), QLatin1String(c.text));
        // The error is filled exactly when no address comes back, so a caller may rely on either
        // one.
        EXPECT_EQ(error.isEmpty(), address.has_value()) << error.toStdString();
    }
}

TEST(NetPortMap, TheSettingsFileNamesSlotsAndTheEnvironmentWins) {
    const SlotMapGuard guard;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("isdn-ta-tool.ini"));
    std::ofstream(file.toStdString()) << "[window]\nsomething=else\n"
                                         "[ports]\nCOM3 = rfc2217://lab-pc:4001 \nCOM5=/dev/serial/by-id/ta\nCOM9=socket://x:1\n";
    const SlotDevices read = readSlotSettings(file);
    EXPECT_EQ(read[2], "rfc2217://lab-pc:4001");
    EXPECT_EQ(read[4], "/dev/serial/by-id/ta");
    for (std::size_t i : {0u, 1u, 3u, 5u, 6u, 7u}) EXPECT_EQ(read[i], QString()) << i;
    EXPECT_EQ(readSlotSettings(dir.filePath(QStringLiteral("missing.ini"))), SlotDevices{});

    // A value with a NUL (the system would read the path cut there, and so take another
    // device and another device's lock) or another control character names no device;
    // each is said once, and the other slots are read as ever.
    const QString odd = dir.filePath(QStringLiteral("odd.ini"));
    std::ofstream(odd.toStdString(), std::ios::binary)
        << std::string("[ports]\nCOM1=/dev/tty\0S5\nCOM2=/dev/tty\x01S1\nCOM4=/dev/ttyUSB7\n", 60);
    QStringList skipped;
    const SlotDevices oddRead = readSlotSettings(odd, &skipped);
    EXPECT_EQ(oddRead[0], QString());
    EXPECT_EQ(oddRead[1], QString());
    EXPECT_EQ(oddRead[3], "/dev/ttyUSB7");
    ASSERT_EQ(skipped.size(), 2) << skipped.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(skipped[0].startsWith(QStringLiteral("COM1 in "))) << skipped[0].toStdString();
    EXPECT_TRUE(skipped[0].contains(QStringLiteral("U+0000"))) << skipped[0].toStdString();
    EXPECT_TRUE(skipped[1].contains(QStringLiteral("U+0001"))) << skipped[1].toStdString();

    setConfiguredDevices(read);
    EXPECT_EQ(devicePathForCom(3), "rfc2217://lab-pc:4001");
    EXPECT_EQ(devicePathForCom(5), "/dev/serial/by-id/ta");
    ComSlots mapped = currentComSlots();
    EXPECT_EQ(mapped[2].device, "rfc2217://lab-pc:4001");
    EXPECT_EQ(mapped[2].source, SlotSource::Settings);

    qputenv("ISDN_TA_COM3", "socket://other:23");
    EXPECT_EQ(devicePathForCom(3), "socket://other:23");
    mapped = currentComSlots();
    EXPECT_EQ(mapped[2].device, "socket://other:23");
    EXPECT_EQ(mapped[2].source, SlotSource::Variable);
    EXPECT_EQ(mapped[4].source, SlotSource::Settings);

    // The file the window reads lives in the user's configuration folder.
    EXPECT_TRUE(settingsFilePath(QStringLiteral("isdn-ta-tool")).endsWith(QLatin1String("isdn-ta-tool/isdn-ta-tool.ini")))
        << settingsFilePath(QStringLiteral("isdn-ta-tool")).toStdString();
}
