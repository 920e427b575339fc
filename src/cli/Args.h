#pragma once
// The command line of isdn-ta-cli as values: which command, its ports and its options.
// Pure: parsing reads nothing but the arguments.
//
// Options are taken as GNU programs take them: global options before or after the
// command, short forms (-j, -q, -v, -h, -f FW; -jq), --opt=value and --opt value, "--"
// ends the options, and an unambiguous prefix of a long option stands for it (--fi for
// --file). A mistyped command or option names the nearest one.

#include <QByteArrayList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace cli {

enum class Command { Ports, Detect, Read, Write, Upgrade };
const char* commandName(Command command);

// How much goes to standard error while the ports run and at the end.
enum class Verbosity {
    Quiet,    // -q: only the failures and the summary
    Normal,
    Verbose,  // -v: every step of every port as well
};

struct Args {
    Command command = Command::Detect;
    QStringList ports;       // PORT arguments as given
    bool json = false;
    Verbosity verbosity = Verbosity::Normal;
    bool progress = true;    // --no-progress: false
    QString logFile;         // --log; empty when none, "-" for standard output
    // write
    QStringList sets;        // --set NAME=VALUE, in order
    QString fromFile;        // --from; "-" for standard input
    bool noVerify = false;   // no read-back of what was stored
    // write and upgrade
    bool dryRun = false;     // probe and check, send nothing more
    // upgrade
    QString firmwareFile;    // --file
    int type = 0;            // --type 1..4; 0 when not given
    bool force = false;      // upgrade even when the TA has the file's version
    QString expectVersion;   // the version after the upgrade must contain it; empty: no check
    bool keepSettings = false;  // the settings read before are those the TA has afterwards

    bool help = false;
    std::optional<Command> helpTopic;  // help for one command
    bool version = false;

    // The names of --log, --from and --file as the system gave them (POSIX: argv's
    // bytes, which need not be UTF-8, while the QStrings above hold what Qt decoded);
    // the names' UTF-8 when the system's arguments were not given.
    QByteArray logFileBytes;
    QByteArray fromFileBytes;
    QByteArray firmwareFileBytes;
};

// The arguments after the program's name. Either args or error (a usage error) is set.
// --help and --version win over everything else that follows the program's name.
// json tells whether --json was asked for, also when the arguments are refused.
// systemArguments: the same arguments as the system gave them (platform::systemArguments),
// for the file names' bytes; empty, or not matching arguments, they are not used.
struct ParsedArgs {
    std::optional<Args> args;
    QString error;
    bool json = false;
};
ParsedArgs parseArgs(const QStringList& arguments, const QByteArrayList& systemArguments = {});

// The whole usage, or one command's.
QString helpText(std::optional<Command> command = std::nullopt);
QString versionText();

// Every option's long name ("--file"), in the order the help lists them: the global
// options, then those of each command.
QStringList optionNames();
QStringList commandNames();  // with "help"

}  // namespace cli
