// The command line of isdn-ta-cli: what each command takes, and the usage errors.

#include "cli/Args.h"

#include <gtest/gtest.h>

#include <functional>

using namespace cli;

namespace {

// Builds the list as parseArgs expects it, starting at the first word after the program's name,
// and passes no system bytes. It takes an initializer_list, which cannot be made from a vector, so
// the table-driven tests below repeat this loop for their cases.
ParsedArgs parse(std::initializer_list<const char*> words) {
    QStringList list;
    for (const char* w : words) list << QString::fromUtf8(w);
    return parseArgs(list);
}

}  // namespace

// Walks through one accepted command line after another. Each result is asserted to hold args
// before it is dereferenced, since a refused line leaves args empty and sets error instead.
TEST(CliArgs, CommandsTakeTheirPortsAndOptions) {
    // Options and ports are mixed on purpose: the ports must come out in the order given, without
    // the words that were option values. The line also has one value joined by '=' and others
    // standing apart.
    const ParsedArgs upgrade = parse({"upgrade", "--file", "fw.s37", "--json", "COM1", "/dev/ttyUSB3", "--log=run.log",
                                      "--type", "3"});
    ASSERT_TRUE(upgrade.args) << upgrade.error.toStdString();
    EXPECT_EQ(upgrade.args->command, Command::Upgrade);
    EXPECT_EQ(upgrade.args->ports, (QStringList{"COM1", "/dev/ttyUSB3"}));
    EXPECT_EQ(upgrade.args->firmwareFile, "fw.s37");
    EXPECT_EQ(upgrade.args->type, 3);
    EXPECT_EQ(upgrade.args->logFile, "run.log");
    EXPECT_TRUE(upgrade.args->json);

    // A repeated --set adds to the list in order. In "--set=spid1=12 34" only the first '=' parts
    // the option from its value, so the value keeps its own '=' and its space: "spid1=12 34".
    const ParsedArgs write = parse({"write", "COM2", "--set", "codec=u-Law", "--set=spid1=12 34", "--from", "s.txt"});
    ASSERT_TRUE(write.args) << write.error.toStdString();
    EXPECT_EQ(write.args->sets, (QStringList{"codec=u-Law", "spid1=12 34"}));
    EXPECT_EQ(write.args->fromFile, "s.txt");
    EXPECT_FALSE(write.args->json);
    EXPECT_FALSE(write.args->noVerify) << "a write reads back what it stored unless told not to";
    const ParsedArgs unverified = parse({"write", "--no-verify", "COM2", "--set", "codec=u-Law"});
    ASSERT_TRUE(unverified.args) << unverified.error.toStdString();
    EXPECT_TRUE(unverified.args->noVerify);

    // For detect, naming no port is not an error, and the list stays empty for the caller to see.
    // The usage tests below show read refusing the same thing.
    const ParsedArgs detect = parse({"detect"});
    ASSERT_TRUE(detect.args);
    EXPECT_EQ(detect.args->command, Command::Detect);
    EXPECT_TRUE(detect.args->ports.isEmpty());

    // After "--" everything is a PORT, even what looks like an option.
    const ParsedArgs dashed = parse({"read", "--", "--odd-device-name"});
    // The "--" itself is dropped: the list holds one port, not two.
    ASSERT_TRUE(dashed.args);
    EXPECT_EQ(dashed.args->ports, QStringList{"--odd-device-name"});
}

// A request for help or the version is accepted even where the rest of the line would be refused,
// so a user who has got the options wrong can still ask for them.
TEST(CliArgs, HelpAndVersionWinOverEverythingElse) {
    struct Case {
        std::vector<const char*> words;
        // The command whose help is wanted; nullopt stands for the general help.
        std::optional<Command> topic;
    };
    // Several of these lines would fail without the help request: "upgrade --bogus --help" has an
    // unknown option and no --file, and "write -h" lacks both --set and --from. The command is
    // still recognised as the topic, whether it stands before the help option or after the word
    // help, and with global options ahead of it.
    const Case cases[] = {
        {{"--help"}, std::nullopt},
        {{"-h"}, std::nullopt},
        {{"help"}, std::nullopt},
        {{"upgrade", "--bogus", "--help"}, Command::Upgrade},
        {{"--json", "write", "-h"}, Command::Write},
        {{"read", "--he"}, Command::Read},  // a prefix of --help
        {{"help", "upgrade"}, Command::Upgrade},
        {{"-q", "help", "ports"}, Command::Ports},
    };
    for (const Case& c : cases) {
        QStringList list;
        for (const char* w : c.words) list << QString::fromUtf8(w);
        const ParsedArgs parsed = parseArgs(list);
        ASSERT_TRUE(parsed.args) << list.join(' ').toStdString() << ": " << parsed.error.toStdString();
        EXPECT_TRUE(parsed.args->help) << list.join(' ').toStdString();
        EXPECT_EQ(parsed.args->helpTopic, c.topic) << list.join(' ').toStdString();
    }
    // "frobnicate" is no command and would be refused alone; --version must win over that too.
    const ParsedArgs version = parse({"frobnicate", "--version"});
    ASSERT_TRUE(version.args);
    EXPECT_TRUE(version.args->version);
    // Only the start is compared, so a new version number needs no change here.
    EXPECT_TRUE(versionText().startsWith("isdn-ta-cli "));
}

