// nanosleep, resumed after a signal until the whole time has passed.

#include "platform/PreciseSleep.h"

#include <cerrno>
#include <ctime>

namespace platform {

PreciseSleeper::PreciseSleeper() = default;
PreciseSleeper::~PreciseSleeper() = default;

void PreciseSleeper::sleep(qint64 ns) {
    if (ns <= 0) return;
    timespec left{time_t(ns / 1000000000), long(ns % 1000000000)};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace platform
