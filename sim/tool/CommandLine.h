/*
 * Defines what a command line amounts to for ta-sim: the action to take, the paths the program
 * itself uses, and the options of the simulated TA. main calls parseArgs first and acts on the
 * result: Help and Version print and exit, while Run goes on to open the trace and the link. The
 * two texts are kept beside the struct because a new option touches them, a field and the matching
 * chain in parseArgs, and the compiler does not check that they agree.
 */
#pragma once
// The command line of ta-sim.

#include "model/TaModel.h"

#include <optional>
#include <string>

namespace simtool {

// Simulator keeps a reference to this struct, so it has to outlive the run; main holds it until it
// returns.
struct SimArgs {
    // With Help or Version the other fields are still at their defaults, link included, so they
    // say nothing about the command line.
    enum class Action { Run, Help, Version };
    Action action = Action::Run;
    std::string link;     // the path that becomes a symlink to the pseudo-terminal
    // Written to a ".tmp" file beside it and then renamed over this path, so each transfer
    // replaces the one before.
    std::string capture;  // where the received firmware goes; empty: nowhere
    std::string log;      // the trace of the dialogue; empty: none
    // Starts with the defaults of TaOptions, and parsing overwrites only what is named. The -1
    // that turns a line count off can't be typed, since negative numbers are refused: leaving the
    // option out is the way to get it.
    sim::TaOptions ta;
};

// Goes to stderr after a parse error, and to stdout ahead of Help when help is asked for.
inline constexpr char Usage[] =
    "usage: ta-sim --link PATH [--model ID] [--firmware-version TEXT] [--state FILE]\n"
    "  [--silent] [--error-all] [--garbage] [--dollar] [--in-upgrade] [--defaults-after-upgrade]\n"
    "  [--answer-lines TEXT] [--flood] [--refuse CMD]... [--ignore CMD]...\n"
    "  [--reply-delay MS] [--erase-ms MS] [--reset-ms MS] [--hangup-after-lines N]\n"
    "  [--stall-after-lines N] [--stall-after CMD] [--stall-ms MS]\n"
    "  [--capture FILE] [--log FILE]\n"
    "       ta-sim --help | --version\n";

// The defaults quoted here, such as 10 and 1500 ms, are plain text copied from the initializers in
// TaOptions; change both together.
inline constexpr char Help[] =
    "ta-sim: a simulated ISDN terminal adapter on a pseudo-terminal.\n"
    "\n"
    "  --link PATH               symlink to the pseudo-terminal (required)\n"
    "  --model ID                answer to ATI5 (default KPX7710)\n"
    "  --firmware-version TEXT   answer to ATI0 and ATI3 (default \"ISDN TA KPX7710 V2.27\")\n"
    "  --state FILE              where AT&W0&W1 stores the settings; loaded at start\n"
    "  --silent                  never answer\n"
    "  --error-all               echo, then ERROR to every line\n"
    "  --refuse CMD              echo, then ERROR to a command that begins with CMD (repeatable)\n"
    "  --ignore CMD              echo, then no answer to a command that begins with CMD (repeatable)\n"
    "  --garbage                 answer every line with non-ASCII noise\n"
    "  --dollar                  answer ATUPG with a \"$\" line and take the file at once\n"
    "  --in-upgrade              start inside the upgrade procedure\n"
    "  --defaults-after-upgrade  come up with the factory settings after a firmware transfer\n"
    "  --answer-lines TEXT       answer every firmware record with TEXT and CR LF\n"
    "  --flood                   talk without pause: filler lines as fast as the line takes them\n"
    "  --reply-delay MS          delay of every answer (default 10)\n"
    "  --erase-ms MS             time of the flash erase (default 1500)\n"
    "  --reset-ms MS             time the TA is unreachable while it restarts (default 1500)\n"
    "  --hangup-after-lines N    close the line after N firmware records\n"
    "  --stall-after-lines N     stop reading the line after N firmware records of a transfer\n"
    "  --stall-after CMD         stop reading the line after the first command that begins with CMD\n"
    "  --stall-ms MS             how long reading stops (default 0: until ta-sim ends)\n"
    "  --capture FILE            every byte of each firmware transfer, at its end and at exit\n"
    "  --log FILE                trace of the dialogue\n"
    "  -h, --help                show this help and exit\n"
    "      --version             show the program's version and exit\n"
    "\n"
    "Exit status: 0 after a signal or a hang-up; 1 the line cannot be set up; 2 bad command line.\n"
    "See ta-sim(1).\n";

// The program's own version, from the project's.
std::string versionText();

// Nothing, with the reason in error, when the arguments are not usable. --help and
// --version win over everything else.
std::optional<SimArgs> parseArgs(int argc, const char* const* argv, std::string& error);

}  // namespace simtool
