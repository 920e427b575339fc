#include "cli/Args.h"

#include <QCoreApplication>

namespace cli {

namespace {

struct CommandEntry {
    const char* name;
    Command command;
};
constexpr CommandEntry Commands[] = {
    {"ports", Command::Ports}, {"detect", Command::Detect}, {"read", Command::Read},
    {"write", Command::Write}, {"upgrade", Command::Upgrade},
};

// Which options a command takes; --json and --log go with every command that talks to a TA.
bool takesOption(Command command, const QString& option) {
    if (option == QLatin1String("--json")) return true;
    if (option == QLatin1String("--no-verify")) return command == Command::Write;
    if (option == QLatin1String("--log")) return command != Command::Ports;
    if (option == QLatin1String("--set") || option == QLatin1String("--from")) return command == Command::Write;
    if (option == QLatin1String("--file") || option == QLatin1String("--init") || option == QLatin1String("--type"))
        return command == Command::Upgrade;
    return false;
}

bool takesValue(const QString& option) {
    for (const char* name : {"--log", "--set", "--from", "--file", "--init", "--type"})
        if (option == QLatin1String(name)) return true;
    return false;
}

}  // namespace

const char* commandName(Command command) {
    for (const CommandEntry& entry : Commands)
        if (entry.command == command) return entry.name;
    return "?";
}

ParsedArgs parseArgs(const QStringList& arguments) {
    for (const QString& arg : arguments) {
        if (arg == QLatin1String("--")) break;
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            Args help;
            help.help = true;
            return {help, {}};
        }
        if (arg == QLatin1String("--version")) {
            Args version;
            version.version = true;
            return {version, {}};
        }
    }
    auto fail = [](const QString& text) { return ParsedArgs{std::nullopt, text}; };

    if (arguments.isEmpty()) return fail(QStringLiteral("no command given"));
    Args args;
    bool known = false;
    for (const CommandEntry& entry : Commands) {
        if (arguments.first() == QLatin1String(entry.name)) {
            args.command = entry.command;
            known = true;
        }
    }
    if (!known) return fail(QStringLiteral("unknown command '%1'").arg(arguments.first()));

    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (optionsEnded || !arg.startsWith(QLatin1String("--"))) {
            args.ports << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // --name=value or --name value
        const qsizetype equals = arg.indexOf(QLatin1Char('='));
        const QString option = equals < 0 ? arg : arg.left(equals);
        const bool flag = option == QLatin1String("--json") || option == QLatin1String("--no-verify");
        if (!takesValue(option) && !flag)
            return fail(QStringLiteral("unknown option '%1'").arg(option));
        if (!takesOption(args.command, option))
            return fail(QStringLiteral("option '%1' does not go with '%2'").arg(option, QLatin1String(commandName(args.command))));
        if (!takesValue(option)) {
            if (equals >= 0) return fail(QStringLiteral("option '%1' takes no value").arg(option));
            (option == QLatin1String("--json") ? args.json : args.noVerify) = true;
            continue;
        }
        QString value;
        if (equals >= 0) {
            value = arg.mid(equals + 1);
        } else {
            if (i + 1 >= arguments.size()) return fail(QStringLiteral("option '%1' needs a value").arg(option));
            value = arguments[++i];
        }
        auto once = [&](QString& field) {
            if (!field.isEmpty()) return false;
            field = value;
            return true;
        };
        bool ok = true;
        if (option == QLatin1String("--set")) {
            args.sets << value;
        } else if (option == QLatin1String("--log")) {
            ok = once(args.logFile);
        } else if (option == QLatin1String("--from")) {
            ok = once(args.fromFile);
        } else if (option == QLatin1String("--file")) {
            ok = once(args.firmwareFile);
        } else if (option == QLatin1String("--init")) {
            ok = once(args.initFile);
        } else if (option == QLatin1String("--type")) {
            bool number = false;
            const int type = value.toInt(&number);
            if (!number || type < 1 || type > 4)
                return fail(QStringLiteral("--type takes 1, 2, 3 or 4, not '%1'").arg(value));
            if (args.type != 0) ok = false;
            args.type = type;
        }
        if (!ok) return fail(QStringLiteral("option '%1' given twice").arg(option));
        if (value.isEmpty() && option != QLatin1String("--set"))
            return fail(QStringLiteral("option '%1' needs a value").arg(option));
    }

    switch (args.command) {
    case Command::Ports:
        if (!args.ports.isEmpty()) return fail(QStringLiteral("'ports' takes no PORT"));
        break;
    case Command::Detect:
        break;
    case Command::Read:
        if (args.ports.isEmpty()) return fail(QStringLiteral("'read' needs at least one PORT"));
        break;
    case Command::Write:
        if (args.ports.isEmpty()) return fail(QStringLiteral("'write' needs at least one PORT"));
        if (args.sets.isEmpty() && args.fromFile.isEmpty())
            return fail(QStringLiteral("'write' needs --set NAME=VALUE or --from FILE"));
        break;
    case Command::Upgrade:
        if (args.ports.isEmpty()) return fail(QStringLiteral("'upgrade' needs at least one PORT"));
        if (args.firmwareFile.isEmpty()) return fail(QStringLiteral("'upgrade' needs --file FW"));
        break;
    }
    return {args, {}};
}

QString helpText() {
    return QStringLiteral(
        "Usage: isdn-ta-cli COMMAND [OPTION...] [PORT...]\n"
        "Service ISDN terminal adapters (TAs) on serial ports, many at once, without a display.\n"
        "\n"
        "Commands:\n"
        "  ports                          COM slots, their devices, whether each opens (and why not)\n"
        "  detect  [PORT...]              probe ports (all eight COM slots when none is given);\n"
        "                                 model and version per port\n"
        "  read    PORT...                read the settings back, as the TA SETTING page does\n"
        "  write   PORT... --set NAME=VALUE... | --from FILE\n"
        "                                 change settings (on top of those read), store them\n"
        "                                 and read them back to compare\n"
        "  upgrade --file FW [--init FILE] [--type 1..4] PORT...\n"
        "                                 upgrade the firmware\n"
        "\n"
        "PORT is COM1..COM8 (through the port map, ISDN_TA_COM<n>) or a device path.\n"
        "Every port runs its own session, all at once.\n"
        "\n"
        "Options:\n"
        "      --json          the report as one JSON object on standard output\n"
        "      --log FILE      the dialogue of every port (times in ms, direction, port)\n"
        "      --set NAME=VALUE  a setting to write (repeat for more)\n"
        "      --no-verify     write: do not read the settings back to compare them\n"
        "      --from FILE     settings to write, in the format that 'read' prints\n"
        "      --file FW       the firmware file\n"
        "      --init FILE     the INIT file (checked like the firmware file)\n"
        "      --type N        the window's TYPE=N (1..4)\n"
        "  -h, --help          show this help and exit\n"
        "      --version       show the version and exit\n"
        "\n"
        "Setting names: country-type spid1 spid2 dial-standby codec call-type\n"
        "               msn1..msn4 sad1..sad4\n"
        "\n"
        "Exit status: 0 every port succeeded; 1 a port failed; 2 usage error or input refused\n"
        "(nothing sent); 130 interrupted (SIGINT/SIGTERM).\n"
        "See isdn-ta-cli(1).\n");
}

QString versionText() {
    return QStringLiteral("isdn-ta-cli %1\n").arg(QStringLiteral(ISDN_TA_VERSION));
}

}  // namespace cli