// Each command's help names its own options and the global ones, and no other command's.
TEST(CliArgs, EachCommandsHelpListsItsOptions) {
    EXPECT_TRUE(helpText().contains("Usage: isdn-ta-cli [OPTION...] COMMAND"));
    const QString upgrade = helpText(Command::Upgrade);
    // Fragments such as "-f, --file" and "--file FW" pin how an option is laid out, with its short
    // form before the long one and the name of its value after it, not merely that it is
    // mentioned.
    for (const char* name : {"--file FW", "-f, --file", "--dry-run", "--force", "--expect-version TEXT", "--keep-settings",
                             "-j, --json", "-q, --quiet", "--no-progress", "--log FILE"})
        EXPECT_TRUE(upgrade.contains(QLatin1String(name))) << name;
    // This is a plain substring search over the whole help. "--keep-settings", which this help
    // does contain, does not match "--set" because a single hyphen stands before "settings". Prose
    // in the upgrade help that mentioned --set would fail the check.
    EXPECT_FALSE(upgrade.contains("--set"));
    const QString write = helpText(Command::Write);
    EXPECT_TRUE(write.contains("--set NAME=VALUE"));
    EXPECT_TRUE(write.contains("--no-verify"));
    EXPECT_FALSE(write.contains("--force"));
    EXPECT_FALSE(write.contains("--keep-settings"));
    EXPECT_FALSE(helpText(Command::Read).contains("--dry-run"));
    // The names the shell completions are written from.
    EXPECT_EQ(optionNames(), (QStringList{"--json", "--quiet", "--verbose", "--no-progress", "--log", "--help", "--version",
                                          "--set", "--from", "--no-verify", "--file", "--type", "--dry-run",
                                          "--force", "--expect-version", "--keep-settings"}));
    // List equality includes order, here and for the option names above, so adding, removing or
    // moving a name means changing the expected list as well.
    EXPECT_EQ(commandNames(), (QStringList{"ports", "detect", "read", "write", "upgrade", "help"}));
}

