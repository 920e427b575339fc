/*
 * Answers the options that print a text and end: it picks the option out of the arguments, builds
 * the whole text as a QString and writes it to standard output in one go. The port list is the
 * only answer that depends on the machine; it takes the COM slots and the open test as parameters,
 * and runInfoOption supplies the real ones. Nothing is kept between calls.
 */
#include "app/Options.h"

#include "core/Convert.h"
#include "serial/LocalPort.h"

#include <cstdio>

namespace app {

namespace {

// A slot with no source leaves the switch and shares the final "-" with any value outside the
// enum. There is no default label, so a compiler that checks switches can point out a newly added
// source.
QString sourceName(const platform::ComSlot& slot) {
    switch (slot.source) {
    case platform::SlotSource::Variable:
        return platform::portVariableName(slot.com);
    case platform::SlotSource::Settings:
        return QStringLiteral("settings");
    case platform::SlotSource::Present:
        return QStringLiteral("present");
    case platform::SlotSource::Default:
        return QStringLiteral("default");
    case platform::SlotSource::None:
        break;
    }
    return QStringLiteral("-");
}

QString orDash(const QString& text) { return text.isEmpty() ? QStringLiteral("-") : text; }

}  // namespace

// The outer loop runs over the arguments, so their order decides and not the table's: "--version
// --help" gives Version. Arguments that match nothing are passed over, and nullopt means none
// matched.
std::optional<InfoOption> infoOption(const QStringList& args) {
    const std::pair<const char16_t*, InfoOption> options[] = {
        {u"--help", InfoOption::Help}, {u"--version", InfoOption::Version}, {u"--list-ports", InfoOption::ListPorts}};
    for (const QString& arg : args)
        for (const auto& [name, option] : options)
            if (sameTextAscii(arg, name)) return option;
    return std::nullopt;
}

// The settings file's path replaces %1, the only place marker; another percent sign followed by a
// digit in this text would be taken for a marker too.
QString helpText() {
    return QStringLiteral(
        "Usage: isdn-ta-tool [AUTOOFF] [DEBUG] [FILE=upgrade-file] [IFILE=init-file] [TYPE=1..4] [CHINESE]\n"
        "       isdn-ta-tool --help | --version | --list-ports\n"
        "\n"
        "Finds the ISDN terminal adapter on COM1..COM8, upgrades its firmware and reads and\n"
        "writes its settings, in a window.\n"
        "\n"
        "  AUTOOFF       no port scan at start\n"
        "  DEBUG         show the debug console and the upgrade script\n"
        "  FILE=name     the upgrade file\n"
        "  IFILE=name    the INIT (loader) file, used by upgrade types 1 and 2\n"
        "  TYPE=1..4     the upgrade type (3 is the default)\n"
        "  CHINESE       Chinese (Taiwan) captions on the UPGRADE page\n"
        "  --list-ports  print each COM slot, its device and whether it opens, and end\n"
        "  --version     print the version and end\n"
        "  --help        print this text and end\n"
        "\n"
        "Options are compared without regard to letter case; any other argument is ignored.\n"
        "ISDN_TA_COM1..ISDN_TA_COM8 name the device of a COM slot, else the keys COM1..COM8 of\n"
        "the [ports] group in %1; a device may be a network port,\n"
        "rfc2217://HOST:PORT or socket://HOST:PORT. The slots left take the serial ports\n"
        "present, then fixed defaults (--list-ports shows the result).\n")
        .arg(platform::settingsFilePath(QStringLiteral("isdn-ta-tool")));
}

QString versionText() { return QStringLiteral("isdn-ta-tool %1\n").arg(QStringLiteral(ISDN_TA_VERSION)); }

// Works in two passes, because a column's width is known only once every slot has its row. The
// open test runs during the first pass, slot by slot, so a slow device holds back the whole list.
QString portListText(const platform::ComSlots& comSlots, const std::function<QString(const QString&)>& openFailure) {
    struct Row {
        QString port, device, from, usb, opens;
    };
    std::vector<Row> rows;
    // Holds the longest text seen in each measured column, starting from the headings so that no
    // column gets narrower than its title. PORT has a fixed width, and OPENS comes last and needs
    // no padding.
    Row widths{QStringLiteral("PORT"), QStringLiteral("DEVICE"), QStringLiteral("FROM"), QStringLiteral("USB"), {}};
    for (const platform::ComSlot& slot : comSlots) {
        Row row;
        row.port = QStringLiteral("COM%1").arg(slot.com);
        row.device = orDash(slot.device);
        if (slot.port && !slot.port->stableName.isEmpty() && slot.port->stableName != slot.device)
            row.device += QStringLiteral(" (") + slot.port->stableName + QLatin1Char(')');
        row.from = sourceName(slot);
        row.usb = orDash(slot.port ? platform::portIdentity(*slot.port) : QString());
        // A network address replaces whatever the USB column got from the port, which is "-" when
        // the slot has no port.
        if (const auto address = platform::parseNetAddress(slot.device))
            row.usb = address->protocol == platform::NetAddress::Protocol::Rfc2217 ? QStringLiteral("network, RFC 2217")
                                                                                   : QStringLiteral("network, raw TCP");
        if (slot.device.isEmpty()) {
            row.opens = QStringLiteral("no: no device on this system; set %1").arg(platform::portVariableName(slot.com));
        } else {
            const QString why = openFailure(slot.device);
            row.opens = why.isEmpty() ? QStringLiteral("yes") : QStringLiteral("no: ") + why;
        }
        // Measured after the stable name was added, so the text in parentheses counts towards the
        // width.
        widths.device = widths.device.size() >= row.device.size() ? widths.device : row.device;
        widths.from = widths.from.size() >= row.from.size() ? widths.from : row.from;
        widths.usb = widths.usb.size() >= row.usb.size() ? widths.usb : row.usb;
        rows.push_back(row);
    }
    const auto line = [&widths](const Row& r) {
        // Two spaces part the columns: a longest device text of 12 characters gives a field of 14,
        // and "COM8" fills 4 of the 6 for PORT.
        return r.port.leftJustified(6) + r.device.leftJustified(widths.device.size() + 2) +
               r.from.leftJustified(widths.from.size() + 2) + r.usb.leftJustified(widths.usb.size() + 2) + r.opens +
               QLatin1Char('\n');
    };
    QString out = line({QStringLiteral("PORT"), QStringLiteral("DEVICE"), QStringLiteral("FROM"), QStringLiteral("USB"),
                        QStringLiteral("OPENS")});
    for (const Row& row : rows) out += line(row);
    return out;
}

int runInfoOption(InfoOption option) {
    QString text;
    switch (option) {
    case InfoOption::Help:
        text = helpText();
        break;
    case InfoOption::Version:
        text = versionText();
        break;
    case InfoOption::ListPorts:
        text = portListText(platform::currentComSlots(), platform::openFailureReason);
        break;
    }
    // The text is converted to the locale's encoding; the temporary byte array lives until fputs
    // returns.
    std::fputs(text.toLocal8Bit().constData(), stdout);
    // Buffered text may be written only at this flush, so an error such as a full disk can first
    // show here and turns the exit status to 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace app
