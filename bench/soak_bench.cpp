// Soak: isdn-ta-cli against long-lived ta-sim processes. First many scans with read-back
// (`isdn-ta-cli read`, several simulated TAs per run), then upgrades in a row of one TA
// that answers every firmware line, each with a file of its own version. Prints one row
// per part (runs, failures, times), the resident memory of the program (its peak in the
// first and the last run) and of the simulators (at the start and the end), and every
// failure. An upgrade counts as good only when the program says it succeeded with the new
// version and the simulator received the file byte for byte; after a failed one the
// simulator, left inside its transfer, is started afresh. Asserts nothing.
//
//   soak_bench [--scans N] [--tas K] [--upgrades M] [--lines L] [--answer TEXT]
//
// Defaults are a short run (12 scans on 4 TAs, 1 upgrade of 4000 lines, answer "OK");
// the documented soak is `soak_bench --scans 200 --upgrades 20` (about 35 minutes).

#include "BenchArgs.h"
#include "ProcessSupport.h"
#include "model/Firmware.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// main runs two parts one after the other, scans and then upgrades, and each returns a Part from
// which the closing tables are printed. Both parts start simulators with startSimulator, run the
// program through runCli, and judge a run by its exit status together with its JSON report. The
// upgrades also compare the simulator's capture file with the firmware sent. All processes meet in
// one temporary directory whose file names are reused from run to run, so runs must stay strictly
// sequential.
struct Options {
    int scans = 12;
    int tas = 4;
    int upgrades = 1;
    int lines = 4000;
    std::string answer = "OK";
};

// A ta-sim on dir/name, ready when it has said so (at most 10 s).
struct Simulator {
    pid_t pid = -1;
    // Doubles as the port argument given to isdn-ta-cli.
    std::string link;
    long startKb = -1;
};

Simulator startSimulator(const std::string& dir, const std::string& name, std::vector<std::string> options) {
    Simulator sim;
    sim.link = dir + "/" + name;
    std::vector<std::string> argv{SIM_PATH, "--link", sim.link};
    argv.insert(argv.end(), options.begin(), options.end());
    const std::string out = dir + "/" + name + ".out";
    sim.pid = spawn(argv, out, dir + "/" + name + ".err");
    // 1000 polls of 10 ms make up the 10 s limit; the word is looked for in the simulator's
    // redirected output.
    for (int wait = 0; wait < 1000 && readFile(out).find("ready") == std::string::npos; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Taken after the wait, so the baseline includes what the simulator allocates while starting
    // up.
    sim.startKb = residentKb(sim.pid);
    return sim;
}

// Waiting after the signal matters beyond reaping: upgrades reads the capture file again right
// after this returns and relies on the simulator having exited.
void stop(const Simulator& sim) {
    // A default Simulator has pid -1, and kill(-1, ...) would signal every process this user may
    // signal.
    if (sim.pid <= 0) return;
    kill(sim.pid, SIGTERM);
    waitFor(sim.pid);
}

// runs counts starts of the program, while good counts ports in the scans and upgrades in the
// upgrades. The default 12 scans on 4 TAs can therefore give 3 runs and 12 good.
struct Part {
    int runs = 0;
    int good = 0;
    std::vector<double> timesMs;
    long firstPeakKb = -1, lastPeakKb = -1, maxPeakKb = -1;
    std::vector<std::string> failures;

    // Called before a run is judged, so failed runs count in the times and memory peaks too.
    void noteRun(const Exit& e, double ms) {
        ++runs;
        timesMs.push_back(ms);
        // A negative value means not set yet, so later runs leave the first figure alone.
        if (firstPeakKb < 0) firstPeakKb = e.peakKb;
        lastPeakKb = e.peakKb;
        maxPeakKb = std::max(maxPeakKb, e.peakKb);
    }
};

// Empty or malformed output yields an empty object, so a run without a usable report fails the
// field checks that follow instead of needing an error path of its own.
QJsonObject report(const std::string& path) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(readFile(path))).object();
}

// A missing or non-string value becomes an empty string and so never equals an expected text.
std::string text(const QJsonValue& value) { return value.toString().toStdString(); }