// Options as GNU programs take them: global ones on either side of the command, short
// forms and clusters, values joined or apart, prefixes of long names, "-" as a value.
TEST(CliArgs, OptionsAsGetoptTakesThem) {
    struct Case {
        std::vector<const char*> words;
        // Run on the accepted arguments. A function per case lets each one check just the fields
        // its command line touches, along with those it must leave alone.
        std::function<void(const Args&)> check;
    };
    const Case cases[] = {
        {{"--json", "-q", "upgrade", "-f", "fw.s37", "COM1"},
         [](const Args& a) {
             // --json and -q stand before the command and still apply to it, as global options; -f
             // belongs to upgrade and so comes after.
             EXPECT_TRUE(a.json);
             EXPECT_EQ(a.verbosity, Verbosity::Quiet);
             EXPECT_EQ(a.firmwareFile, "fw.s37");
             EXPECT_EQ(a.ports, QStringList{"COM1"});
         }},
        {{"upgrade", "-ffw.s37", "-jv", "COM1", "--no-progress"},
         [](const Args& a) {
             // In "-ffw.s37" the f takes a value, so the rest of the word is that value, "fw.s37",
             // and not more short options. In "-jv" the j takes none, so v is read as the next
             // option.
             EXPECT_EQ(a.firmwareFile, "fw.s37");
             EXPECT_TRUE(a.json);
             EXPECT_EQ(a.verbosity, Verbosity::Verbose);
             EXPECT_FALSE(a.progress);
         }},
        {{"upgrade", "--fi=fw.s37", "--expect", "V3.01", "--forc", "--dry", "COM1"},
         [](const Args& a) {
             // A prefix is enough once a single option of the command or a global one fits: --fi
             // can only be --file, while --f would fit --force as well and is refused in the next
             // test. A shortened name takes its value like the full one, as --expect does with
             // "V3.01".
             EXPECT_EQ(a.firmwareFile, "fw.s37");
             EXPECT_EQ(a.expectVersion, "V3.01");
             EXPECT_TRUE(a.force);
             EXPECT_TRUE(a.dryRun);
             EXPECT_FALSE(a.keepSettings);
         }},
        {{"upgrade", "-f", "fw.s37", "COM1", "--keep-settings", "--dry-run"},
         [](const Args& a) {
             EXPECT_TRUE(a.keepSettings);
             EXPECT_TRUE(a.dryRun);
             EXPECT_FALSE(a.force);
         }},
        {{"upgrade", "--k", "-f", "fw.s37", "COM1"}, [](const Args& a) { EXPECT_TRUE(a.keepSettings); }},
        // Within write, --f can only be --from.
        {{"write", "--f", "-", "COM4", "--no-v"},
         [](const Args& a) {
             // A lone "-" is taken as the value of --from, not as an option. --no-v is the
             // shortest prefix that tells --no-verify from the global --no-progress.
             EXPECT_EQ(a.fromFile, "-");
             EXPECT_TRUE(a.noVerify);
             EXPECT_FALSE(a.dryRun);
         }},
        {{"--log", "-", "detect"}, [](const Args& a) { EXPECT_EQ(a.logFile, "-"); }},
        // A value is taken as it stands, even when it looks like an option.
        {{"write", "--set", "--json", "COM1"},
         [](const Args& a) {
             // --set consumes the next word whatever it looks like, so json must stay false. That
             // "--json" is no NAME=VALUE pair is not checked at this stage.
             EXPECT_EQ(a.sets, QStringList{"--json"});
             EXPECT_FALSE(a.json);
         }},
        {{"detect", "COM1", "--", "-weird", "--json"},
         [](const Args& a) {
             // Ports from both sides of "--" end up in one list, in order, and the --json after it
             // is a port name that leaves the flag unset.
             EXPECT_EQ(a.ports, (QStringList{"COM1", "-weird", "--json"}));
             EXPECT_FALSE(a.json);
         }},
        {{"detect"},
         [](const Args& a) {
             // The defaults when no option is given: normal verbosity, progress shown, plain text.
             EXPECT_EQ(a.verbosity, Verbosity::Normal);
             EXPECT_TRUE(a.progress);
             EXPECT_FALSE(a.json);
         }},
    };
    for (const Case& c : cases) {
        QStringList list;
        for (const char* w : c.words) list << QString::fromUtf8(w);
        const ParsedArgs parsed = parseArgs(list);
        // A failed ASSERT leaves the whole test, so the cases after it are not run; it has to be
        // an ASSERT because the check below dereferences args.
        ASSERT_TRUE(parsed.args) << list.join(' ').toStdString() << ": " << parsed.error.toStdString();
        // The checks inside the functions would report only their own line on failure. The trace
        // adds the command line that was being parsed.
        SCOPED_TRACE(list.join(' ').toStdString());
        c.check(*parsed.args);
    }
}

