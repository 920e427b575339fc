// The hold under a transfer's line pace: how long a 4 ms hold of the program's real
// backend lasts, against a plain sleep of the system at its default timer resolution
// (Windows: Sleep; elsewhere: the same nanosleep). On Windows the default resolution is
// about 15.6 ms: a plain Sleep(4) lasts that long, and a 4000-line Send2File would take
// four times its 16 s. The program's hold waits on a high-resolution timer instead
// (platform/PreciseSleep.h). Built for Linux and Windows; under wine the system is Linux's,
// so both rows look alike there: the Windows figure needs a real Windows PC.
//   pacing_bench [--holds N]
// Prints a table; asserts nothing.

#include "BenchArgs.h"
#include "platform/QtCorePlatform.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <ctime>
#endif

namespace {

constexpr int HoldMs = 4;
constexpr int DefaultHolds = 500;

struct Figures {
    double meanMs = 0;
    double p95Ms = 0;
    double maxMs = 0;
};

Figures measure(int holds, const std::function<void()>& hold) {
    std::vector<double> lasted;
    lasted.reserve(std::size_t(holds));
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < holds; ++i) {
        const qint64 before = clock.nsecsElapsed();
        hold();
        lasted.push_back(double(clock.nsecsElapsed() - before) / 1e6);
    }
    std::sort(lasted.begin(), lasted.end());
    Figures f;
    for (const double ms : lasted) f.meanMs += ms / double(holds);
    f.p95Ms = lasted[std::size_t(double(holds - 1) * 0.95)];
    f.maxMs = lasted.back();
    return f;
}

void row(const char* what, const Figures& f) {
    // A 4000-line Send2File at this pace, against its floor of 16 s.
    const double transferS = f.meanMs * 4000 / 1000;
    std::printf("| %-40s | %8.2f | %8.2f | %8.2f | %7.1f s (floor 16.0 s) |\n", what, f.meanMs, f.p95Ms, f.maxMs, transferS);
}

void plainSleep() {
#if defined(Q_OS_WIN)
    ::Sleep(HoldMs);
#else
    const timespec pause{0, long(HoldMs) * 1000000};
    ::nanosleep(&pause, nullptr);
#endif
}

constexpr char Usage[] =
    "usage: pacing_bench [--holds N]\n"
    "  N holds of 4 ms (default 500) by the program's backend, beside a plain sleep\n";

}  // namespace

int main(int argc, char** argv) {
    int holds = DefaultHolds;
    bench::parseArgs(argc, argv, "pacing_bench", Usage, {{"--holds", "N", bench::intInto(holds, 1, 10000000)}});
    QCoreApplication app(argc, argv);

    platform::QtCorePlatform platform;
    std::printf("%d holds of %d ms each\n\n", holds, HoldMs);
    std::printf("| %-40s | %8s | %8s | %8s | %-25s |\n", "hold", "mean ms", "p95 ms", "max ms", "4000 lines at this pace");
    std::printf("|%s|%s|%s|%s|%s|\n", std::string(42, '-').c_str(), std::string(10, '-').c_str(),
                std::string(10, '-').c_str(), std::string(10, '-').c_str(), std::string(27, '-').c_str());
    row("the program's hold (QtCorePlatform)", measure(holds, [&] { platform.holdMs(HoldMs); }));
#if defined(Q_OS_WIN)
    row("Sleep(4) at the default resolution", measure(holds, plainSleep));
#else
    row("nanosleep(4 ms)", measure(holds, plainSleep));
#endif
    return 0;
}
