// isdn-ta-cli upgrading simulated TAs, each its own ta-sim process on a pseudo-terminal:
// one alone, then 4, 16 and 32 at once. Prints per run the wall time (start of the
// program to its exit), its ratio to one TA against its target, the slowest port's own
// time, and the program's CPU time (user and system) in all and per TA.
// Then, in the same run, one TA over RFC 2217 through ser2net on 127.0.0.1 beside the same
// over its local pseudo-terminal: the settings read-back (isdn-ta-cli read, the median of
// three pairs) and an upgrade with the 4000-line sample, with the ratio network / local.
// Every port must succeed, and each simulator must have received every firmware line
// unaltered and in order (its capture is compared with the file, line by line); the
// read-back must bring the simulator's stored settings back, the same over both lines. A
// port that did not is named in a row's note, and its row says "failed" with how many of
// its runs did not succeed and how they exited, in place of its ratio. A failed run or a
// lost or altered byte or setting makes the bench say so on standard error and exit with
// status 1. Times are not asserted.
// Most of an upgrade's time is the dialogue's own fixed waits (about 65 s), so the whole
// run takes some fifteen minutes; --tas 32 alone takes about half of that, the network
// rows about four minutes.
//
//   cli_bench [--tas N,N,...] [--network-only] [FIRMWARE...]
//       default: --tas 4,16,32 and the sample files fw-small.s37 and fw-4000.s37;
//       --network-only: the network rows and the local ones they compare with, nothing else

#include "BenchArgs.h"
#include "ProcessSupport.h"
#include "Ser2netSupport.h"
#include "model/Settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr char Usage[] =
    "usage: cli_bench [--tas N,N,...] [--network-only] [FIRMWARE...]\n"
    "  isdn-ta-cli upgrading simulated TAs: one alone, then N at once for each N of --tas\n"
    "  (default 4,16,32), for each FIRMWARE (default: the samples fw-small.s37 and\n"
    "  fw-4000.s37); then one TA over RFC 2217 beside the same locally.\n"
    "  --network-only   the network rows alone\n";
// Each simulated TA is a process of its own beside the program.
constexpr long MaxTas = 256;

// Four at once share two cores with four simulators; from 16 on the transfers' own pacing
// is what is left to lose.
double targetRatio(int count) { return count <= 4 ? 1.15 : 1.05; }
// Over a network port the job waits for what it waited for locally; loopback and ser2net
// may add little more than their turn per answer.
constexpr double NetworkTargetRatio = 1.03;

struct RunResult {
    int status = -1;  // the program's exit status; -1 when it was not started
    double wallMs = 0;
    double slowestPortMs = 0;
    double cpuMs = 0;
    bool ok = false;
    std::vector<std::string> problems;
    std::vector<std::string> lostBytes;  // lines that did not arrive as sent
    std::vector<QJsonObject> settings;   // per port, as the report gives them
};

std::vector<std::string> splitCr(const std::string& bytes) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : bytes) {
        if (c == '\r') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line + " (no CR)");
    return lines;
}

// Empty when the capture is the bytes sent; else the first line that differs.
std::string firstDifference(const std::string& sent, const std::string& received) {
    if (sent == received) return {};
    const std::vector<std::string> want = splitCr(sent), got = splitCr(received);
    for (size_t i = 0; i < want.size(); ++i) {
        if (i >= got.size())
            return "only " + std::to_string(got.size()) + " of " + std::to_string(want.size()) + " lines arrived";
        if (got[i] != want[i])
            return "line " + std::to_string(i + 1) + " arrived as \"" + got[i].substr(0, 60) + "\", sent \"" +
                   want[i].substr(0, 60) + "\"";
    }
    return std::to_string(got.size() - want.size()) + " lines more than sent arrived";
}

// Where isdn-ta-cli reaches each simulator: its pseudo-terminal, or an rfc2217:// address
// of a ser2net of its own that serves that pseudo-terminal.
enum class Line { Local, Rfc2217 };

