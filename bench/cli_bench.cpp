// isdn-ta-cli upgrading simulated TAs: one alone, then four at once, each its own ta-sim
// process on a pseudo-terminal. Prints the wall time of each run (start of the program to
// its exit), the slowest port's own time, and the ratio four/one against its target.
// Every port must succeed and each simulator must have received the file byte for byte;
// otherwise the row says so. Asserts nothing.
//
//   cli_bench [FIRMWARE...]     default: the sample files fw-small.s37 and fw-4000.s37

#include "ProcessSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double TargetRatio = 1.15;

struct RunResult {
    double wallMs = 0;
    double slowestPortMs = 0;
    bool ok = false;
    std::string problem;
};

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
    const int status = waitFor(spawn(argv, reportFile)).status;
    r.wallMs = monoMs() - start;

    for (pid_t sim : sims) {
        kill(sim, SIGTERM);
        waitFor(sim);
    }
    const QJsonObject report = QJsonDocument::fromJson(QByteArray::fromStdString(readFile(reportFile))).object();
    for (const QJsonValue& port : report[QStringLiteral("ports")].toArray())
        r.slowestPortMs = std::max(r.slowestPortMs, port[QStringLiteral("time-ms")].toDouble());
    const std::string sent = linesWithCr(readFile(firmware));
    r.ok = status == 0;
    if (!r.ok) r.problem = "exit status " + std::to_string(status);
    for (const std::string& capture : captures) {
        if (readFile(capture) != sent) {
            r.ok = false;
            r.problem = "a simulator did not receive the file whole";
        }
    }
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) files.emplace_back(argv[i]);
    if (files.empty()) files = {std::string(SAMPLE_DIR) + "/fw-small.s37", std::string(SAMPLE_DIR) + "/fw-4000.s37"};

    char tmpl[] = "/tmp/isdn-cli-bench.XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string dir = tmpl;

    std::printf("isdn-ta-cli upgrade: one simulated TA alone, then four at once (wall time of the program)\n\n");
    std::printf("| %-14s | %-6s | %-14s | %-14s | %-14s | %-13s | %-8s |\n", "firmware", "lines", "one TA", "four at once",
                "slowest port", "ratio (4/1)", "target");
    std::printf("|%s|%s|%s|%s|%s|%s|%s|\n", std::string(16, '-').c_str(), std::string(8, '-').c_str(),
                std::string(16, '-').c_str(), std::string(16, '-').c_str(), std::string(16, '-').c_str(),
                std::string(15, '-').c_str(), std::string(10, '-').c_str());
    for (const std::string& file : files) {
        const std::string text = readFile(file);
        int lines = 0;
        for (char c : text) lines += c == '\r';
        const RunResult one = upgrade(dir, file, 1);
        const RunResult four = upgrade(dir, file, 4);
        const double ratio = four.wallMs / one.wallMs;
        char oneText[32], fourText[32], slowText[32], ratioText[32];
        std::snprintf(oneText, sizeof oneText, "%.1f s", one.wallMs / 1000);
        std::snprintf(fourText, sizeof fourText, "%.1f s", four.wallMs / 1000);
        std::snprintf(slowText, sizeof slowText, "%.1f s", four.slowestPortMs / 1000);
        std::snprintf(ratioText, sizeof ratioText, "%.3f %s", ratio, ratio <= TargetRatio ? "met" : "MISSED");
        std::printf("| %-14s | %-6d | %-14s | %-14s | %-14s | %-13s | <= %.2f |\n",
                    std::filesystem::path(file).filename().c_str(), lines, oneText, fourText, slowText, ratioText,
                    TargetRatio);
        if (!one.ok) std::printf("  one TA: %s\n", one.problem.c_str());
        if (!four.ok) std::printf("  four TAs: %s\n", four.problem.c_str());
    }
    std::filesystem::remove_all(dir);
    return 0;
}
