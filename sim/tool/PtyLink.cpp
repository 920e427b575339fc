/*
 * Creates a raw pseudo-terminal pair, publishes its slave through a symlink and later takes both
 * down. The descriptors and linkPath_ record how far open() got, so the destructor can run
 * hangUp() and removeLink() after a failure half-way as well as after success.
 */
#include "tool/PtyLink.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace simtool {

namespace {

// Reads errno, so call it straight after the failed call, before another library call can change
// it.
std::string failure(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

PtyLink::~PtyLink() {
    hangUp();
    removeLink();
}

bool PtyLink::open(const std::string& linkPath, std::string& error) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) {
        error = failure("posix_openpt");
        return false;
    }
    if (grantpt(master_) != 0 || unlockpt(master_) != 0) {
        error = failure("grantpt/unlockpt");
        return false;
    }
    const char* name = ptsname(master_);
    if (!name) {
        error = failure("ptsname");
        return false;
    }
    slaveName_ = name;
    slave_ = ::open(slaveName_.c_str(), O_RDWR | O_NOCTTY);
    if (slave_ < 0) {
        error = failure("open slave");
        return false;
    }
    termios tio{};
    if (tcgetattr(slave_, &tio) != 0) {
        error = failure("tcgetattr");
        return false;
    }
    cfmakeraw(&tio);
    cfsetispeed(&tio, B115200);
    cfsetospeed(&tio, B115200);
    if (tcsetattr(slave_, TCSANOW, &tio) != 0) {
        error = failure("tcsetattr");
        return false;
    }
    // O_NONBLOCK is added to the flags already set, so those survive; a read with nothing waiting
    // then returns at once with EAGAIN.
    const int flags = fcntl(master_, F_GETFL);
    if (flags < 0 || fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) {
        error = failure("fcntl");
        return false;
    }

    // lstat looks at the link itself, so a dangling link left by an earlier run is found and
    // replaced too.
    struct stat st{};
    if (lstat(linkPath.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            error = linkPath + " exists and is not a symlink";
            return false;
        }
        if (unlink(linkPath.c_str()) != 0) {
            error = failure("unlink");
            return false;
        }
    }
    if (symlink(slaveName_.c_str(), linkPath.c_str()) != 0) {
        error = failure("symlink");
        return false;
    }
    // Set only once the symlink exists: after an earlier failure removeLink() finds it empty and
    // touches nothing.
    linkPath_ = linkPath;
    return true;
}

// The descriptors go back to -1, so a second call, such as the destructor's after an explicit one,
// does nothing.
void PtyLink::hangUp() {
    if (master_ >= 0) {
        ::close(master_);
        master_ = -1;
    }
    if (slave_ >= 0) {
        ::close(slave_);
        slave_ = -1;
    }
}

void PtyLink::removeLink() {
    if (linkPath_.empty()) {
        return;
    }
    // Only our own link: another ta-sim may have taken the path over meanwhile.
    char target[4096];
    // readlink adds no terminating zero; n is the length of the target, or -1 on failure.
    const ssize_t n = readlink(linkPath_.c_str(), target, sizeof target - 1);
    if (n >= 0 && std::string(target, static_cast<std::size_t>(n)) == slaveName_) {
        unlink(linkPath_.c_str());
    }
    linkPath_.clear();
}

}  // namespace simtool
