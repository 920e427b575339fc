#pragma once
// The command line of ta-sim.

#include "model/TaModel.h"

#include <optional>
#include <string>

namespace simtool {

struct SimArgs {
    std::string link;     // the path that becomes a symlink to the pseudo-terminal
    std::string capture;  // where the received firmware goes; empty: nowhere
    std::string log;      // the trace of the dialogue; empty: none
    sim::TaOptions ta;
};

inline constexpr char Usage[] =
    "usage: ta-sim --link PATH [--model ID] [--version TEXT] [--state FILE]\n"
    "  [--silent] [--error-all] [--garbage] [--dollar] [--in-upgrade]\n"
    "  [--reply-delay MS] [--erase-ms MS] [--reset-ms MS] [--hangup-after-lines N]\n"
    "  [--capture FILE] [--log FILE]\n";

// Nothing, with the reason in error, when the arguments are not usable.
std::optional<SimArgs> parseArgs(int argc, const char* const* argv, std::string& error);

}  // namespace simtool
