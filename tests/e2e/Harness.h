#pragma once
// End-to-end harness: the real program (offscreen, automation channel on) and ta-sim on a
// pseudo-terminal, both as child processes, in real time. Waits have generous bounds.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

// A child process with its standard input and output connected to pipes.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    void send(const std::string& line);
    // Waits for an output line that contains text; returns it, or "" after the limit.
    std::string expect(const std::string& text, std::chrono::milliseconds limit);
    // Every line printed so far.
    const std::vector<std::string>& lines() const { return lines_; }
    // Waits for the process to end; its exit status, or -1 when it had to be killed.
    int waitExit(std::chrono::milliseconds limit);
    bool running();
    pid_t pid() const { return pid_; }

private:
    bool readSome(std::chrono::milliseconds wait);

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string partial_;
    std::vector<std::string> lines_;
    size_t scanned_ = 0;
    bool exited_ = false;
    int status_ = 0;
};

// A temporary directory removed at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Starts ta-sim linked at dir/name with the given options; waits until it is ready.
std::unique_ptr<Child> startSimulator(const std::string& link, const std::vector<std::string>& options);
// Starts the program with COM ports mapped: the TA's link on its COM number, every other COM
// on a path that does not exist.
std::unique_ptr<Child> startTool(int taCom, const std::string& link, const std::vector<std::string>& args = {});

// Whether the process holds the device (or the target of the link) open.
bool processHoldsOpen(pid_t pid, const std::string& device);
std::string readFile(const std::string& path);
// The bytes a firmware file puts on the line with the CR-terminated transfer: each line
// without its line end, followed by one CR.
std::string linesWithCr(const std::string& file);

// The value fields of a "value NAME|TEXT|INDEX|ENABLED|VISIBLE" line.
struct ControlValue {
    std::string text;
    int index = -1;
    bool enabled = false;
    bool visible = false;
};
ControlValue parseValue(const std::string& line);
ControlValue getValue(Child& tool, const std::string& name);