// A slip of the keyboard is named with what was probably meant; --json is known even when
// the arguments are refused, so that the refusal can be JSON too.
TEST(CliArgs, MistakesNameTheNearestCommandOrOption) {
    struct Case {
        std::vector<const char*> words;
        const char* error;
        // Whether --json was recognised before the refusal. It is read from ParsedArgs itself,
        // because args is empty in these cases.
        bool json;
    };
    // A prefix is matched against the command's own options and the global ones first: for
    // upgrade, "--f" lists --file and --force but not write's --from. For read, "--forc" fits none
    // of those, yet it is still resolved to --force so that the message can say it does not go
    // with read. "--ver" fits both --verbose and --version, so it is refused rather than taken as
    // a request for the version. A misspelt "--jsn" does not count as --json, so json stays false
    // there.
    const Case cases[] = {
        {{"upgarde", "COM1"}, "unknown command 'upgarde'; did you mean 'upgrade'?", false},
        {{"-j", "raed", "COM1"}, "unknown command 'raed'; did you mean 'read'?", true},
        {{"help", "wirte"}, "unknown command 'wirte'; did you mean 'write'?", false},
        {{"detect", "--jsn"}, "unknown option '--jsn'; did you mean '--json'?", false},
        {{"upgrade", "--json", "--flie", "fw", "COM1"}, "unknown option '--flie'; did you mean '--file'?", true},
        {{"upgrade", "--f", "fw", "COM1"}, "option '--f' is ambiguous: it could be '--file', '--force'", false},
        {{"write", "--n", "--set", "codec=A-Law", "COM1"}, "option '--n' is ambiguous: it could be '--no-progress', '--no-verify'", false},
        {{"detect", "--ver"}, "option '--ver' is ambiguous: it could be '--verbose', '--version'", false},
        {{"--file", "fw", "upgrade", "COM1"}, "option '--file' goes after the command it belongs to", false},
        {{"read", "--dry-run", "COM1"}, "option '--dry-run' does not go with 'read'", false},
        {{"read", "--forc", "COM1"}, "option '--force' does not go with 'read'", false},
        {{"write", "--keep-settings", "--set", "codec=A-Law", "COM1"}, "option '--keep-settings' does not go with 'write'", false},
        {{"--keep-settings", "upgrade", "-f", "fw", "COM1"}, "option '--keep-settings' goes after the command it belongs to", false},
        {{"upgrade", "--keep-setings", "-f", "fw", "COM1"}, "unknown option '--keep-setings'; did you mean '--keep-settings'?", false},
        {{"detect", "-q", "-v"}, "'--quiet' and '--verbose' do not go together", false},
        {{"detect", "--json", "--log", "-"}, "'--log -' writes the dialogue to standard output, where the JSON report goes", true},
        {{"read", "--log=-", "COM1"}, "'--log -' writes the dialogue to standard output, where 'read' prints the settings", false},
        {{"help", "read", "write"}, "'help' takes one COMMAND at most", false},
        {{"upgrade", "--file", "fw", "--expect-version=", "COM1"}, "option '--expect-version' needs a value", false},
    };
    for (const Case& c : cases) {
        QStringList list;
        for (const char* w : c.words) list << QString::fromUtf8(w);
        const ParsedArgs parsed = parseArgs(list);
        EXPECT_FALSE(parsed.args) << list.join(' ').toStdString();
        // The parser's text becomes a std::string so that the contents are compared and printed;
        // the whole message must match, so any change of wording has to be made here too.
        EXPECT_EQ(parsed.error.toStdString(), c.error) << list.join(' ').toStdString();
        EXPECT_EQ(parsed.json, c.json) << list.join(' ').toStdString();
    }
}

// Covers refusals that carry no suggestion: unknown words with nothing close to them, missing
// ports, options or values, and values that do not fit.
TEST(CliArgs, UsageErrorsNameWhatIsWrong) {
    struct Case {
        std::vector<const char*> words;
        const char* error;
    };
    // The first case has no words at all, while {""} has one empty word, which counts as an
    // unknown command. A second --file is refused even though --set may repeat, since a single
    // file is kept. Flags such as --json reject a joined value instead of ignoring it, so
    // "--json=yes" is an error.
    const Case cases[] = {
        {{}, "no command given"},
        {{"flash", "COM1"}, "unknown command 'flash'"},
        {{""}, "unknown command ''"},
        {{"detect", "--frobnicate"}, "unknown option '--frobnicate'"},
        {{"upgrade", "--file", "a", "COM1", "-x"}, "unknown option '-x'"},
        {{"read"}, "'read' needs at least one PORT"},
        {{"write", "COM1"}, "'write' needs --set NAME=VALUE or --from FILE"},
        {{"upgrade", "COM1"}, "'upgrade' needs --file FW"},
        {{"upgrade", "--file"}, "option '--file' needs a value"},
        {{"upgrade", "--file", "a", "--file", "b", "COM1"}, "option '--file' given twice"},
        {{"upgrade", "--file", "a", "--type", "5", "COM1"}, "--type takes 1, 2, 3 or 4, not '5'"},
        {{"upgrade", "--file", "a", "--type", "x", "COM1"}, "--type takes 1, 2, 3 or 4, not 'x'"},
        // No upgrade sends an INIT file: an option that named one would promise what never happens.
        {{"upgrade", "--file", "a", "--init", "load4in1.s37", "COM1"}, "unknown option '--init'"},
        {{"detect", "--set", "codec=u-Law"}, "option '--set' does not go with 'detect'"},
        {{"read", "--file", "fw", "COM1"}, "option '--file' does not go with 'read'"},
        {{"ports", "COM1"}, "'ports' takes no PORT"},
        {{"detect", "--json=yes"}, "option '--json' takes no value"},
        {{"read", "--no-verify", "COM1"}, "option '--no-verify' does not go with 'read'"},
        {{"write", "--no-verify=yes", "--set", "codec=u-Law", "COM1"}, "option '--no-verify' takes no value"},
        {{"upgrade", "--file", "a", "--keep-settings=yes", "COM1"}, "option '--keep-settings' takes no value"},
    };
    for (const Case& c : cases) {
        QStringList list;
        for (const char* w : c.words) list << QString::fromUtf8(w);
        const ParsedArgs parsed = parseArgs(list);
        EXPECT_FALSE(parsed.args) << list.join(' ').toStdString();
        EXPECT_EQ(parsed.error.toStdString(), c.error) << list.join(' ').toStdString();
    }
}