// isdn-ta-cli with args on count simulated TAs at once, each a ta-sim with its settings
// stored in stateText (unless empty) and every firmware transfer captured; when firmware
// is not empty, each capture must be that file's lines.
RunResult runCli(const std::string& dir, const std::vector<std::string>& args, int count, Line line,
                 const std::string& firmware = {}, const std::string& stateText = {}) {
    RunResult r;
    std::vector<pid_t> sims;
    std::vector<std::string> ports, captures;
    std::vector<std::unique_ptr<Ser2net>> servers;
    for (int i = 0; i < count; ++i) {
        const std::string link = dir + "/ta" + std::to_string(i);
        captures.push_back(dir + "/capture" + std::to_string(i));
        std::filesystem::remove(captures.back());
        std::vector<std::string> simArgv{SIM_PATH, "--link", link, "--capture", captures.back()};
        if (!stateText.empty()) {
            const std::string state = dir + "/state" + std::to_string(i);
            std::ofstream(state, std::ios::trunc) << stateText;
            simArgv.insert(simArgv.end(), {"--state", state});
        }
        const std::string out = dir + "/sim" + std::to_string(i) + ".out";
        sims.push_back(spawn(simArgv, out));
        for (int wait = 0; wait < 1000 && readFile(out).find("ready") == std::string::npos; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (line == Line::Local) {
            ports.push_back(link);
            continue;
        }
        servers.push_back(std::make_unique<Ser2net>(link));
        if (!servers.back()->ready()) r.problems.push_back("ta" + std::to_string(i) + ": ser2net did not start");
        ports.push_back(servers.back()->address());
    }
    std::vector<std::string> argv{CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back("--json");
    argv.insert(argv.end(), ports.begin(), ports.end());
    const std::string reportFile = dir + "/report.json";
    std::filesystem::remove(reportFile);  // a run that did not start must not read the last one's

    if (r.problems.empty()) {
        const double start = monoMs();
        const Exit exit = waitFor(spawn(argv, reportFile, dir + "/cli.err"));
        r.wallMs = monoMs() - start;
        r.cpuMs = exit.cpuMs;
        r.status = exit.status;
        if (exit.status != 0) {
            // Refused input is told on standard error alone: the row's note says why.
            std::string why;
            if (exit.status == 2) {
                std::istringstream err(readFile(dir + "/cli.err"));
                for (std::string line; std::getline(err, line);)
                    if (line.rfind("isdn-ta-cli: ", 0) == 0) why = ": " + line.substr(13);
            }
            r.problems.push_back("exit status " + std::to_string(exit.status) + why);
        }
    }

    // ta-sim writes its capture again at exit: the captures are read once all have ended.
    for (pid_t sim : sims) kill(sim, SIGTERM);
    for (pid_t sim : sims) waitFor(sim);
    servers.clear();

    const QJsonObject report = QJsonDocument::fromJson(QByteArray::fromStdString(readFile(reportFile))).object();
    for (const QJsonValue& port : report[QStringLiteral("ports")].toArray()) {
        r.slowestPortMs = std::max(r.slowestPortMs, port[QStringLiteral("time-ms")].toDouble());
        r.settings.push_back(port[QStringLiteral("settings")].toObject());
        if (port[QStringLiteral("result")].toString() != QLatin1String("succeeded"))
            r.problems.push_back(port[QStringLiteral("port")].toString().toStdString() + ": " +
                                 port[QStringLiteral("result")].toString().toStdString() + ": " +
                                 port[QStringLiteral("reason")].toString().toStdString());
    }
    // A run refused (exit 2) or never started sent nothing: there are no bytes to lose.
    if (!firmware.empty() && r.status >= 0 && r.status != 2) {
        const std::string sent = linesWithCr(readFile(firmware));
        for (int i = 0; i < count; ++i) {
            const std::string difference = firstDifference(sent, readFile(captures[size_t(i)]));
            if (!difference.empty()) r.lostBytes.push_back("ta" + std::to_string(i) + ": " + difference);
        }
    }
    r.ok = r.problems.empty() && r.lostBytes.empty();
    return r;
}

RunResult upgrade(const std::string& dir, const std::string& firmware, int count, Line line = Line::Local) {
    return runCli(dir, {"upgrade", "--file", firmware}, count, line, firmware);
}

// "failed: ..." for the runs of a row that did not all succeed; empty when they did.
std::string failedText(const std::vector<const RunResult*>& runs) {
    std::vector<int> statuses;
    for (const RunResult* run : runs)
        if (!run->problems.empty()) statuses.push_back(run->status);
    return bench::failedRuns(statuses, runs.size());
}

std::string seconds(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", ms / 1000);
    return text;
}

// The settings the simulators hold for the read-back: every number set, so that one cut
// or altered on the way shows.
sim::TaSettings storedSettings() {
    sim::TaSettings s;
    s.spid0 = "0101234567";
    s.spid1 = "0109876543";
    s.standbySeconds = 7;
    s.muLaw = true;
    for (size_t i = 0; i < s.msn.size(); ++i) s.msn[i] = {"55512" + std::to_string(30 + i), std::to_string(11 + i)};
    return s;
}

// Empty when the read-back brought every stored number back whole; else what it missed.
std::string missingSettings(const RunResult& run, const sim::TaSettings& stored) {
    if (run.settings.empty()) return "no settings in the report";
    std::vector<std::string> values;
    for (const QJsonValue& value : run.settings.front()) values.push_back(value.toString().toStdString());
    std::vector<std::string> wanted{stored.spid0, stored.spid1, std::to_string(stored.standbySeconds)};
    for (const sim::MsnPair& pair : stored.msn) wanted.insert(wanted.end(), {pair.msn, pair.sad});
    for (const std::string& want : wanted)
        if (std::find(values.begin(), values.end(), want) == values.end()) return "\"" + want + "\" was not read back";
    return {};
}

double medianMs(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// One job, one TA, locally and over RFC 2217: the figures of a row and what went wrong.
struct NetworkRow {
    std::string job, lines;
    std::vector<RunResult> local, network;  // pairs, measured alternately
    std::vector<std::string> lost;          // bytes or settings that did not arrive as the TA has them
};

// What the bench found wrong, told at its end.
struct Verdict {
    bool bytesLost = false;  // or a setting
    int failedRows = 0;      // rows with a run that did not succeed

    void add(const Verdict& other) {
        bytesLost = bytesLost || other.bytesLost;
        failedRows += other.failedRows;
    }
};

// Prints the row; true when one of its runs failed.
bool printNetworkRow(const NetworkRow& row) {
    const auto wall = [](const std::vector<RunResult>& runs, double RunResult::*field) {
        std::vector<double> v;
        for (const RunResult& run : runs) v.push_back(run.*field);
        return medianMs(v);
    };
    const double local = wall(row.local, &RunResult::wallMs), net = wall(row.network, &RunResult::wallMs);
    std::vector<const RunResult*> all;
    for (const auto* runs : {&row.local, &row.network})
        for (const RunResult& run : *runs) all.push_back(&run);
    const std::string failed = failedText(all);
    char ratio[64] = "-", ports[40], cpu[40];
    if (!failed.empty()) {
        std::snprintf(ratio, sizeof ratio, "%s", failed.c_str());
    } else if (local > 0) {
        const double r = net / local;
        std::snprintf(ratio, sizeof ratio, "%.3f %s", r, r <= NetworkTargetRatio ? "met" : "MISSED");
    }
    std::snprintf(ports, sizeof ports, "%s / %s", seconds(wall(row.local, &RunResult::slowestPortMs)).c_str(),
                  seconds(wall(row.network, &RunResult::slowestPortMs)).c_str());
    std::snprintf(cpu, sizeof cpu, "%.0f / %.0f ms", wall(row.local, &RunResult::cpuMs),
                  wall(row.network, &RunResult::cpuMs));
    char localText[32], netText[32];
    std::snprintf(localText, sizeof localText, "%.2f s", local / 1000);
    std::snprintf(netText, sizeof netText, "%.2f s", net / 1000);
    std::printf("| %-26s | %-5s | %-8s | %-8s | %-12s | %-7s | %-17s | %-15s | %-8s |\n", row.job.c_str(),
                row.lines.c_str(), localText, netText, ratio, "<= 1.03", ports, cpu,
                !row.lost.empty() ? "NO" : failed.empty() ? "yes" : "-");
    for (const auto& [side, runs] : {std::pair{"local", &row.local}, std::pair{"RFC 2217", &row.network}})
        for (const RunResult& run : *runs)
            for (const std::string& problem : run.problems) std::printf("  %s, %s: %s\n", row.job.c_str(), side, problem.c_str());
    for (const std::string& lost : row.lost) {
        std::printf("  %s: LOST OR ALTERED: %s\n", row.job.c_str(), lost.c_str());
        std::fprintf(stderr, "cli_bench: %s: %s\n", row.job.c_str(), lost.c_str());
    }
    return !failed.empty();
}

// One TA over RFC 2217 through ser2net beside the same over its pseudo-terminal, in turn
// so that both meet the same load: the read-back three times, an upgrade once.
Verdict networkRows(const std::string& dir, const std::string& firmware) {
    std::printf("\nisdn-ta-cli, one simulated TA over RFC 2217 through ser2net 4 on 127.0.0.1 (chardelay off)\n"
                "beside the same over its local pseudo-terminal (wall time: median of the pairs; port: the\n"
                "report's time of the port; CPU: the program's; checked: every setting read back, the same\n"
                "over both lines / every firmware line at the simulator)\n\n");
    if (Ser2net::program().empty()) {
        std::printf("ser2net is not installed (package ser2net): no rows over the network\n");
        return {};
    }
    std::printf("| %-26s | %-5s | %-8s | %-8s | %-12s | %-7s | %-17s | %-15s | %-8s |\n", "job (one TA)", "lines",
                "local", "RFC 2217", "ratio", "target", "port local / net", "CPU local / net", "checked");
    std::printf("|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n", std::string(28, '-').c_str(), std::string(7, '-').c_str(),
                std::string(10, '-').c_str(), std::string(10, '-').c_str(), std::string(14, '-').c_str(),
                std::string(9, '-').c_str(), std::string(19, '-').c_str(), std::string(17, '-').c_str(),
                std::string(10, '-').c_str());

    const sim::TaSettings stored = storedSettings();
    NetworkRow read{"read-back (3 pairs)", "-", {}, {}, {}};
    for (int pair = 0; pair < 3; ++pair) {
        read.local.push_back(runCli(dir, {"read"}, 1, Line::Local, {}, sim::settingsToText(stored)));
        read.network.push_back(runCli(dir, {"read"}, 1, Line::Rfc2217, {}, sim::settingsToText(stored)));
        for (const RunResult& run : {read.local.back(), read.network.back()}) {
            const std::string missing = missingSettings(run, stored);
            if (run.problems.empty() && !missing.empty()) read.lost.push_back(missing);
        }
        const bool bothRead = read.local.back().problems.empty() && read.network.back().problems.empty();
        if (bothRead && read.local.back().settings != read.network.back().settings)
            read.lost.push_back("the settings read over RFC 2217 differ from those read locally");
    }
    Verdict verdict;
    verdict.failedRows += printNetworkRow(read) ? 1 : 0;

    const std::string text = readFile(firmware);
    NetworkRow upgrading{"upgrade " + std::filesystem::path(firmware).filename().string(),
                         std::to_string(std::count(text.begin(), text.end(), '\r')), {}, {}, {}};
    upgrading.local.push_back(upgrade(dir, firmware, 1));
    upgrading.network.push_back(upgrade(dir, firmware, 1, Line::Rfc2217));
    for (const auto& [side, run] : {std::pair{"local", &upgrading.local[0]}, std::pair{"RFC 2217", &upgrading.network[0]}})
        for (const std::string& lost : run->lostBytes) upgrading.lost.push_back(std::string(side) + ": " + lost);
    verdict.failedRows += printNetworkRow(upgrading) ? 1 : 0;
    verdict.bytesLost = !read.lost.empty() || !upgrading.lost.empty();
    return verdict;
}

// For each file one TA alone, then each count of TAs at once.
Verdict severalAtOnce(const std::string& dir, const std::vector<std::string>& files, const std::vector<int>& counts) {
    Verdict verdict;
    std::printf("isdn-ta-cli upgrade: one simulated TA alone, then several at once (wall time of the program;\n"
                "CPU: the program's user + system time, without the simulators)\n\n");
    std::printf("| %-12s | %-5s | %-3s | %-8s | %-14s | %-7s | %-12s | %-8s | %-10s | %-10s |\n", "firmware", "lines",
                "TAs", "wall", "ratio to one", "target", "slowest port", "CPU", "CPU per TA", "every byte");
    std::printf("|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n", std::string(14, '-').c_str(), std::string(7, '-').c_str(),
                std::string(5, '-').c_str(), std::string(10, '-').c_str(), std::string(16, '-').c_str(),
                std::string(9, '-').c_str(), std::string(14, '-').c_str(), std::string(10, '-').c_str(),
                std::string(12, '-').c_str(), std::string(12, '-').c_str());
    for (const std::string& file : files) {
        const std::string text = readFile(file);
        int lines = 0;
        for (char c : text) lines += c == '\r';
        const std::string name = std::filesystem::path(file).filename().string();
        const RunResult one = upgrade(dir, file, 1);
        std::vector<std::pair<int, RunResult>> runs{{1, one}};
        for (int count : counts) runs.emplace_back(count, upgrade(dir, file, count));
        for (const auto& [count, run] : runs) {
            char ratio[64] = "-", target[16] = "-", perTa[32];
            if (count > 1) std::snprintf(target, sizeof target, "<= %.2f", targetRatio(count));
            // No ratio from a failed run, nor to one: the row says so instead.
            const std::string failed = failedText({&run});
            if (!failed.empty()) {
                std::snprintf(ratio, sizeof ratio, "%s", failed.c_str());
                ++verdict.failedRows;
            } else if (count > 1 && one.problems.empty()) {
                const double r = run.wallMs / one.wallMs;
                std::snprintf(ratio, sizeof ratio, "%.3f %s", r, r <= targetRatio(count) ? "met" : "MISSED");
            }
            std::snprintf(perTa, sizeof perTa, "%.0f ms", run.cpuMs / count);
            char cpu[32];
            std::snprintf(cpu, sizeof cpu, "%.1f s", run.cpuMs / 1000);
            std::printf("| %-12s | %-5d | %-3d | %-8s | %-14s | %-7s | %-12s | %-8s | %-10s | %-10s |\n", name.c_str(),
                        lines, count, seconds(run.wallMs).c_str(), ratio, target, seconds(run.slowestPortMs).c_str(), cpu,
                        perTa, !run.lostBytes.empty() ? "NO" : failed.empty() ? "yes" : "-");
            for (const std::string& problem : run.problems) std::printf("  %d TAs: %s\n", count, problem.c_str());
            for (const std::string& lost : run.lostBytes) {
                std::printf("  %d TAs: LOST OR ALTERED BYTES: %s\n", count, lost.c_str());
                std::fprintf(stderr, "cli_bench: %s, %d TAs at once: a firmware line did not arrive as sent: %s\n",
                             name.c_str(), count, lost.c_str());
                verdict.bytesLost = true;
            }
        }
    }
    return verdict;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each row as it is measured, also into a file
    std::vector<int> counts{4, 16, 32};
    bool networkOnly = false;
    const auto takeCounts = [&](const std::string& value) {
        counts.clear();
        std::stringstream list(value);
        for (std::string n; std::getline(list, n, ',');) {
            long count = 0;
            if (!bench::wholeNumber(n, 1, MaxTas, count)) return false;
            counts.push_back(int(count));
        }
        return !counts.empty();
    };
    std::vector<std::string> files = bench::parseArgs(argc, argv, "cli_bench", Usage,
                                                      {{"--tas", "N,N,...", takeCounts},
                                                       {"--network-only", "", [&](const std::string&) {
                                                            networkOnly = true;
                                                            return true;
                                                        }}},
                                                      true);
    if (files.empty()) files = {std::string(SAMPLE_DIR) + "/fw-small.s37", std::string(SAMPLE_DIR) + "/fw-4000.s37"};

    char tmpl[] = "/tmp/isdn-cli-bench.XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string dir = tmpl;

    Verdict verdict;
    if (!networkOnly) verdict = severalAtOnce(dir, files, counts);
    verdict.add(networkRows(dir, std::string(SAMPLE_DIR) + "/fw-4000.s37"));
    std::filesystem::remove_all(dir);
    if (verdict.failedRows > 0)
        std::fprintf(stderr, "cli_bench: FAILED: %d %s with runs that did not succeed: their figures are not measures\n",
                     verdict.failedRows, verdict.failedRows == 1 ? "row" : "rows");
    if (verdict.bytesLost) std::fprintf(stderr, "cli_bench: FAILED: bytes were lost or altered on the way to or from a TA\n");
    return verdict.bytesLost || verdict.failedRows > 0 ? 1 : 0;
}
