#pragma once
// A console program's standard output and standard error as text:
//
//   Terminal (while the program runs) --> TerminalPosix.cpp    isatty, TIOCGWINSZ; escape
//                                                              sequences taken as they are;
//                                                              text in the locale's encoding
//                                     --> TerminalWindows.cpp  _isatty, GetConsoleScreenBufferInfo;
//                                                              escape sequences once SetConsoleMode
//                                                              turns them on (Windows 10 on);
//                                                              text as UTF-8, the console's output
//                                                              code page UTF-8 until the end
//
// What the object changes in the console it turns back when it goes. While it lives, a
// reader that goes away (a closed pipe) makes a write fail rather than end the program:
// POSIX systems' SIGPIPE is ignored.
//
//   openOutputFile  --> POSIX: open(2) without waiting for a FIFO's reader (O_NONBLOCK),
//                       then blocking writes; Windows: QFile

#include <QFile>
#include <QString>

namespace platform {

enum class StdStream { Output, Error };

// Writes the text and flushes the stream: UTF-8 on Windows whether a console, a pipe or a
// file takes it (the JSON report is UTF-8 everywhere); the locale's encoding elsewhere.
// False when the stream did not take all of it (a closed pipe, a full disk, a terminal
// that has gone).
bool writeText(StdStream stream, const QString& text);

// Opens path for writing a program's own output (a log), created or emptied. A FIFO that no
// program reads is refused at once (why in error) rather than waited for.
bool openOutputFile(QFile& file, const QString& path, QString& error);

// One at a time in a process.
class Terminal {
public:
    // Windows: a console among the two streams shows UTF-8 from now on.
    Terminal();
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Whether the stream is a terminal (a console window on Windows).
    bool isTerminal(StdStream stream) const;
    // Its width in characters; 0 when it tells none.
    int columns(StdStream stream) const;
    // Makes the terminal act on the escape sequences that move the cursor up and erase
    // lines; false when it cannot (a console before Windows 10).
    bool takeEscapes(StdStream stream);

private:
    // What the Windows file changed, to be turned back: the output code page (0: kept) and
    // the console modes of the two streams (escape sequences turned on). The POSIX file
    // changes nothing and leaves them unused.
    [[maybe_unused]] unsigned savedCodePage_ = 0;
    [[maybe_unused]] unsigned long savedModes_[2] = {0, 0};
    [[maybe_unused]] bool modeChanged_[2] = {false, false};
};

}  // namespace platform
