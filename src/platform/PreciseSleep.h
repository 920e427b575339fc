#pragma once
// The sleep under every hold of the Qt backends. A transfer paces its lines 4 ms apart
// with holds, so the sleep must end close to when it was asked to, whatever the system's
// default timer granularity:
//   POSIX    nanosleep: the kernel's high-resolution timers
//   Windows  a high-resolution waitable timer (Windows 10 1803 and later); where there is
//            none, the system's timer resolution raised to 1 ms for the length of the
//            sleep (the default is about 15.6 ms, which would stretch 4 ms to 15.6)
//
// The sleeper is an object its owner keeps (a session's platform, on the session's own
// thread), not thread-local storage: a thread-local with a destructor runs that destructor
// at thread exit, and under mingw's threads that can come after the storage itself was
// freed, which hung isdn-ta-cli.exe's exit after its job threads ended.

#include <QtGlobal>

namespace platform {

class PreciseSleeper {
public:
    PreciseSleeper();
    ~PreciseSleeper();
    PreciseSleeper(const PreciseSleeper&) = delete;
    PreciseSleeper& operator=(const PreciseSleeper&) = delete;

    // The calling thread sleeps ns nanoseconds, and a little more, as sleeps do. One
    // thread at a time.
    void sleep(qint64 ns);

private:
#if defined(Q_OS_WIN)
    void* timer_ = nullptr;  // the waitable timer's handle, or none
#endif
};

}  // namespace platform
