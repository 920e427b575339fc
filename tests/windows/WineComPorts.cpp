/*
 * Gives a test COM1 to COM8 of a wine prefix: a script maps them, each symlink is checked, and a
 * pseudo-terminal is held open on each. Starting a TA swaps the held terminal for a simulator
 * process on the same link path. Check ready() first, since construction records failures without
 * ending the test.
 */
#include "WineComPorts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace std::chrono;

namespace {

// The prefix the wine wrapper runs the programs in.
std::string winePrefix() {
    const char* chosen = std::getenv("WINEPREFIX");
    // A WINEPREFIX that is set but empty counts as unset.
    return chosen && *chosen ? chosen : WINE_PREFIX;
}

}  // namespace

WineComPorts::WineComPorts() : ports_(winePrefix() + "/com-ports") {
    const std::string prefix = winePrefix();
    Child map({"/bin/sh", MAP_COM_PORTS, prefix}, {});
    const int status = map.waitExit(seconds(120));
    EXPECT_EQ(status, 0) << "map-com-ports.sh " << prefix << " failed";
    // Failures gather here with no early return, so one run reports every bad port.
    bool linked = status == 0;
    for (int com = 1; com <= 8; ++com) {
        std::error_code ec;
        const auto target = std::filesystem::read_symlink(prefix + "/dosdevices/com" + std::to_string(com), ec);
        EXPECT_EQ(target.string(), link(com)) << "COM" << com << " of " << prefix;
        linked = linked && !ec && target == link(com);
        auto terminal = std::make_unique<simtool::PtyLink>();
        std::string error;
        if (!terminal->open(link(com), error)) {
            ADD_FAILURE() << "COM" << com << ": " << error;
            linked = false;
        }
        empty_[std::size_t(com - 1)] = std::move(terminal);
    }
    ready_ = linked;
}

WineComPorts::~WineComPorts() {
    for (auto& ta : tas_) ta.reset();  // each ta-sim takes its link away as it ends
    for (auto& terminal : empty_) terminal.reset();
}

// com must be 1 to 8: COM3 uses index 2. The reference dies with stopTa(com).
Child& WineComPorts::startTa(int com, std::vector<std::string> options) {
    // Released first, because ta-sim needs this same link path.
    empty_[std::size_t(com - 1)].reset();
    options.insert(options.end(), {"--capture", capture(com), "--state", state(com)});
    tas_[std::size_t(com - 1)] = startSimulator(link(com), options);
    return *tas_[std::size_t(com - 1)];
}

// No empty terminal is put back afterwards.
void WineComPorts::stopTa(int com) { tas_[std::size_t(com - 1)].reset(); }

std::string WineComPorts::capture(int com) const { return dir_.path() + "/capture" + std::to_string(com); }

std::string WineComPorts::state(int com) const { return dir_.path() + "/state" + std::to_string(com); }

std::string WineComPorts::link(int com) const { return ports_ + "/com" + std::to_string(com); }
