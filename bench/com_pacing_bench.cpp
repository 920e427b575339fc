// The pace of a 4000-line Send2File on a local serial port, as the TA receives it:
// isdn-ta-cli's upgrade against ta-sim,
//   - on this system over a pseudo-terminal;
//   - with --windows-build DIR, also isdn-ta-cli.exe of that Windows build (scripts/windows.sh)
//     under wine, on the wine prefix's COM3 with a pseudo-terminal behind it, the way the
//     wine tests reach a local COM port (tests/windows/WineComPorts.h).
// Each run is timed by ta-sim's trace, from the first firmware bytes it received to the
// end record, and set against the floor of 4000 lines at 4 ms. Under wine the timers are
// this system's, so the row says what the Windows build's pacing and wine's serial layer
// add, not what a Windows PC's timers would: that figure needs a real PC.
//   com_pacing_bench [--windows-build DIR] [--runs N]
// Prints a table; asserts nothing.

#include "BenchArgs.h"
#include "e2e/CliRun.h"
#include "e2e/Harness.h"
#include "windows/WineComPorts.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

using namespace std::chrono;

namespace {

constexpr int Lines = 4000;
constexpr double FloorMs = Lines * 4.0;
const std::string Firmware = std::string(SAMPLE_DIR) + "/fw-4000.s37";

constexpr char Usage[] =
    "usage: com_pacing_bench [--windows-build DIR] [--runs N]\n"
    "  a 4000-line Send2File of isdn-ta-cli's upgrade against ta-sim over a pseudo-terminal,\n"
    "  timed at ta-sim against its floor of 16000 ms; with --windows-build, also the Windows\n"
    "  build's isdn-ta-cli.exe under wine on the wine prefix's COM3. N runs of each (1).\n";

// The milliseconds from ta-sim's "transfer began" note to its "transfer ended" one, or a
// negative number when the trace lacks either.
double transferMs(const std::string& trace) {
    std::istringstream lines(trace);
    double began = -1, ended = -1;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        double ms = 0;
        std::string mark, what;
        words >> ms >> mark >> what;
        if (mark != "--" || what != "transfer") continue;
        std::string event;
        words >> event;
        if (event == "began") began = ms;
        if (event.rfind("ended", 0) == 0 && began >= 0 && ended < 0) ended = ms;
    }
    return began >= 0 && ended >= 0 ? ended - began : -1;
}

void row(const char* system, const char* port, int run, const CliRun& cli, const std::string& trace) {
    const double ms = transferMs(trace);
    if (cli.status != 0 || ms < 0) {
        std::printf("| %-22s | %-10s | %3d | %-36s |\n", system, port, run,
                    ("failed (exit " + std::to_string(cli.status) + ")").c_str());
        std::fputs(cli.out.c_str(), stderr);
        std::fflush(stdout);
        return;
    }
    std::printf("| %-22s | %-10s | %3d | %9.0f ms | %8.0f ms | %7.3f |\n", system, port, run, ms, FloorMs, ms / FloorMs);
    std::fflush(stdout);  // each row as soon as it is measured: a run lasts minutes
}

void nativeRun(int run) {
    TempDir dir;
    const std::string link = dir.path() + "/ttyTA", trace = dir.path() + "/ta-sim.log";
    auto sim = startSimulator(link, {"--log", trace});
    const CliProgram cli{{CLI_PATH}, [](int) { return "/nonexistent/com"; }};
    const CliRun done = runCliProgram(cli, {"upgrade", "--file", Firmware, link}, seconds(600), {});
    sim.reset();
    row("isdn-ta-cli (native)", "pty", run, done, readFile(trace));
}

void wineRun(const std::string& windowsBuild, int run) {
    WineComPorts com;
    if (!com.ready()) {
        std::printf("| %-22s | %-10s | %3d | %-36s |\n", "isdn-ta-cli.exe (wine)", "COM3", run, "the prefix's COM ports are not mapped");
        return;
    }
    TempDir dir;
    const std::string trace = dir.path() + "/ta-sim.log";
    com.startTa(3, {"--log", trace});
    // Every slot's variable empty: COMn is the prefix's own \\.\COMn.
    const CliProgram cli{{windowsBuild + "/wine-run", windowsBuild + "/bin/isdn-ta-cli.exe"}, [](int) { return ""; }};
    const CliRun done = runCliProgram(cli, {"upgrade", "--file", Firmware, "COM3"}, seconds(600), {});
    com.stopTa(3);
    row("isdn-ta-cli.exe (wine)", "COM3", run, done, readFile(trace));
}

}  // namespace

int main(int argc, char** argv) {
    std::string windowsBuild;
    long runs = 1;
    bench::parseArgs(argc, argv, "com_pacing_bench", Usage,
                     {{"--windows-build", "DIR", [&](const std::string& v) { return !(windowsBuild = v).empty(); }},
                      {"--runs", "N", [&](const std::string& v) { return bench::wholeNumber(v, 1, 100, runs); }}});
    if (!windowsBuild.empty()) setenv("WINEPREFIX", (windowsBuild + "/wine").c_str(), 1);

    std::printf("| %-22s | %-10s | %3s | %12s | %11s | %7s |\n", "program", "port", "run", "Send2File", "floor",
                "ratio");
    std::printf("|%s|%s|%s|%s|%s|%s|\n", std::string(24, '-').c_str(), std::string(12, '-').c_str(),
                std::string(5, '-').c_str(), std::string(14, '-').c_str(), std::string(13, '-').c_str(),
                std::string(9, '-').c_str());
    for (int run = 1; run <= runs; ++run) nativeRun(run);
    if (!windowsBuild.empty())
        for (int run = 1; run <= runs; ++run) wineRun(windowsBuild, run);
    return 0;
}
