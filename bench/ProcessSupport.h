#pragma once
// What the benchmarks share that need no Qt (POSIX): a monotonic clock, whole files, the
// bytes a CR-terminated transfer puts on the line, and child processes with their memory.

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

inline double monoMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The bytes the CR-terminated transfer puts on the line: each line, then one CR.
inline std::string linesWithCr(const std::string& text) {
    std::string out, line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += line + '\r';
            line.clear();
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += text[i];
        }
    }
    if (!line.empty()) out += line + '\r';
    return out;
}

// A process's resident memory in kB; -1 when it cannot be read.
inline long residentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// A child with its standard output in outFile and, unless errFile is empty, its standard
// error in errFile; -1 when it cannot be started.
inline pid_t spawn(const std::vector<std::string>& argv, const std::string& outFile, const std::string& errFile = {}) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!errFile.empty())
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

struct Exit {
    int status = -1;    // the exit status, or 128 + the signal that ended it
    long peakKb = -1;   // the child's peak resident memory
    double cpuMs = -1;  // the child's CPU time, user and system
};

inline Exit waitFor(pid_t pid) {
    Exit e;
    if (pid <= 0) return e;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return e;
    e.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    e.peakKb = usage.ru_maxrss;
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    e.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    return e;
}
