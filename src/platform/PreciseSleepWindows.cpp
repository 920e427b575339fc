// A high-resolution waitable timer per thread (each session's thread sleeps on its own),
// made on the thread's first sleep and closed when the thread ends; where the system
// cannot make one, Sleep with the timer resolution raised around it.

#include "platform/PreciseSleep.h"

#include <windows.h>
#include <timeapi.h>

namespace platform {

namespace {

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

constexpr UINT FinestPeriodMs = 1;

class ThreadTimer {
public:
    ThreadTimer()
        : handle_(::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS)) {}
    ~ThreadTimer() {
        if (handle_) ::CloseHandle(handle_);
    }
    ThreadTimer(const ThreadTimer&) = delete;
    ThreadTimer& operator=(const ThreadTimer&) = delete;

    // False where the system has no high-resolution timer (or the wait failed).
    bool sleep(qint64 ns) {
        if (!handle_) return false;
        LARGE_INTEGER due;
        due.QuadPart = -((ns + 99) / 100);  // relative, in 100 ns units
        if (!::SetWaitableTimer(handle_, &due, 0, nullptr, nullptr, FALSE)) return false;
        return ::WaitForSingleObject(handle_, INFINITE) == WAIT_OBJECT_0;
    }

private:
    HANDLE handle_;
};

}  // namespace

void sleepPrecisely(qint64 ns) {
    if (ns <= 0) return;
    thread_local ThreadTimer timer;
    if (timer.sleep(ns)) return;
    ::timeBeginPeriod(FinestPeriodMs);
    ::Sleep(DWORD((ns + 999999) / 1000000));
    ::timeEndPeriod(FinestPeriodMs);
}

}  // namespace platform
