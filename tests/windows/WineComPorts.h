#pragma once
// The wine prefix's COM1..COM8 for the tests over local COM ports. Each COMn of the prefix
// is the link <prefix>/com-ports/comn (map-com-ports.sh), and while a test runs each link
// is a pseudo-terminal: ta-sim's where the test puts a TA, else one this process holds
// with nothing behind it, which opens and never answers, as a PC's port with no cable.
// At the end every link is gone again: a COM port of the prefix then opens nothing.

#include "e2e/Harness.h"

#include "tool/PtyLink.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class WineComPorts {
public:
    // Maps the prefix's ports (WINEPREFIX, else the Windows build's own prefix), all empty.
    WineComPorts();
    ~WineComPorts();
    WineComPorts(const WineComPorts&) = delete;
    WineComPorts& operator=(const WineComPorts&) = delete;

    // Whether every COM1..COM8 of the prefix is a link of this set, each holding a terminal.
    bool ready() const { return ready_; }

    // ta-sim with options on COM<com>, its capture and state in a directory of its own.
    Child& startTa(int com, std::vector<std::string> options = {});
    // Ends the TA on COM<com> (ta-sim writes its capture as it ends).
    void stopTa(int com);
    std::string capture(int com) const;
    // The settings file of the TA on COM<com> (ta-sim writes it as the TA stores).
    std::string state(int com) const;

private:
    std::string link(int com) const;

    std::string ports_;  // <prefix>/com-ports
    TempDir dir_;
    std::array<std::unique_ptr<simtool::PtyLink>, 8> empty_;
    std::array<std::unique_ptr<Child>, 8> tas_;
    bool ready_ = false;
};
