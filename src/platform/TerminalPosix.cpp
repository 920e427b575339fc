// Standard output and standard error on a POSIX system:
//   writeText    the locale's encoding (UTF-8 where the locale is), fputs, fflush; its
//                errors as a result (SIGPIPE ignored while the Terminal lives)
//   isTerminal   isatty
//   columns      ioctl TIOCGWINSZ
//   escapes      a terminal takes them as they are; nothing is changed, nothing turned back

#include "platform/Terminal.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

namespace {

int descriptorOf(StdStream stream) { return stream == StdStream::Output ? STDOUT_FILENO : STDERR_FILENO; }

struct sigaction foundPipeAction {};
bool pipeActionFound = false;

}  // namespace

bool writeText(StdStream stream, const QString& text) {
    FILE* file = stream == StdStream::Output ? stdout : stderr;
    const bool written = std::fputs(text.toLocal8Bit().constData(), file) >= 0;
    const bool flushed = std::fflush(file) == 0;
    // A stream that failed once is asked again next time: a full disk may have room later.
    std::clearerr(file);
    return written && flushed;
}

bool openOutputFile(QFile& file, const QString& path, QString& error) {
    // O_NONBLOCK only for the open: a FIFO without a reader fails with ENXIO instead of
    // holding the program until one comes.
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = errno == ENXIO ? QStringLiteral("it is a FIFO that no program reads") : QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        error = file.errorString();
        ::close(fd);
        return false;
    }
    return true;
}

Terminal::Terminal() {
    // A reader that goes (a pipe into head, a closed terminal) is a write error to report,
    // never the end of a program that may be in the middle of a firmware transfer.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    pipeActionFound = ::sigaction(SIGPIPE, &ignore, &foundPipeAction) == 0;
}

Terminal::~Terminal() {
    if (pipeActionFound) ::sigaction(SIGPIPE, &foundPipeAction, nullptr);
    pipeActionFound = false;
}

bool Terminal::isTerminal(StdStream stream) const { return ::isatty(descriptorOf(stream)) == 1; }

int Terminal::columns(StdStream stream) const {
    winsize size{};
    return ::ioctl(descriptorOf(stream), TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

bool Terminal::takeEscapes(StdStream stream) { return isTerminal(stream); }

}  // namespace platform
