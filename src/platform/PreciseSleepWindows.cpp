// A high-resolution waitable timer per sleeper, made with it and closed with it; where the
// system cannot make one, Sleep with the timer resolution raised around it.

#include "platform/PreciseSleep.h"

#include <windows.h>
#include <timeapi.h>

namespace platform {

namespace {

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

constexpr UINT FinestPeriodMs = 1;

// False where the wait on the timer failed.
bool waitOn(HANDLE timer, qint64 ns) {
    LARGE_INTEGER due;
    due.QuadPart = -((ns + 99) / 100);  // relative, in 100 ns units
    if (!::SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) return false;
    return ::WaitForSingleObject(timer, INFINITE) == WAIT_OBJECT_0;
}

}  // namespace

PreciseSleeper::PreciseSleeper()
    : timer_(::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS)) {}

PreciseSleeper::~PreciseSleeper() {
    if (timer_) ::CloseHandle(static_cast<HANDLE>(timer_));
}

void PreciseSleeper::sleep(qint64 ns) {
    if (ns <= 0) return;
    if (timer_ && waitOn(static_cast<HANDLE>(timer_), ns)) return;
    ::timeBeginPeriod(FinestPeriodMs);
    ::Sleep(DWORD((ns + 999999) / 1000000));
    ::timeEndPeriod(FinestPeriodMs);
}

}  // namespace platform
