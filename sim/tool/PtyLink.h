#pragma once
// A pseudo-terminal that stands in for the TA's serial line: the program opens the slave
// through a symlink, ta-sim works the master.
//
// ta-sim keeps a descriptor of its own on the slave, so the master never sees a hang-up
// when the program closes the port, and polling it never spins on POLLHUP.

#include <string>

namespace simtool {

class PtyLink {
public:
    PtyLink() = default;
    ~PtyLink();
    PtyLink(const PtyLink&) = delete;
    PtyLink& operator=(const PtyLink&) = delete;

    // Opens the pair, makes the slave raw with echo off, and points linkPath at it
    // (an existing symlink there is replaced; any other file is left alone and refused).
    bool open(const std::string& linkPath, std::string& error);

    int master() const { return master_; }
    const std::string& slaveName() const { return slaveName_; }

    // Closes both sides: the program's reads and writes on the slave then fail.
    void hangUp();
    void removeLink();

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slaveName_;
    std::string linkPath_;
};

}  // namespace simtool
