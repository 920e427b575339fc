// Standard output and standard error on a POSIX system:
//   writeText    the locale's encoding (UTF-8 where the locale is), fputs, fflush
//   isTerminal   isatty
//   columns      ioctl TIOCGWINSZ
//   escapes      a terminal takes them as they are; nothing is changed, nothing turned back

#include "platform/Terminal.h"

#include <cstdio>

#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

namespace {

int descriptorOf(StdStream stream) { return stream == StdStream::Output ? STDOUT_FILENO : STDERR_FILENO; }

}  // namespace

void writeText(StdStream stream, const QString& text) {
    FILE* file = stream == StdStream::Output ? stdout : stderr;
    std::fputs(text.toLocal8Bit().constData(), file);
    std::fflush(file);
}

Terminal::Terminal() = default;

Terminal::~Terminal() = default;

bool Terminal::isTerminal(StdStream stream) const { return ::isatty(descriptorOf(stream)) == 1; }

int Terminal::columns(StdStream stream) const {
    winsize size{};
    return ::ioctl(descriptorOf(stream), TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

bool Terminal::takeEscapes(StdStream stream) { return isTerminal(stream); }

}  // namespace platform