// Runs isdn-ta-cli with the given arguments; its JSON report and its exit.
Exit runCli(const std::string& dir, std::vector<std::string> args, double& ms, QJsonObject& json) {
    std::vector<std::string> argv{CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string out = dir + "/cli.json";
    const double start = monoMs();
    // The report is parsed only after the program has exited, when its output is complete. The
    // measured time runs from before the start to the exit and leaves parsing out.
    const Exit e = waitFor(spawn(argv, out, dir + "/cli.err"));
    ms = monoMs() - start;
    json = report(out);
    return e;
}

// The simulators are handed back through sims still running, so that main can read their memory
// before stopping them.
Part scans(const std::string& dir, const Options& o, std::vector<Simulator>& sims) {
    for (int i = 0; i < o.tas; ++i) sims.push_back(startSimulator(dir, "scan" + std::to_string(i), {}));
    Part part;
    int done = 0;
    while (done < o.scans) {
        // The last run takes what is left: 10 scans on 4 TAs make runs of 4, 4 and 2 ports, the
        // last on the first two simulators only.
        const int ports = std::min(o.tas, o.scans - done);
        std::vector<std::string> args{"read", "--json"};
        for (int i = 0; i < ports; ++i) args.push_back(sims[std::size_t(i)].link);
        double ms = 0;
        QJsonObject json;
        const Exit e = runCli(dir, args, ms, json);
        part.noteRun(e, ms);
        int good = 0;
        for (const QJsonValue& port : json[QStringLiteral("ports")].toArray()) {
            const QJsonObject settings = port[QStringLiteral("settings")].toObject();
            // The simulator's factory settings, read back whole.
            const bool ok = text(port[QStringLiteral("result")]) == "succeeded" &&
                            text(settings[QStringLiteral("country-type")]) == "Euro ISDN" &&
                            text(settings[QStringLiteral("dial-standby")]) == "3";
            if (ok) {
                ++good;
            } else {
                part.failures.push_back("scan run " + std::to_string(part.runs) + ", " +
                                        text(port[QStringLiteral("port")]) + ": " +
                                        text(port[QStringLiteral("result")]) + " " + text(port[QStringLiteral("reason")]));
            }
        }
        // Reported only when each port looked good, since otherwise the port entries above already
        // explain the failed run.
        if (e.status != 0 && good == ports)
            part.failures.push_back("scan run " + std::to_string(part.runs) + ": exit status " + std::to_string(e.status));
        // A non-zero exit status voids the whole run: three good ports of four with status 1 add
        // 0.
        part.good += e.status == 0 ? good : 0;
        done += ports;
        std::fprintf(stderr, "scans %d/%d (%.1f s)\n", done, o.scans, ms / 1000);
    }
    return part;
}

// sim refers to the caller's object, so after a restart main still measures and stops the
// simulator that is running last.
Part upgrades(const std::string& dir, const Options& o, Simulator& sim, int& restarts) {
    const std::string capture = dir + "/capture";
    const std::vector<std::string> simOptions{"--answer-lines", o.answer, "--capture", capture};
    sim = startSimulator(dir, "upgrade", simOptions);
    Part part;
    // Used only in failure texts, to tell which version an upgrade started from.
    std::string oldVersion = "ISDN TA KPX7710 V2.27";
    for (int i = 1; i <= o.upgrades; ++i) {
        char version[64];
        // Consecutive upgrades get different versions, so a version left from the previous one
        // cannot pass as success. The modulo keeps two digits: upgrade 7 gives V4.07, upgrade 100
        // gives V4.00.
        std::snprintf(version, sizeof version, "ISDN TA KPX7710 V4.%02d", i % 100);
        const std::string firmware = dir + "/fw.s37";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the program opens it.
        std::ofstream(firmware, std::ios::binary | std::ios::trunc)
            << sim::generateFirmware({o.lines, version, sim::DefaultRecordLength});
        // Keeps the bytes of an earlier upgrade from being taken for this one's.
        std::filesystem::remove(capture);

        double ms = 0;
        QJsonObject json;
        const Exit e = runCli(dir, {"upgrade", "--json", "--file", firmware, sim.link}, ms, json);
        part.noteRun(e, ms);
        const QJsonArray ports = json[QStringLiteral("ports")].toArray();
        // With no port in the report, the empty object makes the result and version checks below
        // fail.
        const QJsonObject port = ports.isEmpty() ? QJsonObject() : ports[0].toObject();
        // Collects each finding rather than stopping at the first; staying empty is what makes the
        // upgrade good.
        std::string problem;
        if (e.status != 0) problem += "exit status " + std::to_string(e.status) + "; ";
        if (text(port[QStringLiteral("result")]) != "succeeded")
            problem += text(port[QStringLiteral("result")]) + ": " + text(port[QStringLiteral("reason")]) + "; ";
        if (text(port[QStringLiteral("new-version")]) != version)
            problem += "new version \"" + text(port[QStringLiteral("new-version")]) + "\"; ";
        const std::string received = readFile(capture);
        // The expected bytes are the file after linesWithCr, not the file as it lies on disk.
        if (received != linesWithCr(readFile(firmware)))
            problem += "the TA received " + std::to_string(received.size()) + " bytes, not the file; ";
        if (problem.empty()) {
            ++part.good;
            oldVersion = version;
        } else {
            // A TA left inside its transfer answers nothing more, as a real one would; a
            // fresh simulator lets the next upgrades count on their own. Its capture at
            // exit shows how far the file got.
            stop(sim);
            // Read again after the stop, because the earlier read happened while the simulator was
            // still running.
            const std::size_t got = readFile(capture).size();
            problem += "the TA was left with " + std::to_string(got) + " of " +
                       std::to_string(linesWithCr(readFile(firmware)).size()) + " bytes; simulator restarted";
            part.failures.push_back("upgrade " + std::to_string(i) + " (from " + oldVersion + "): " + problem);
            std::filesystem::remove(capture);
            sim = startSimulator(dir, "upgrade", simOptions);
            ++restarts;
            // The fresh simulator has taken none of the earlier upgrades, so the starting version
            // applies again.
            oldVersion = "ISDN TA KPX7710 V2.27";
        }
        std::fprintf(stderr, "upgrades %d/%d (%.1f s)%s\n", i, o.upgrades, ms / 1000, problem.empty() ? "" : " FAILED");
    }
    return part;
}

std::string kb(long value) { return value < 0 ? "?" : std::to_string(value) + " kB"; }

constexpr char Usage[] =
    "usage: soak_bench [--scans N] [--tas K] [--upgrades M] [--lines L] [--answer TEXT]\n"
    "  isdn-ta-cli against long-lived ta-sim processes: N scans with read-back, K TAs per run\n"
    "  (default 12 on 4), then M upgrades (default 1) of an L-line file (default 4000, at least\n"
    "  2) to one TA that answers every line with TEXT (default OK)\n";
// Counts beyond this are typing mistakes, not soaks.
constexpr long MostRuns = 100000;

}  // namespace

