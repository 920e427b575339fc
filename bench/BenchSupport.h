#pragma once
// Shared pieces of the benchmarks: the Qt backend with boxes recorded instead of shown, a
// TA served on a pseudo-terminal from a thread of its own (the TA model in real time, with
// a timestamp of every command received and every "OK" sent), and small statistics; the
// clock and process helpers of ProcessSupport.h; the command line of BenchArgs.h.

#include "BenchArgs.h"
#include "ProcessSupport.h"
#include "model/TaModel.h"
#include "widgets/QtPlatform.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

// The program's real backend, but message boxes are noted, not shown (nobody clicks them).
class BenchPlatform : public platform::QtPlatform {
public:
    struct Note {
        double atMs;
        QString text;
    };
    void showMessage(platform::BoxKind, const QString& text) override { boxes.push_back({monoMs(), text}); }
    void statusShown(const QString& text) override { statuses.push_back({monoMs(), text}); }
    std::vector<Note> boxes;
    std::vector<Note> statuses;

    double statusTime(const QString& text) const {
        for (const Note& n : statuses)
            if (n.text == text) return n.atMs;
        return -1;
    }
};

// A pseudo-terminal whose far end is served by a thread: the TA model, or (silent) a
// reader that only drains what the program writes.
class PtyTa {
public:
    struct Event {
        double atMs;
        std::string what;  // "cmd:<command>" or "ok"
    };

    explicit PtyTa(sim::TaOptions options, bool serveModel = true) : model_(std::move(options)), serve_(serveModel) {
        char name[256];
        int slave = -1;
        if (openpty(&master_, &slave, name, nullptr, nullptr) != 0) std::perror("openpty");
        termios t{};
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
        slavePath_ = name;
        keepSlave_ = slave;  // so the master never sees a hang-up between the program's opens
        fcntl(master_, F_SETFL, O_NONBLOCK);
        thread_ = std::thread([this] { run(); });
    }
    ~PtyTa() {
        stop_ = true;
        thread_.join();
        close(master_);
        close(keepSlave_);
    }
    const std::string& path() const { return slavePath_; }
    std::vector<Event> events() {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    long bytesReceived() const { return received_; }
    // CPU time of the far end's thread so far: a benchmark takes it out of the process's.
    double cpuMs() {
        clockid_t clock{};
        timespec ts{};
        if (pthread_getcpuclockid(thread_.native_handle(), &clock) != 0 || clock_gettime(clock, &ts) != 0) return 0;
        return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
    }

private:
    void run() {
        std::vector<sim::Output> pending;
        std::string line;
        const double t0 = monoMs();
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            poll(&p, 1, 1);
            char buf[8192];
            const ssize_t n = read(master_, buf, sizeof buf);
            const double now = monoMs();
            if (n > 0) {
                received_ += n;
                if (serve_) {
                    for (ssize_t i = 0; i < n; ++i) {
                        if (buf[i] == '\r') {
                            note("cmd:" + line, now);
                            line.clear();
                        } else if (line.size() < 200) {
                            line += buf[i];
                        }
                    }
                    for (auto& out : model_.receive(std::string_view(buf, size_t(n)), int64_t(now - t0)))
                        pending.push_back(std::move(out));
                }
            }
            while (!pending.empty() && pending.front().atMs <= int64_t(monoMs() - t0)) {
                const std::string& bytes = pending.front().bytes;
                if (write(master_, bytes.data(), bytes.size()) < 0) break;
                if (bytes.find("OK") != std::string::npos) note("ok", monoMs());
                pending.erase(pending.begin());
            }
        }
    }
    void note(const std::string& what, double at) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back({at, what});
    }

    sim::TaModel model_;
    bool serve_;
    int master_ = -1;
    int keepSlave_ = -1;
    std::string slavePath_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<long> received_{0};
    std::mutex mutex_;
    std::vector<Event> events_;
};

inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline void mapPorts(int taCom, const std::string& path) {
    for (int n = 1; n <= 8; ++n) {
        const std::string var = "ISDN_TA_COM" + std::to_string(n);
        const std::string value = n == taCom ? path : "/nonexistent/bench-tty" + std::to_string(n);
        setenv(var.c_str(), value.c_str(), 1);
    }
}
