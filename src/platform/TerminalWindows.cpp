// Standard output and standard error on Windows:
//   writeText    a console: the characters themselves (WriteConsoleW), whatever its code
//                page; a pipe or a file: UTF-8 bytes, fwrite, fflush (the C runtime's text
//                mode makes "\n" CR LF); its errors as a result (a closed pipe is EPIPE
//                there, no signal)
//   openOutputFile  QFile (a named pipe is not waited for by a plain open)
//   isTerminal   _isatty on the stream's descriptor, and a console's mode to be had
//   columns      GetConsoleScreenBufferInfo: the console window's width
//   escapes      SetConsoleMode with ENABLE_VIRTUAL_TERMINAL_PROCESSING (Windows 10 on);
//                an older console refuses it
//   code page    SetConsoleOutputCP(CP_UTF8) while the Terminal lives, when a stream is a
//                console, for whatever else writes UTF-8 to it; turned back at the end

#include "platform/Terminal.h"

#include <algorithm>
#include <cstdio>

#include <io.h>
#include <windows.h>

namespace platform {

namespace {

// Older SDK headers lack it.
constexpr DWORD VirtualTerminalProcessing = 0x0004;
// Characters per console write: older consoles refuse writes much longer than this.
constexpr qsizetype MaxConsoleWrite = 8192;

int slotOf(StdStream stream) { return stream == StdStream::Output ? 0 : 1; }

int descriptorOf(StdStream stream) { return stream == StdStream::Output ? _fileno(stdout) : _fileno(stderr); }

HANDLE consoleOf(StdStream stream) { return ::GetStdHandle(stream == StdStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE); }

}  // namespace

bool writeText(StdStream stream, const QString& text) {
    FILE* file = stream == StdStream::Output ? stdout : stderr;
    std::fflush(file);  // what the C runtime holds goes first
    const HANDLE console = consoleOf(stream);
    DWORD mode = 0;
    if (::GetConsoleMode(console, &mode)) {
        // A console takes the characters themselves: no code page comes between.
        for (qsizetype from = 0; from < text.size();) {
            DWORD written = 0;
            const DWORD count = DWORD(std::min<qsizetype>(text.size() - from, MaxConsoleWrite));
            if (!::WriteConsoleW(console, text.utf16() + from, count, &written, nullptr) || written == 0) return false;
            from += written;
        }
        return true;
    }
    const QByteArray bytes = text.toUtf8();
    const bool written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file) == size_t(bytes.size());
    const bool flushed = std::fflush(file) == 0;
    std::clearerr(file);
    return written && flushed;
}

bool openOutputFile(QFile& file, const QString& path, QString& error) {
    file.setFileName(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return true;
    error = file.errorString();
    return false;
}

Terminal::Terminal() {
    if (!isTerminal(StdStream::Output) && !isTerminal(StdStream::Error)) return;
    const UINT codePage = ::GetConsoleOutputCP();
    if (codePage != 0 && codePage != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) savedCodePage_ = codePage;
}

Terminal::~Terminal() {
    for (const StdStream stream : {StdStream::Output, StdStream::Error}) {
        const int slot = slotOf(stream);
        if (modeChanged_[slot]) ::SetConsoleMode(consoleOf(stream), DWORD(savedModes_[slot]));
    }
    if (savedCodePage_ != 0) ::SetConsoleOutputCP(savedCodePage_);
}

bool Terminal::isTerminal(StdStream stream) const {
    // _isatty says yes to any character device, NUL among them: only a console has a mode.
    DWORD mode = 0;
    return _isatty(descriptorOf(stream)) != 0 && ::GetConsoleMode(consoleOf(stream), &mode);
}

int Terminal::columns(StdStream stream) const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(consoleOf(stream), &info)) return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

bool Terminal::takeEscapes(StdStream stream) {
    const HANDLE console = consoleOf(stream);
    DWORD mode = 0;
    if (!isTerminal(stream) || !::GetConsoleMode(console, &mode)) return false;
    if (mode & VirtualTerminalProcessing) return true;
    if (!::SetConsoleMode(console, mode | VirtualTerminalProcessing)) return false;
    const int slot = slotOf(stream);
    if (!modeChanged_[slot]) {
        savedModes_[slot] = mode;
        modeChanged_[slot] = true;
    }
    return true;
}

}  // namespace platform
