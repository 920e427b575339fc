// isdn-ta-cli upgrading simulated TAs, each its own ta-sim process on a pseudo-terminal:
// one alone, then 4, 16 and 32 at once. Prints per run the wall time (start of the
// program to its exit), its ratio to one TA against its target, the slowest port's own
// time, and the program's CPU time (user and system) in all and per TA.
// Every port must succeed, and each simulator must have received every firmware line
// unaltered and in order (its capture is compared with the file, line by line); a port
// that did not is named in a row's note, and a lost or altered byte makes the bench say
// so on standard error and exit with status 1. Times are not asserted.
// Most of an upgrade's time is the dialogue's own fixed waits (about 65 s), so the whole
// run takes some ten minutes; --tas 32 alone takes about half of that.
//
//   cli_bench [--tas N,N,...] [FIRMWARE...]
//       default: --tas 4,16,32 and the sample files fw-small.s37 and fw-4000.s37

#include "ProcessSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Four at once share two cores with four simulators; from 16 on the transfers' own pacing
// is what is left to lose.
double targetRatio(int count) { return count <= 4 ? 1.15 : 1.05; }

struct RunResult {
    double wallMs = 0;
    double slowestPortMs = 0;
    double cpuMs = 0;
    bool ok = false;
    std::vector<std::string> problems;
    std::vector<std::string> lostBytes;  // lines that did not arrive as sent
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

RunResult upgrade(const std::string& dir, const std::string& firmware, int count) {
    std::vector<pid_t> sims;
    std::vector<std::string> links, captures;
    for (int i = 0; i < count; ++i) {
        links.push_back(dir + "/ta" + std::to_string(i));
        captures.push_back(dir + "/capture" + std::to_string(i));
        std::filesystem::remove(captures.back());
        const std::string out = dir + "/sim" + std::to_string(i) + ".out";
        sims.push_back(spawn({SIM_PATH, "--link", links.back(), "--capture", captures.back()}, out));
        for (int wait = 0; wait < 1000 && readFile(out).find("ready") == std::string::npos; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<std::string> argv{CLI_PATH, "upgrade", "--json", "--file", firmware};
    argv.insert(argv.end(), links.begin(), links.end());
    const std::string reportFile = dir + "/report.json";

    RunResult r;
    const double start = monoMs();
    const Exit exit = waitFor(spawn(argv, reportFile, dir + "/cli.err"));
    r.wallMs = monoMs() - start;
    r.cpuMs = exit.cpuMs;

    // ta-sim writes its capture again at exit: the captures are read once all have ended.
    for (pid_t sim : sims) kill(sim, SIGTERM);
    for (pid_t sim : sims) waitFor(sim);

    const QJsonObject report = QJsonDocument::fromJson(QByteArray::fromStdString(readFile(reportFile))).object();
    for (const QJsonValue& port : report[QStringLiteral("ports")].toArray()) {
        r.slowestPortMs = std::max(r.slowestPortMs, port[QStringLiteral("time-ms")].toDouble());
        if (port[QStringLiteral("result")].toString() != QLatin1String("succeeded"))
            r.problems.push_back(port[QStringLiteral("port")].toString().toStdString() + ": " +
                                 port[QStringLiteral("result")].toString().toStdString() + ": " +
                                 port[QStringLiteral("reason")].toString().toStdString());
    }
    if (exit.status != 0) r.problems.push_back("exit status " + std::to_string(exit.status));
    const std::string sent = linesWithCr(readFile(firmware));
    for (int i = 0; i < count; ++i) {
        const std::string difference = firstDifference(sent, readFile(captures[size_t(i)]));
        if (!difference.empty()) r.lostBytes.push_back("ta" + std::to_string(i) + ": " + difference);
    }
    r.ok = r.problems.empty() && r.lostBytes.empty();
    return r;
}

std::string seconds(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", ms / 1000);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each row as it is measured, also into a file
    std::vector<int> counts{4, 16, 32};
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--tas" && i + 1 < argc) {
            counts.clear();
            std::stringstream list(argv[++i]);
            for (std::string n; std::getline(list, n, ',');)
                if (std::atoi(n.c_str()) > 0) counts.push_back(std::atoi(n.c_str()));
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty()) files = {std::string(SAMPLE_DIR) + "/fw-small.s37", std::string(SAMPLE_DIR) + "/fw-4000.s37"};

    char tmpl[] = "/tmp/isdn-cli-bench.XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string dir = tmpl;

    std::printf("isdn-ta-cli upgrade: one simulated TA alone, then several at once (wall time of the program;\n"
                "CPU: the program's user + system time, without the simulators)\n\n");
    std::printf("| %-12s | %-5s | %-3s | %-8s | %-14s | %-7s | %-12s | %-8s | %-10s | %-10s |\n", "firmware", "lines",
                "TAs", "wall", "ratio to one", "target", "slowest port", "CPU", "CPU per TA", "every byte");
    std::printf("|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n", std::string(14, '-').c_str(), std::string(7, '-').c_str(),
                std::string(5, '-').c_str(), std::string(10, '-').c_str(), std::string(16, '-').c_str(),
                std::string(9, '-').c_str(), std::string(14, '-').c_str(), std::string(10, '-').c_str(),
                std::string(12, '-').c_str(), std::string(12, '-').c_str());
    bool bytesLost = false;
    for (const std::string& file : files) {
        const std::string text = readFile(file);
        int lines = 0;
        for (char c : text) lines += c == '\r';
        const std::string name = std::filesystem::path(file).filename().string();
        const RunResult one = upgrade(dir, file, 1);
        std::vector<std::pair<int, RunResult>> runs{{1, one}};
        for (int count : counts) runs.emplace_back(count, upgrade(dir, file, count));
        for (const auto& [count, run] : runs) {
            char ratio[32] = "-", target[16] = "-", perTa[32];
            if (count > 1) {
                const double r = run.wallMs / one.wallMs;
                std::snprintf(ratio, sizeof ratio, "%.3f %s", r, r <= targetRatio(count) ? "met" : "MISSED");
                std::snprintf(target, sizeof target, "<= %.2f", targetRatio(count));
            }
            std::snprintf(perTa, sizeof perTa, "%.0f ms", run.cpuMs / count);
            char cpu[32];
            std::snprintf(cpu, sizeof cpu, "%.1f s", run.cpuMs / 1000);
            std::printf("| %-12s | %-5d | %-3d | %-8s | %-14s | %-7s | %-12s | %-8s | %-10s | %-10s |\n", name.c_str(),
                        lines, count, seconds(run.wallMs).c_str(), ratio, target, seconds(run.slowestPortMs).c_str(), cpu,
                        perTa, run.lostBytes.empty() ? "yes" : "NO");
            for (const std::string& problem : run.problems) std::printf("  %d TAs: %s\n", count, problem.c_str());
            for (const std::string& lost : run.lostBytes) {
                std::printf("  %d TAs: LOST OR ALTERED BYTES: %s\n", count, lost.c_str());
                std::fprintf(stderr, "cli_bench: %s, %d TAs at once: a firmware line did not arrive as sent: %s\n",
                             name.c_str(), count, lost.c_str());
                bytesLost = true;
            }
        }
    }
    std::filesystem::remove_all(dir);
    if (bytesLost) std::fprintf(stderr, "cli_bench: FAILED: bytes were lost or altered on the way to a TA\n");
    return bytesLost ? 1 : 0;
}
