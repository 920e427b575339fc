#pragma once
// The options that ask the program about itself rather than start the window: --help,
// --version and --list-ports. They are handled before any window or display is needed;
// every other argument is the window's (AUTOOFF, DEBUG, FILE=, ...) or is ignored.

#include "serial/PortMap.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace app {

enum class InfoOption { Help, Version, ListPorts };

// The first of --help, --version and --list-ports among the arguments (the program's
// own path left out), compared without regard to letter case as the window's options are.
std::optional<InfoOption> infoOption(const QStringList& args);

QString helpText();
QString versionText();

// One line per COM slot: its device, where the device came from, the USB identity of
// the port (for a network address its protocol) and whether it opens (for a network
// address: whether it connects). openFailure(device): empty when it opens, else why not.
QString portListText(const platform::ComSlots& comSlots, const std::function<QString(const QString&)>& openFailure);

// Prints what the option asks for on standard output; the program's exit status.
int runInfoOption(InfoOption option);

}  // namespace app
