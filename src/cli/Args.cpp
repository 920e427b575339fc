// The command line in two passes: the first walks the arguments as getopt does (the
// command, the long options a prefix stands for, short clusters, which option takes the
// next argument as its value) and words every usage error; the second hands the command's
// arguments, every option spelled out, to a QCommandLineParser that knows that command's
// options, and reads the values from it.

#include "cli/Args.h"

#include <QCommandLineParser>

#include <algorithm>
#include <map>

namespace cli {

namespace {

// One bit per command by its place in the enum: Ports 1, Detect 2, Read 4, Write 8, Upgrade 16, so
// AllCommands is 31. takes(), placed() and optionLines() call an option global when its mask
// equals AllCommands; a new command has to join that sum, or readCommand() would not register the
// global options for it.
constexpr unsigned bit(Command command) { return 1u << unsigned(command); }
constexpr unsigned AllCommands = bit(Command::Ports) | bit(Command::Detect) | bit(Command::Read) |
                                 bit(Command::Write) | bit(Command::Upgrade);

// One row serves the prefix search, the check of where an option may stand, the second pass's
// parser and the help, so a new option starts here. readCommand() must then read its value into
// Args.
struct OptionSpec {
    const char* name;       // the long name, without its dashes
    char shortName;         // 0 when none
    const char* valueName;  // nullptr for a flag
    unsigned commands;      // which commands take it; AllCommands for the global ones
    const char* help;
};

// The order of the help, and the names the shell completions know.
constexpr OptionSpec Options[] = {
    {"json", 'j', nullptr, AllCommands, "the report as one JSON object on standard output"},
    {"quiet", 'q', nullptr, AllCommands, "print only the failures and the summary"},
    {"verbose", 'v', nullptr, AllCommands, "print every step of every port as well"},
    {"no-progress", 0, nullptr, AllCommands, "no progress lines while the ports run"},
    {"log", 0, "FILE", AllCommands, "the dialogue of every port ('-': standard output)"},
    {"help", 'h', nullptr, AllCommands, "show this help and exit"},
    {"version", 0, nullptr, AllCommands, "show the version and exit"},
    {"set", 0, "NAME=VALUE", bit(Command::Write), "a setting to write (repeat for more)"},
    {"from", 0, "FILE", bit(Command::Write), "settings to write, as 'read' prints them ('-': standard input)"},
    {"no-verify", 0, nullptr, bit(Command::Write), "do not read the settings back to compare them"},
    {"file", 'f', "FW", bit(Command::Upgrade), "the firmware file"},
    {"type", 0, "N", bit(Command::Upgrade), "the window's TYPE=N (1..4): 1 and 2 probe with ATI3"},
    {"dry-run", 0, nullptr, bit(Command::Write) | bit(Command::Upgrade),
     "probe, read and check, then send nothing more; say what would be sent"},
    {"force", 0, nullptr, bit(Command::Upgrade), "upgrade even a TA that has the file's version"},
    {"expect-version", 0, "TEXT", bit(Command::Upgrade), "fail a port whose version afterwards does not contain TEXT"},
    {"keep-settings", 0, nullptr, bit(Command::Upgrade),
     "after the restart, write back the settings read before if they differ"},
};

struct CommandEntry {
    const char* name;
    Command command;
};
constexpr CommandEntry Commands[] = {
    {"ports", Command::Ports}, {"detect", Command::Detect}, {"read", Command::Read},
    {"write", Command::Write}, {"upgrade", Command::Upgrade},
};
// Kept out of Commands because it has no Command value: Scan::positional() looks for it by itself,
// and commandNames() appends it.
constexpr char HelpCommand[] = "help";

QString dashed(const OptionSpec& option) { return QStringLiteral("--") + QLatin1String(option.name); }

// Exact match, no prefixes. The pointer goes into the constant table and stays valid; single() in
// readCommand() uses it unchecked, so the names passed there must be in Options.
const OptionSpec* optionNamed(const QString& name) {
    for (const OptionSpec& option : Options)
        if (name == QLatin1String(option.name)) return &option;
    return nullptr;
}

const OptionSpec* optionWithShort(QChar c) {
    // Options without a short form hold 0 there; without the first test a NUL character in a
    // cluster would match one of them.
    for (const OptionSpec& option : Options)
        if (option.shortName != 0 && c == QLatin1Char(option.shortName)) return &option;
    return nullptr;
}

std::optional<Command> commandNamed(const QString& name) {
    for (const CommandEntry& entry : Commands)
        if (name == QLatin1String(entry.name)) return entry.command;
    return std::nullopt;
}

// Edits from a to b: a letter added, dropped, changed, or two neighbours swapped.
int editDistance(const QString& a, const QString& b) {
    const size_t n = size_t(a.size()), m = size_t(b.size());
    // d[i][j] is the distance between the first i letters of a and the first j of b. Row and
    // column 0 are the cost of building a name from nothing, or of dropping it all.
    std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1));
    for (size_t i = 0; i <= n; ++i) d[i][0] = int(i);
    for (size_t j = 0; j <= m; ++j) d[0][j] = int(j);
    for (size_t i = 1; i <= n; ++i) {
        for (size_t j = 1; j <= m; ++j) {
            const int change = a[qsizetype(i) - 1] == b[qsizetype(j) - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            // Two swapped neighbours cost one edit rather than two changes: "raed" is 1 from
            // "read". The tests on i and j keep the look two letters back inside both strings and
            // the table.
            if (i > 1 && j > 1 && a[qsizetype(i) - 1] == b[qsizetype(j) - 2] && a[qsizetype(i) - 2] == b[qsizetype(j) - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[n][m];
}

// The name nearest to what was typed, when it is near enough to be a slip: a few
// letters off, or what was typed is its start.
QString nearest(const QString& typed, const QStringList& names) {
    if (typed.isEmpty()) return {};
    QString best;
    int bestDistance = 0;
    for (const QString& name : names) {
        // A start of a name counts as one edit however much is missing, so "up" leads to
        // 'upgrade'. For commands this is a suggestion and no more: commandNamed() wants the whole
        // word.
        const int distance = name.startsWith(typed) ? 1 : editDistance(typed, name);
        // Strictly less, so of equally near names the first in the list is kept.
        if (best.isEmpty() || distance < bestDistance) {
            best = name;
            bestDistance = distance;
        }
    }
    // One edit is allowed for up to five letters typed and two from six on, where the cap below
    // holds it. "dtct" is 2 from "detect" but has four letters, so nothing is suggested.
    const int allowed = std::max<int>(1, int(typed.size()) / 3);
    return !best.isEmpty() && bestDistance <= std::min(allowed, 2) ? best : QString();
}

QString didYouMean(const QString& suggestion) {
    return suggestion.isEmpty() ? QString() : QStringLiteral("; did you mean '%1'?").arg(suggestion);
}

// Where an option's value stands among the arguments: which argument, and how many
// characters of it come before the value ("--file=", "-f"). Those characters are an
// option's own ASCII, so as many bytes come before the value in the system's argument.
struct ValuePlace {
    // An index into the arguments as typed, not into forParser, since parseArgs() looks up the
    // system's argument at the same index.
    qsizetype argument = 0;
    // 7 for "--file=fw", 2 for "-ffw", 3 for "-jffw", and 0 when the value is an argument of its
    // own.
    qsizetype offset = 0;
};

// The first pass: the arguments as getopt reads them.
class Scan {
public:
    // Keeps a reference, not a copy: the list must outlive the Scan.
    explicit Scan(const QStringList& arguments) : arguments_(arguments) {}

    // The walk goes on after a usage error, so that a later --help, --version or --json is still
    // seen; parseArgs() needs all three even when the arguments are refused. The index is a member
    // because an option that takes the next argument as its value moves it on.
    void run() {
        bool optionsEnded = false;
        for (index_ = 0; index_ < arguments_.size(); ++index_) {
            const QString& arg = arguments_[index_];
            if (optionsEnded) {
                positional(arg);
            } else if (arg == QLatin1String("--")) {
                // The "--" is handed on as well, so that the second pass also takes what follows
                // as ports: in "read -- -x" the port is "-x". The command itself may still come
                // after it.
                optionsEnded = true;
                if (!helpCommand) forParser << arg;
            } else if (arg.startsWith(QLatin1String("--"))) {
                // A lone "-" is no cluster and counts as a positional argument.
                longOption(arg);
            } else if (arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
                shortCluster(arg);
            } else {
                positional(arg);
            }
        }
    }

    std::optional<Command> command;  // the command, once known
    bool helpCommand = false;       // "help [COMMAND]"
    std::optional<Command> helpTopic;
    bool help = false;
    bool version = false;
    bool json = false;
    QString error;                   // the first usage error
    QStringList forParser;           // the command's arguments, every option spelled out
    std::map<QString, ValuePlace> valuePlaces;  // by option name, for the options given a value

private:
    // Until the command is known, just the global options are taken. The answer therefore depends
    // on how far the walk has come, and so does what a prefix stands for.
    bool takes(const OptionSpec& option) const {
        if (option.commands == AllCommands) return true;
        return command && (option.commands & bit(*command)) != 0;
    }

    void fail(const QString& text) {
        // The first error is kept, because later ones may merely follow from it.
        if (error.isEmpty()) error = text;
    }

    void positional(const QString& arg) {
        if (helpCommand) {
            if (helpTopic) {
                fail(QStringLiteral("'help' takes one COMMAND at most"));
                return;
            }
            if (const auto topic = commandNamed(arg)) {
                helpTopic = topic;
                return;
            }
            fail(unknownCommand(arg));
            return;
        }
        // The first positional argument names the command and the others are its ports, so in
        // "read help" the word "help" is a port. After an error nothing more is tried as a
        // command: one unknown word gives one message.
        if (command || !error.isEmpty()) {
            forParser << arg;
            return;
        }
        if (arg == QLatin1String(HelpCommand)) {
            helpCommand = true;
            return;
        }
        command = commandNamed(arg);
        if (!command) fail(unknownCommand(arg));
    }

    static QString unknownCommand(const QString& arg) {
        // Both values go into one arg() call, which replaces the markers in one pass: a "%2" in
        // what the user typed stays as it is. Chained calls would replace it.
        return QStringLiteral("unknown command '%1'%2").arg(arg, didYouMean(nearest(arg, commandNames())));
    }

    // The option a long name (or its start) stands for; nullptr after a usage error.
    const OptionSpec* resolve(const QString& name) {
        // A full name is returned even when the command does not take it; placed() then words the
        // refusal.
        if (const OptionSpec* exact = optionNamed(name)) return exact;
        // Options that may stand here come before the rest, so a prefix can be clear for one
        // command and not for another: "--f" is --from after "write", but --file or --force after
        // "upgrade".
        std::vector<const OptionSpec*> takenHere, anywhere;
        for (const OptionSpec& option : Options) {
            // "--=x" leaves an empty name, which every option starts with; it is to be unknown,
            // not ambiguous.
            if (!QLatin1String(option.name).startsWith(name) || name.isEmpty()) continue;
            anywhere.push_back(&option);
            if (takes(option)) takenHere.push_back(&option);
        }
        if (takenHere.size() == 1) return takenHere.front();
        // With "read --dry" one option in the whole table fits, though not for this command.
        // Returning it lets placed() say so, which tells more than "unknown option".
        if (takenHere.empty() && anywhere.size() == 1) return anywhere.front();  // says where it goes
        const auto& candidates = takenHere.empty() ? anywhere : takenHere;
        if (candidates.size() > 1) {
            QStringList names;
            for (const OptionSpec* option : candidates) names << QStringLiteral("'%1'").arg(dashed(*option));
            fail(QStringLiteral("option '--%1' is ambiguous: it could be %2").arg(name, names.join(QStringLiteral(", "))));
            return nullptr;
        }
        // Suggestions come from the options that may stand here. The names are compared without
        // their dashes, which would otherwise add to the typed length that sets the number of
        // edits allowed; the dashes are put back for the message.
        QStringList names;
        for (const OptionSpec& option : Options)
            if (takes(option)) names << QLatin1String(option.name);
        const QString suggestion = nearest(name, names);
        fail(QStringLiteral("unknown option '--%1'%2")
                 .arg(name, didYouMean(suggestion.isEmpty() ? QString() : QStringLiteral("--") + suggestion)));
        return nullptr;
    }

    // Whether the option may stand here; words why not.
    bool placed(const OptionSpec& option, const QString& typed) {
        // Global options pass before the command is looked at, which is what lets them stand on
        // either side of it.
        if (option.commands == AllCommands) return true;
        if (!command) {
            if (error.isEmpty())
                fail(QStringLiteral("option '%1' goes after the command it belongs to").arg(typed));
            return false;
        }
        if (takes(option)) return true;
        fail(QStringLiteral("option '%1' does not go with '%2'").arg(dashed(option), QLatin1String(commandName(*command))));
        return false;
    }

    void longOption(const QString& arg) {
        // The first '=' ends the name and later ones belong to the value: "--set=msn1=555" gives
        // the name "set" and the value "msn1=555", at offset 6.
        const qsizetype equals = arg.indexOf(QLatin1Char('='));
        const QString name = arg.mid(2, equals < 0 ? -1 : equals - 2);
        const OptionSpec* option = resolve(name);
        if (!option) return;
        // No value and an empty one differ: "--file" takes the next argument, while "--file=" has
        // an empty value, which single() refuses in the second pass.
        std::optional<QString> value;
        ValuePlace place{index_, equals + 1};
        if (equals >= 0) value = arg.mid(equals + 1);
        if (!option->valueName && value) {
            fail(QStringLiteral("option '%1' takes no value").arg(dashed(*option)));
            return;
        }
        if (option->valueName && !value) {
            if (index_ + 1 >= arguments_.size()) {
                fail(QStringLiteral("option '%1' needs a value").arg(dashed(*option)));
                return;
            }
            // The next argument is the value whatever it looks like, so "--from -" works and even
            // "--" can be a value. Moving the index keeps run() from reading it again as an
            // argument of its own.
            value = arguments_[++index_];
            place = {index_, 0};
        }
        take(*option, value, dashed(*option), place);
    }

    // -jq, -f FW, -fFW
    void shortCluster(const QString& arg) {
        for (qsizetype i = 1; i < arg.size(); ++i) {
            const OptionSpec* option = optionWithShort(arg[i]);
            if (!option) {
                fail(QStringLiteral("unknown option '-%1'").arg(arg[i]));
                return;
            }
            const QString typed = QStringLiteral("-") + arg[i];
            // Flags let the walk go on to the next letter; the first option with a value ends the
            // cluster, since the rest of it is that value. "-jf fw" is -j, then -f with "fw".
            if (!option->valueName) {
                take(*option, std::nullopt, typed);
                continue;
            }
            // As with getopt, an '=' is not cut off here: "-f=fw" gives the value "=fw".
            QString value = arg.mid(i + 1);
            ValuePlace place{index_, i + 1};
            if (value.isEmpty()) {
                if (index_ + 1 >= arguments_.size()) {
                    fail(QStringLiteral("option '%1' needs a value").arg(dashed(*option)));
                    return;
                }
                value = arguments_[++index_];
                place = {index_, 0};
            }
            take(*option, value, typed, place);
            return;
        }
    }

    void take(const OptionSpec& option, const std::optional<QString>& value, const QString& typed,
              ValuePlace place = {}) {
        const QLatin1String name(option.name);
        // Noted before the checks below, because parseArgs() needs these three also for "help
        // --json", where nothing goes to the second pass.
        if (name == QLatin1String("help")) help = true;
        if (name == QLatin1String("version")) version = true;
        if (name == QLatin1String("json")) json = true;
        if (!placed(option, typed) || helpCommand) return;
        // A repeated option overwrites its place. That does no harm to the file names: single()
        // refuses a second --log, --from or --file.
        if (value) valuePlaces[name] = place;
        // Always the long name, joined to its value by '=': "-f -x" becomes "--file=-x", so the
        // second parser cannot take a value that starts with a dash for an option.
        forParser << (value ? QStringLiteral("%1=%2").arg(dashed(option), *value) : dashed(option));
    }

    const QStringList& arguments_;
    qsizetype index_ = 0;
};

QCommandLineOption parserOption(const OptionSpec& option) {
    QStringList names{QLatin1String(option.name)};
    if (option.shortName) names.prepend(QString(QLatin1Char(option.shortName)));
    // Having a value name is what makes Qt expect a value, so this must agree with the test on
    // valueName in longOption() and shortCluster().
    return option.valueName ? QCommandLineOption(names, QLatin1String(option.help), QLatin1String(option.valueName))
                          : QCommandLineOption(names, QLatin1String(option.help));
}

// The second pass: the command's arguments through a parser that knows its options.
ParsedArgs readCommand(Command command, const QStringList& arguments) {
    // The json of these results is a placeholder: parseArgs() sets it from the scan, which knows
    // it even when the parser refuses the arguments.
    auto fail = [](const QString& text) { return ParsedArgs{std::nullopt, text, false}; };
    QCommandLineParser parser;
    // Lets options follow the ports, as in "write COM1 --set NAME=VALUE".
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    for (const OptionSpec& option : Options)
        if (option.commands & bit(command)) parser.addOption(parserOption(option));
    // The parser skips the first string as the program's name, so one is put in front; without it
    // the first port or option would be lost. parse() returns its error, where process() would end
    // the program.
    if (!parser.parse(QStringList{QStringLiteral("isdn-ta-cli")} + arguments)) return fail(parser.errorText());

    Args args;
    args.command = command;
    args.ports = parser.positionalArguments();
    auto isSet = [&](const char* name) { return parser.isSet(QLatin1String(name)); };
    args.json = isSet("json");
    args.progress = !isSet("no-progress");
    if (isSet("quiet") && isSet("verbose")) return fail(QStringLiteral("'--quiet' and '--verbose' do not go together"));
    args.verbosity = isSet("quiet") ? Verbosity::Quiet : isSet("verbose") ? Verbosity::Verbose : Verbosity::Normal;

    // Options that take one value: given once, not empty. (--set is repeatable.)
    QString error;
    auto single = [&](const char* name, QString& field) {
        // An option this command does not take was never added to the parser, so it is not asked
        // for; the field keeps its default. Once an error is set, later calls do nothing, and the
        // first one is reported.
        if (!error.isEmpty() || !(optionNamed(QLatin1String(name))->commands & bit(command))) return;
        const QStringList values = parser.values(QLatin1String(name));
        if (values.isEmpty()) return;
        // Twice is refused even with the same value, rather than letting the last one win.
        if (values.size() > 1) error = QStringLiteral("option '--%1' given twice").arg(QLatin1String(name));
        else if (values.first().isEmpty()) error = QStringLiteral("option '--%1' needs a value").arg(QLatin1String(name));
        else field = values.first();
    };
    QString type;
    single("log", args.logFile);
    single("from", args.fromFile);
    single("file", args.firmwareFile);
    single("type", type);
    single("expect-version", args.expectVersion);
    if (!error.isEmpty()) return fail(error);
    // sets go on as typed: that each has the form NAME=VALUE is not checked here.
    if (command == Command::Write) {
        args.sets = parser.values(QStringLiteral("set"));
        args.noVerify = isSet("no-verify");
    }
    if (command == Command::Write || command == Command::Upgrade) args.dryRun = isSet("dry-run");
    if (command == Command::Upgrade) {
        args.force = isSet("force");
        args.keepSettings = isSet("keep-settings");
    }
    // An empty text means that --type was not given, and args.type stays 0. "2x" fails the
    // conversion, "5" the range.
    if (!type.isEmpty()) {
        bool number = false;
        args.type = type.toInt(&number);
        if (!number || args.type < 1 || args.type > 4)
            return fail(QStringLiteral("--type takes 1, 2, 3 or 4, not '%1'").arg(type));
    }
    // Two writers on standard output would mix their lines, and neither the JSON nor the settings
    // could be read back. For other commands without --json, "--log -" is accepted.
    if (args.logFile == QLatin1String("-") && (args.json || command == Command::Read))
        return fail(QStringLiteral("'--log -' writes the dialogue to standard output, where %1")
                        .arg(args.json ? QStringLiteral("the JSON report goes") : QStringLiteral("'read' prints the settings")));

    // What each command needs, checked once all options are read. There is no default, so a
    // compiler that warns about unhandled enum values can point here when a command is added.
    switch (command) {
    case Command::Ports:
        if (!args.ports.isEmpty()) return fail(QStringLiteral("'ports' takes no PORT"));
        break;
    // No port is needed: the help promises all COM slots when none is given.
    case Command::Detect:
        break;
    case Command::Read:
        if (args.ports.isEmpty()) return fail(QStringLiteral("'read' needs at least one PORT"));
        break;
    case Command::Write:
        if (args.ports.isEmpty()) return fail(QStringLiteral("'write' needs at least one PORT"));
        // One of the two is enough, and both together are accepted.
        if (args.sets.isEmpty() && args.fromFile.isEmpty())
            return fail(QStringLiteral("'write' needs --set NAME=VALUE or --from FILE"));
        break;
    case Command::Upgrade:
        if (args.ports.isEmpty()) return fail(QStringLiteral("'upgrade' needs at least one PORT"));
        if (args.firmwareFile.isEmpty()) return fail(QStringLiteral("'upgrade' needs --file FW"));
        break;
    }
    return {args, {}, args.json};
}

}  // namespace

const char* commandName(Command command) {
    for (const CommandEntry& entry : Commands)
        if (entry.command == command) return entry.name;
    return "?";
}

QStringList optionNames() {
    QStringList names;
    for (const OptionSpec& option : Options) names << dashed(option);
    return names;
}

QStringList commandNames() {
    QStringList names;
    for (const CommandEntry& entry : Commands) names << QLatin1String(entry.name);
    return names << QLatin1String(HelpCommand);
}

ParsedArgs parseArgs(const QStringList& arguments, const QByteArrayList& systemArguments) {
    Scan scan(arguments);
    scan.run();
    // Before any error, so "read --bogus --help" shows the help. The word "help" is weaker than
    // the option: "help bogus" is reported as an error.
    if (scan.help || scan.version || (scan.helpCommand && scan.error.isEmpty())) {
        Args args;
        // Exactly one of help and version comes out true; with both options given, help wins.
        args.help = !scan.version || scan.help;
        args.version = scan.version && !scan.help;
        // "write --help" gives the same topic as "help write"; without a topic the overall help is
        // meant.
        args.helpTopic = scan.helpCommand ? scan.helpTopic : scan.command;
        return {args, {}, scan.json};
    }
    if (!scan.error.isEmpty()) return {std::nullopt, scan.error, scan.json};
    if (!scan.command) return {std::nullopt, QStringLiteral("no command given"), scan.json};
    ParsedArgs parsed = readCommand(*scan.command, scan.forParser);
    // Also for a refusal from readCommand(), so that the caller can report the error in the form
    // asked for.
    parsed.json = scan.json;
    if (!parsed.args) return parsed;
    // A file name is opened by the bytes it was given as: Qt's decoding of them is not
    // always the name (a byte that is not UTF-8 comes out as U+FFFD).
    auto bytesOf = [&](const char* name, const QString& value) {
        const auto found = scan.valuePlaces.find(QLatin1String(name));
        // The place is an index into arguments, so it fits the system's list only when both have
        // the same length.
        if (found != scan.valuePlaces.end() && systemArguments.size() == arguments.size()) {
            const ValuePlace& place = found->second;
            const QByteArray& given = systemArguments[place.argument];
            // A second check that both lists mean the same argument: the bytes must decode to the
            // text that was parsed. Only then are they cut, after the option's own characters;
            // "--log=x" loses 6 bytes.
            if (QString::fromLocal8Bit(given) == arguments[place.argument]) return given.mid(place.offset);
        }
        return value.toUtf8();
    };
    Args& args = *parsed.args;
    args.logFileBytes = bytesOf("log", args.logFile);
    args.fromFileBytes = bytesOf("from", args.fromFile);
    args.firmwareFileBytes = bytesOf("file", args.firmwareFile);
    return parsed;
}

namespace {

// The order of these rows is that of the overall help. A command without a row would get the
// overall help from helpText() in place of its own.
struct CommandHelp {
    Command command;
    const char* usage;
    const char* summary;  // one line of the overall help
    const char* text;
};
constexpr CommandHelp CommandHelps[] = {
    {Command::Ports, "ports", "the COM slots, their devices, whether each opens", "The COM slots, their devices, and whether each opens (and why not)."},
    {Command::Detect, "detect [PORT...]", "model and version per port (all COM slots when none is given)",
     "Probe the ports (all eight COM slots when none is given): model and version per port."},
    {Command::Read, "read PORT...", "the settings, as the TA SETTING page shows them", "Read the settings back, as the TA SETTING page does, and print them."},
    {Command::Write, "write PORT... --set NAME=VALUE... | --from FILE", "change settings, store them and read them back",
     "Change settings (on top of those read), store them, and read them back to compare.\n"
     "Setting names: country-type spid1 spid2 dial-standby codec call-type\n"
     "               msn1..msn4 sad1..sad4"},
    {Command::Upgrade, "upgrade --file FW [--type 1..4] PORT...", "upgrade the firmware",
     "Upgrade the firmware. A TA that already has the version the file names (its S0\n"
     "header) is skipped, unless --force. After the upgrade the settings are read again\n"
     "(nothing is written) and compared with those read before: a difference is a warning.\n"
     "--keep-settings then writes the old ones back, stores them and reads them back."},
};

QString optionLines(unsigned mask, bool globalOnes) {
    QString out;
    for (const OptionSpec& option : Options) {
        const bool global = option.commands == AllCommands;
        // An option in several commands appears under each: --dry-run has the bits of write and
        // upgrade. The first test keeps global options, whose mask fits every command, out of the
        // commands' own lists.
        if (global != globalOnes || !(option.commands & mask)) continue;
        // Six characters either way, so the long names line up with or without a short form.
        QString left = option.shortName ? QStringLiteral("  -%1, ").arg(QLatin1Char(option.shortName)) : QStringLiteral("      ");
        left += dashed(option);
        if (option.valueName) left += QLatin1Char(' ') + QLatin1String(option.valueName);
        // The widest left part, "--expect-version TEXT" with its indent, has 27 characters.
        // leftJustified() does not cut, so a longer one would push its help text out of the
        // column.
        out += left.leftJustified(28) + QLatin1Char(' ') + QLatin1String(option.help) + QLatin1Char('\n');
    }
    return out;
}

// Shared by the overall help and by that of each command but ports, which takes no PORT.
const char* const PortsAndStatus =
    "PORT is COM1..COM8 (through the port map, ISDN_TA_COM<n>), a device path, or a network\n"
    "port rfc2217://HOST:PORT or socket://HOST:PORT (raw TCP).\n"
    "Every port runs its own session, all at once.\n"
    "\n"
    "Exit status: 0 every port succeeded (or was skipped); 1 a port failed; 2 usage error\n"
    "or input refused (nothing sent); 3 output lost (standard output, standard error or the\n"
    "log could not take everything); 130 interrupted (SIGINT/SIGTERM/SIGHUP).\n";

}  // namespace

QString helpText(std::optional<Command> command) {
    if (command) {
        for (const CommandHelp& entry : CommandHelps) {
            if (entry.command != *command) continue;
            QString out = QStringLiteral("Usage: isdn-ta-cli [OPTION...] %1\n%2\n").arg(QLatin1String(entry.usage), QLatin1String(entry.text));
            const QString own = optionLines(bit(*command), false);
            // ports, detect and read have no options of their own, and the heading is left out for
            // them.
            if (!own.isEmpty()) out += QStringLiteral("\nOptions of '%1':\n").arg(QLatin1String(commandName(*command))) + own;
            out += QStringLiteral("\nGlobal options:\n") + optionLines(AllCommands, true);
            if (*command != Command::Ports) out += QLatin1Char('\n') + QLatin1String(PortsAndStatus);
            return out + QStringLiteral("See isdn-ta-cli(1).\n");
        }
    }
    QString out = QStringLiteral(
        "Usage: isdn-ta-cli [OPTION...] COMMAND [OPTION...] [PORT...]\n"
        "Service ISDN terminal adapters (TAs) on serial ports, many at once, without a display.\n"
        "\n"
        "Commands:\n");
    for (const CommandHelp& entry : CommandHelps)
        out += QStringLiteral("  %1\n%2%3\n").arg(QLatin1String(entry.usage), QString(10, QLatin1Char(' ')), QLatin1String(entry.summary));
    // Written out by hand because "help" has no row in CommandHelps; its ten spaces match the
    // indent of the summaries above.
    out += QStringLiteral("  help [COMMAND]\n          this help, or that of COMMAND\n");
    out += QStringLiteral("\nGlobal options (before or after the command):\n") + optionLines(AllCommands, true);
    out += QStringLiteral("\nOptions of write:\n") + optionLines(bit(Command::Write), false);
    out += QStringLiteral("\nOptions of upgrade:\n") + optionLines(bit(Command::Upgrade), false);
    out += QStringLiteral(
        "\nLong options may be shortened to any unambiguous start (--fi for --file);\n"
        "'--' ends the options.\n\n");
    return out + QLatin1String(PortsAndStatus) + QStringLiteral("See 'isdn-ta-cli help COMMAND' and isdn-ta-cli(1).\n");
}

QString versionText() {
    // ISDN_TA_VERSION has to be defined as a string literal when this is compiled.
    return QStringLiteral("isdn-ta-cli %1\n").arg(QStringLiteral(ISDN_TA_VERSION));
}

}  // namespace cli
