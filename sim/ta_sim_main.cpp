// ta-sim: the simulated TA on a pseudo-terminal, in real time.
//
// Loop: poll the master (and the signal pipe) until the next answer falls due; feed what
// arrives to the model with the monotonic ms clock; write answers when due. A hang-up
// asked for by the model closes both sides of the line and ends the program. With the
// flood on, the line is kept full between answers: filler goes out whenever the master
// takes it and nothing else is waiting, so an answer is never split by filler. While the
// model stalls, the master is not polled for input, so nothing is read and the program's
// writes pile up in the pseudo-terminal until the stall ends.

#include "model/TaModel.h"
#include "tool/CommandLine.h"
#include "tool/PtyLink.h"
#include "tool/Trace.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr std::size_t ReadChunk = 4096;
// Bytes the program has not read stay queued in the line; beyond this the TA's further
// answers are dropped, as a line with nobody listening loses them.
constexpr std::size_t MaxUnsent = 1 << 20;

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 's';
    [[maybe_unused]] const ssize_t n = write(signalPipe[1], &byte, 1);
}

bool installSignals() {
    if (pipe(signalPipe) != 0) {
        return false;
    }
    for (int fd : signalPipe) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    struct sigaction action{};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        if (sigaction(sig, &action, nullptr) != 0) {
            return false;
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

class Clock {
public:
    int64_t nowMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - start_)
            .count();
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

void writeCapture(const std::string& path, const std::string& bytes) {
    if (path.empty()) {
        return;
    }
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    std::rename(temp.c_str(), path.c_str());
}

enum class Ending { Signal, HangUp, LineError };

class Simulator {
public:
    Simulator(const simtool::SimArgs& args, simtool::PtyLink& link, simtool::Trace& trace)
        : args_(args), link_(link), trace_(trace), model_(args.ta) {}

    Ending run() {
        for (;;) {
            sendDue();
            followStall();
            const bool transferEnded = model_.transfersEnded() != captured_;
            // The line ends after the end record (its CR LF) may come in a later read: the
            // capture takes them too, until the next transfer starts.
            const bool endingCame = captured_ > 0 && model_.transferEnded() &&
                                    model_.firmwareReceived().size() != capturedBytes_;
            if (transferEnded || endingCame) {
                // Each transfer's bytes replace the last, so a run of upgrades against one
                // simulator can be checked one by one.
                capturedBytes_ = model_.firmwareReceived().size();
                writeCapture(args_.capture, model_.firmwareReceived());
            }
            if (transferEnded) {
                captured_ = model_.transfersEnded();
                trace_.note(clock_.nowMs(), "transfer ended: " + std::to_string(model_.firmwareLines()) +
                                                " records, " + std::to_string(model_.firmwareErrors()) +
                                                " errors, " + std::to_string(model_.firmwareReceived().size()) +
                                                " bytes");
            }
            if (model_.hangupRequested()) {
                trace_.note(clock_.nowMs(), "hang-up");
                return Ending::HangUp;
            }
            pollfd fds[2] = {{link_.master(), stalled_ ? short(0) : short(POLLIN), 0}, {signalPipe[0], POLLIN, 0}};
            if (!unsent_.empty() || args_.ta.flood) {
                fds[0].events |= POLLOUT;
            }
            if (poll(fds, 2, timeoutMs()) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return Ending::LineError;
            }
            if (fds[1].revents & POLLIN) {
                return Ending::Signal;
            }
            if (fds[0].revents & (POLLERR | POLLNVAL)) {
                return Ending::LineError;
            }
            if ((fds[0].revents & POLLIN) && !readInput()) {
                return Ending::LineError;
            }
        }
    }

    const sim::TaModel& model() const { return model_; }
    uint64_t floodBytes() const { return floodBytes_; }
    int64_t nowMs() const { return clock_.nowMs(); }

private:
    int timeoutMs() const {
        int64_t wakeAt = sim::TaModel::NeverMs;
        if (!due_.empty()) {
            wakeAt = due_.front().atMs;
        }
        if (stalled_) {
            wakeAt = std::min(wakeAt, model_.stallEndsAtMs());
        }
        if (wakeAt == sim::TaModel::NeverMs) {
            return -1;  // input, a signal, or POLLOUT for unsent bytes wakes us
        }
        const int64_t wait = wakeAt - clock_.nowMs();
        return wait <= 0 ? 0 : static_cast<int>(wait);
    }

    // A stall begins with the bytes that ask for it and ends at the model's time; both
    // are noted, so that a trace shows why nothing was read in between.
    void followStall() {
        const int64_t now = clock_.nowMs();
        if (model_.stallsBegun() != stallsSeen_) {
            stallsSeen_ = model_.stallsBegun();
            stalled_ = true;
            const std::string time = args_.ta.stallMs == 0 ? std::string("until ta-sim ends")
                                                           : "for " + std::to_string(args_.ta.stallMs) + " ms";
            // At the model's moment, which the stall's end is counted from.
            trace_.note(model_.stallBeganAtMs(), "stall began: the line is not read " + time);
        }
        if (stalled_ && model_.reading(now)) {
            stalled_ = false;
            trace_.note(now, "stall ended: the line is read again");
        }
    }

    bool readInput() {
        char buffer[ReadChunk];
        const ssize_t n = read(link_.master(), buffer, sizeof buffer);
        if (n < 0) {
            return errno == EAGAIN || errno == EINTR;
        }
        const std::string_view bytes(buffer, static_cast<std::size_t>(n));
        const int64_t now = clock_.nowMs();
        trace_.received(now, bytes);
        for (sim::Output& output : model_.receive(bytes, now)) {
            due_.push_back(std::move(output));
        }
        // The first bytes of a transfer: with "transfer ended" the trace gives the pace of
        // the transfer as the TA received it.
        const bool receiving = model_.phase() == sim::TaModel::Phase::Receiving;
        if (receiving && !transferBegun_ && !model_.firmwareReceived().empty()) {
            trace_.note(now, "transfer began");
            transferBegun_ = true;
        }
        if (!receiving) transferBegun_ = false;
        return true;
    }

    void sendDue() {
        const int64_t now = clock_.nowMs();
        while (!due_.empty() && due_.front().atMs <= now) {
            trace_.sent(now, due_.front().bytes);
            if (unsent_.size() < MaxUnsent) {
                unsent_ += due_.front().bytes;
            }
            due_.pop_front();
        }
        if (unsent_.empty()) {
            // One chunk of filler per turn of the loop, so that input is still read
            // however fast the program takes the flood.
            unsent_ = model_.flood(ReadChunk);
            unsentFlood_ = unsent_.size();
        }
        while (!unsent_.empty()) {
            const ssize_t n = write(link_.master(), unsent_.data(), unsent_.size());
            if (n <= 0) {
                break;  // the line is full (or closed): the rest goes when POLLOUT says so
            }
            const std::size_t written = static_cast<std::size_t>(n);
            const std::size_t flooded = std::min(written, unsentFlood_);
            unsentFlood_ -= flooded;
            floodBytes_ += flooded;
            unsent_.erase(0, written);
        }
    }

    const simtool::SimArgs& args_;
    simtool::PtyLink& link_;
    simtool::Trace& trace_;
    sim::TaModel model_;
    Clock clock_;
    std::deque<sim::Output> due_;  // the model hands them out in time order
    std::string unsent_;
    std::size_t unsentFlood_ = 0;  // filler at the head of unsent_
    uint64_t floodBytes_ = 0;
    int captured_ = 0;  // transfers whose capture has been written
    std::size_t capturedBytes_ = 0;  // bytes in the capture last written
    int stallsSeen_ = 0;
    bool stalled_ = false;  // the master is not read
    bool transferBegun_ = false;  // the transfer under way has been traced as begun
};

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    const auto args = simtool::parseArgs(argc, argv, error);
    if (!args) {
        std::cerr << "ta-sim: " << error << '\n' << simtool::Usage;
        return 2;
    }
    if (args->action == simtool::SimArgs::Action::Help) {
        std::cout << simtool::Usage << '\n' << simtool::Help;
        return 0;
    }
    if (args->action == simtool::SimArgs::Action::Version) {
        std::cout << simtool::versionText();
        return 0;
    }
    if (!installSignals()) {
        std::cerr << "ta-sim: cannot install signal handlers\n";
        return 1;
    }
    simtool::Trace trace;
    if (!args->log.empty() && !trace.open(args->log)) {
        std::cerr << "ta-sim: cannot write " << args->log << '\n';
        return 1;
    }
    simtool::PtyLink link;
    if (!link.open(args->link, error)) {
        std::cerr << "ta-sim: " << error << '\n';
        return 1;
    }
    std::cout << "ta-sim: ready " << args->link << " -> " << link.slaveName() << std::endl;

    Simulator simulator(*args, link, trace);
    const Ending ending = simulator.run();
    if (args->ta.flood) {
        trace.note(simulator.nowMs(), "flooded " + std::to_string(simulator.floodBytes()) + " bytes");
    }
    link.hangUp();
    link.removeLink();
    writeCapture(args->capture, simulator.model().firmwareReceived());
    if (ending == Ending::HangUp) {
        std::cerr << "ta-sim: hang-up after " << simulator.model().firmwareLines()
                  << " firmware lines\n";
    } else if (ending == Ending::LineError) {
        std::cerr << "ta-sim: line error\n";
        return 1;
    }
    return 0;
}