// A file name is taken as the system gave it: Qt decodes a byte that is not UTF-8 as
// U+FFFD, which encoded again names another file. The bytes follow the value wherever the
// option put it: apart, after '=', in a short cluster, for a prefix of the name.
TEST(CliArgs, FileNamesKeepTheBytesTheSystemGave) {
    struct Case {
        std::vector<QByteArray> words;
        // The bytes expected for --log, --from and --file in turn; an empty one means the option
        // was not given, which also catches bytes landing on the wrong option.
        QByteArray log, from, firmware;
    };
    // A \x escape in a C++ literal runs on for as long as hex digits follow, so the character
    // after each one here must not be 0-9 or a-f. The last case is valid UTF-8, which must come
    // through unchanged as well.
    const Case cases[] = {
        {{"upgrade", "-f", "fw\xff.s37", "COM1"}, "", "", "fw\xff.s37"},
        {{"upgrade", "--file=/tmp/fw\xff.s37", "COM1", "--log", "l\xfe.txt"}, "l\xfe.txt", "", "/tmp/fw\xff.s37"},
        {{"--log=\xe9t\xe9.log", "upgrade", "-jffw\xff", "COM1"}, "\xe9t\xe9.log", "", "fw\xff"},
        {{"write", "COM1", "--fr", "s\xff.txt"}, "", "s\xff.txt", ""},
        {{"upgrade", "--fi", "gr\xc3\xbc\xc3\x9f.s37", "COM1"}, "", "", "gr\xc3\xbc\xc3\x9f.s37"},
    };
    for (const Case& c : cases) {
        QStringList list;
        QByteArrayList system;
        for (const QByteArray& w : c.words) {
            // The two lists run in parallel, word for word: the decoded text, in which a byte that
            // is not valid may already be lost, and the raw bytes it came from. The parser needs
            // both to match a value to its bytes.
            list << QString::fromLocal8Bit(w);
            system << w;
        }
        SCOPED_TRACE(list.join(' ').toStdString());
        const ParsedArgs parsed = parseArgs(list, system);
        ASSERT_TRUE(parsed.args) << parsed.error.toStdString();
        EXPECT_EQ(parsed.args->logFileBytes, c.log);
        EXPECT_EQ(parsed.args->fromFileBytes, c.from);
        EXPECT_EQ(parsed.args->firmwareFileBytes, c.firmware);
        // The names as text stay Qt's decoding, for everything but opening the file.
        EXPECT_EQ(parsed.args->firmwareFile, QString::fromLocal8Bit(c.firmware));
    }

    // Without the system's arguments (Windows gives none: its names arrive exactly), or
    // with ones that are not these, the bytes are the names' UTF-8.
    // (As Qt decodes the system's arguments: on POSIX, "fw\xef\xbf\xbd.s37".)
    const QStringList list{"upgrade", "-f", QString::fromLocal8Bit("fw\xff.s37"), "COM1"};
    // Derived from the decoded word rather than written out, so the expectation follows whatever
    // the local encoding makes of the byte 0xFF.
    const QByteArray decoded = list[2].toUtf8();
    // Three ways for the system's list not to match: it is empty, it has the same length but
    // another file name, or it agrees word for word but lacks the final "COM1". In the last one
    // the raw name is present and must still not be used, so comparing the words that exist is not
    // enough; the count has to agree too.
    for (const QByteArrayList& system : {QByteArrayList{}, QByteArrayList{"upgrade", "-f", "other.s37", "COM1"},
                                         QByteArrayList{"upgrade", "-f", "fw\xff.s37"}}) {
        const ParsedArgs parsed = parseArgs(list, system);
        ASSERT_TRUE(parsed.args) << parsed.error.toStdString();
        EXPECT_EQ(parsed.args->firmwareFileBytes, decoded) << system.join(' ').toStdString();
    }
}