int main(int argc, char** argv) {
    Options o;
    bench::parseArgs(argc, argv, "soak_bench", Usage,
                     {{"--scans", "N", bench::intInto(o.scans, 0, MostRuns)},
                      {"--tas", "K", bench::intInto(o.tas, 1, MostRuns)},
                      {"--upgrades", "M", bench::intInto(o.upgrades, 0, MostRuns)},
                      {"--lines", "L", bench::intInto(o.lines, 2, MostRuns)},
                      {"--answer", "TEXT", [&](const std::string& value) {
                           o.answer = value;
                           return true;
                       }}});
    setenv("LC_ALL", "C", 1);
    char tmpl[] = "/tmp/isdn-soak-bench.XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string dir = tmpl;

    std::vector<Simulator> scanSims;
    const Part scan = scans(dir, o, scanSims);
    std::vector<long> scanSimEndKb;
    for (const Simulator& s : scanSims) scanSimEndKb.push_back(residentKb(s.pid));
    for (const Simulator& s : scanSims) stop(s);

    Simulator upgradeSim;
    int restarts = 0;
    const Part upgrade = upgrades(dir, o, upgradeSim, restarts);
    const long upgradeSimEndKb = residentKb(upgradeSim.pid);
    stop(upgradeSim);

    auto medianS = [](std::vector<double> v) {
        if (v.empty()) return 0.0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2] / 1000;
    };
    auto maxS = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()) / 1000; };

    std::printf("isdn-ta-cli soak against ta-sim: %d scans with read-back (%d TAs per run), then %d upgrades in a row "
                "of a %d-line file to one TA that answers every line with \"%s\"\n\n",
                o.scans, o.tas, o.upgrades, o.lines, o.answer.c_str());
    std::printf("| %-32s | %-5s | %-6s | %-6s | %-12s | %-12s |\n", "part", "runs", "good", "failed", "median run",
                "slowest run");
    std::printf("|%s|%s|%s|%s|%s|%s|\n", std::string(34, '-').c_str(), std::string(7, '-').c_str(),
                std::string(8, '-').c_str(), std::string(8, '-').c_str(), std::string(14, '-').c_str(),
                std::string(14, '-').c_str());
    char scanName[64], upgradeName[64];
    std::snprintf(scanName, sizeof scanName, "scans with read-back (%d ports)", o.scans);
    std::snprintf(upgradeName, sizeof upgradeName, "upgrades, byte for byte");
    std::printf("| %-32s | %-5d | %-6d | %-6d | %9.1f s  | %9.1f s  |\n", scanName, scan.runs, scan.good,
                o.scans - scan.good, medianS(scan.timesMs), maxS(scan.timesMs));
    std::printf("| %-32s | %-5d | %-6d | %-6d | %9.1f s  | %9.1f s  |\n", upgradeName, upgrade.runs, upgrade.good,
                o.upgrades - upgrade.good, medianS(upgrade.timesMs), maxS(upgrade.timesMs));

    std::printf("\n| %-48s | %-12s | %-12s | %-12s |\n", "resident memory", "at the start", "at the end", "highest");
    std::printf("|%s|%s|%s|%s|\n", std::string(50, '-').c_str(), std::string(14, '-').c_str(),
                std::string(14, '-').c_str(), std::string(14, '-').c_str());
    std::printf("| %-48s | %-12s | %-12s | %-12s |\n", "isdn-ta-cli read, peak of the first/last run",
                kb(scan.firstPeakKb).c_str(), kb(scan.lastPeakKb).c_str(), kb(scan.maxPeakKb).c_str());
    std::printf("| %-48s | %-12s | %-12s | %-12s |\n", "isdn-ta-cli upgrade, peak of the first/last run",
                kb(upgrade.firstPeakKb).c_str(), kb(upgrade.lastPeakKb).c_str(), kb(upgrade.maxPeakKb).c_str());
    for (std::size_t i = 0; i < scanSims.size(); ++i)
        std::printf("| %-48s | %-12s | %-12s | %-12s |\n", ("ta-sim of the scans, TA " + std::to_string(i + 1)).c_str(),
                    kb(scanSims[i].startKb).c_str(), kb(scanSimEndKb[i]).c_str(), "");
    std::printf("| %-48s | %-12s | %-12s | %-12s |\n",
                restarts ? ("ta-sim of the upgrades (the last of " + std::to_string(restarts + 1) + ")").c_str()
                         : "ta-sim of the upgrades",
                kb(upgradeSim.startKb).c_str(), kb(upgradeSimEndKb).c_str(), "");

    std::printf("\nfailures: %zu\n", scan.failures.size() + upgrade.failures.size());
    for (const std::string& f : scan.failures) std::printf("  %s\n", f.c_str());
    for (const std::string& f : upgrade.failures) std::printf("  %s\n", f.c_str());
    std::fflush(stdout);
    std::filesystem::remove_all(dir);
    // A soak with a failed run is no figure to quote: the status says so to a script.
    return scan.failures.empty() && upgrade.failures.empty() && scan.good == o.scans && upgrade.good == o.upgrades ? 0 : 1;
}
