#pragma once
// What both programs set for the whole process before their application object exists.

#include <QByteArray>

namespace platform {

inline void prepareProcess() {
#if defined(Q_OS_WIN)
    // Qt's regular expressions keep a JIT stack per thread that a thread-local destructor
    // frees when the thread ends. Under mingw's threads that destructor can run after the
    // thread-local storage itself was freed, and isdn-ta-cli.exe, whose job threads compare
    // version texts with patterns, then hung at exit. Without the JIT no thread keeps such
    // a stack; the patterns matched here are a few dozen characters against a line.
    qputenv("QT_ENABLE_REGEXP_JIT", QByteArray("0"));
#endif
}

}  // namespace platform
