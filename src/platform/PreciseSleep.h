#pragma once
// The sleep under every hold of the Qt backends. A transfer paces its lines 4 ms apart
// with holds, so the sleep must end close to when it was asked to, whatever the system's
// default timer granularity:
//   POSIX    nanosleep: the kernel's high-resolution timers
//   Windows  a high-resolution waitable timer (Windows 10 1803 and later); where there is
//            none, the system's timer resolution raised to 1 ms for the length of the
//            sleep (the default is about 15.6 ms, which would stretch 4 ms to 15.6)

#include <QtGlobal>

namespace platform {

// The calling thread sleeps ns nanoseconds, and a little more, as sleeps do.
void sleepPrecisely(qint64 ns);

}  // namespace platform
