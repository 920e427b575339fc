#pragma once
// isdn-ta-cli as a whole: the command line, the checks made before anything is sent, one
// PortJob per port, progress on standard error, signals, the report and the exit status.

namespace cli {

// Needs the QCoreApplication; argc and argv as it left them (they give the file names'
// bytes). Returns the exit status.
int runCli(int argc, char** argv);

}  // namespace cli
