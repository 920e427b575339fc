#pragma once
// The command line of isdn-ta-cli as values: which command, its ports and its options.
// Pure: parsing reads nothing but the arguments.

#include <QString>
#include <QStringList>

#include <optional>

namespace cli {

enum class Command { Ports, Detect, Read, Write, Upgrade };
const char* commandName(Command command);

struct Args {
    Command command = Command::Detect;
    QStringList ports;       // PORT arguments as given
    bool json = false;
    bool noVerify = false;   // write: no read-back of what was stored
    QString logFile;         // --log; empty when none
    QStringList sets;        // --set NAME=VALUE, in order
    QString fromFile;        // --from
    QString firmwareFile;    // --file
    QString initFile;        // --init
    int type = 0;            // --type 1..4; 0 when not given
    bool help = false;
    bool version = false;
};

// The arguments after the program's name. Either args or error (a usage error) is set.
// --help and --version win over everything else that follows the program's name.
struct ParsedArgs {
    std::optional<Args> args;
    QString error;
};
ParsedArgs parseArgs(const QStringList& arguments);

QString helpText();
QString versionText();

}  // namespace cli
