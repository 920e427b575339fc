/*
 * Starts programs with their standard input and output on pipes and talks to them line by line.
 * Output is read only while a test waits: expect and waitExit call readSome, which cuts the bytes
 * into lines that expect then searches in order. The start functions return once the program has
 * printed its ready line or the wait for it has run out. The rest reads control values, files and
 * open devices for the tests to compare.
 */
#include "Harness.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace std::chrono;

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        close(toChild[1]);
        close(fromChild[0]);
        // putenv keeps the pointer it is given, so each entry needs a copy that lives until the
        // exec.
        for (const std::string& kv : extraEnv) putenv(strdup(kv.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers inherited
        // from the test process.
        _exit(127);
    }
    // The parent must drop its copy of the output pipe's write end, or reading would never meet
    // the end of the output.
    close(toChild[0]);
    close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
    fcntl(out_, F_SETFL, O_NONBLOCK);
}

// SIGTERM comes first so that the program can end by itself; after 10 s SIGKILL follows, and the
// last waitpid leaves no zombie.
Child::~Child() {
    if (running()) {
        kill(pid_, SIGTERM);
        if (waitExit(seconds(10)) == -1) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
}

void Child::send(const std::string& line) {
    const std::string data = line + "\n";
    if (write(in_, data.data(), data.size()) != ssize_t(data.size())) ADD_FAILURE() << "cannot send: " << line;
}

// Returns false on a timeout, at the end of the output or on an error. An unfinished line stays in
// partial_ for the next call: "rea" and then "dy\r\nx" give the line "ready" and leave "x".
bool Child::readSome(milliseconds wait) {
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, int(wait.count())) <= 0) return false;
    char buf[4096];
    const ssize_t n = read(out_, buf, sizeof buf);
    if (n <= 0) return false;
    partial_.append(buf, size_t(n));
    size_t end;
    while ((end = partial_.find('\n')) != std::string::npos) {
        // A Windows program under wine ends its lines with CR LF: the line is what comes before.
        const size_t length = end > 0 && partial_[end - 1] == '\r' ? end - 1 : end;
        lines_.push_back(partial_.substr(0, length));
        partial_.erase(0, end + 1);
    }
    return true;
}

std::string Child::expect(const std::string& text, milliseconds limit) {
    const auto deadline = steady_clock::now() + limit;
    for (;;) {
        // scanned_ moves past every line looked at, matching or not, so a later call finds only
        // newer lines. Tests must therefore expect texts in the order they are printed.
        for (; scanned_ < lines_.size(); ++scanned_)
            if (lines_[scanned_].find(text) != std::string::npos) return lines_[scanned_++];
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
        if (left.count() <= 0) return {};
        readSome(std::min(left, milliseconds(200)));
    }
}

bool Child::running() {
    if (exited_) return false;
    // A successful waitpid reaps the child and works only once; exited_ remembers it, and status_
    // keeps the result for waitExit.
    if (waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
    return !exited_;
}

int Child::waitExit(milliseconds limit) {
    const auto deadline = steady_clock::now() + limit;
    while (running()) {
        if (steady_clock::now() > deadline) return -1;
        // Reading while waiting keeps the pipe from filling up, which would block the program in
        // its write and stop it from ever ending.
        readSome(milliseconds(50));
    }
    // An exit code is returned as it is, a death by signal as 128 plus its number: SIGTERM (15)
    // gives 143.
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
}

TempDir::TempDir() {
    char tmpl[] = "/tmp/isdn-e2e.XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::unique_ptr<Child> startSimulator(const std::string& link, const std::vector<std::string>& options) {
    std::vector<std::string> argv{SIM_PATH, "--link", link};
    argv.insert(argv.end(), options.begin(), options.end());
    auto sim = std::make_unique<Child>(argv, std::vector<std::string>{});
    EXPECT_NE(sim->expect("ready", seconds(10)), "") << "ta-sim did not start";
    return sim;
}

std::unique_ptr<Child> startTool(int taCom, const std::string& link, const std::vector<std::string>& args) {
    std::vector<std::string> env{"ISDN_TA_AUTOMATION=1", "QT_QPA_PLATFORM=offscreen", "LC_ALL=C", "LANG=C",
                                 "LC_MESSAGES=C"};
    // Only slot taCom leads to link; the other seven name paths that do not exist, so the program
    // cannot open a real port through them.
    for (int n = 1; n <= 8; ++n)
        env.push_back("ISDN_TA_COM" + std::to_string(n) + "=" +
                      (n == taCom ? link : "/nonexistent/isdn-e2e-tty" + std::to_string(n)));
    std::vector<std::string> argv{TOOL_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    auto tool = std::make_unique<Child>(argv, env);
    EXPECT_NE(tool->expect("ready", seconds(30)), "") << "the program did not start";
    return tool;
}

bool processHoldsOpen(pid_t pid, const std::string& device) {
    std::error_code ec;
    // The links under /proc name the real device, so a symbolic link has to be resolved before the
    // comparison.
    const auto target = std::filesystem::canonical(device, ec);
    if (ec) return false;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code linkEc;
        if (std::filesystem::read_symlink(entry.path(), linkEc) == target) return true;
    }
    return false;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The fields are name, text, index, enabled and visible. "value edit|a|b|2|1|0" gives the text
// "a|b", index 2, enabled and not visible. Fewer than five fields, as after a timeout's empty
// line, give a default ControlValue.
ControlValue parseValue(const std::string& line) {
    ControlValue v;
    std::vector<std::string> fields;
    std::string rest = line.substr(line.find(' ') + 1);
    size_t pos;
    while ((pos = rest.find('|')) != std::string::npos) {
        fields.push_back(rest.substr(0, pos));
        rest.erase(0, pos + 1);
    }
    fields.push_back(rest);
    if (fields.size() < 5) return v;
    // The text itself may hold '|': the last three fields are fixed.
    const size_t n = fields.size();
    v.visible = fields[n - 1] == "1";
    v.enabled = fields[n - 2] == "1";
    v.index = std::atoi(fields[n - 3].c_str());
    for (size_t i = 1; i + 3 < n; ++i) v.text += (i > 1 ? "|" : "") + fields[i];
    return v;
}

ControlValue getValue(Child& tool, const std::string& name) {
    tool.send("get " + name);
    // The bar after the name keeps a longer name with the same beginning from matching.
    const std::string line = tool.expect("value " + name + "|", seconds(10));
    EXPECT_NE(line, "") << "no value for " << name;
    return parseValue(line);
}

// Gives a file's lines as Send2File writes them, each with one CR: "A\r\nB" becomes "A\rB\r". An
// LF is dropped only right after a CR; elsewhere it belongs to the line.
std::string linesWithCr(const std::string& file) {
    std::string out, line;
    const std::string text = readFile(file);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += line + '\r';
            line.clear();
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty()) out += line + '\r';
    return out;
}
