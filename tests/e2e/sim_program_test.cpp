// ta-sim as a program: its command line, the firmware it captures per transfer while it
// keeps running, its answer to every firmware record, its flood, and its stalls, where the
// line must really stay unread, seen from the far end of its pseudo-terminal. No tool in
// between; limits are generous bounds, not timings.

#include "Harness.h"

#include "model/Firmware.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace std::chrono;

namespace {

// The program's side of the line, opened through ta-sim's link. Nothing here blocks: a
// full line is waited for with poll, so that a test sees it stay full.
class Line {
public:
    explicit Line(const std::string& link) : fd_(::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {
        EXPECT_GE(fd_, 0) << link;
        termios tio{};
        if (fd_ >= 0 && tcgetattr(fd_, &tio) == 0) {
            cfmakeraw(&tio);
            tcsetattr(fd_, TCSANOW, &tio);
        }
    }
    ~Line() {
        if (fd_ >= 0) ::close(fd_);
    }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    bool good() const { return fd_ >= 0; }

    // Writes bytes until they are all written or the line has taken nothing for the quiet
    // time; the count written.
    std::size_t fill(std::string_view bytes, milliseconds quiet) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += std::size_t(n);
                continue;
            }
            pollfd p{fd_, POLLOUT, 0};
            if (poll(&p, 1, int(quiet.count())) <= 0) break;
        }
        return done;
    }
    // Writes all the bytes: false, and the test fails, when the line takes nothing for the
    // quiet time.
    bool send(std::string_view bytes, milliseconds quiet = seconds(10)) {
        if (fill(bytes, quiet) == bytes.size()) return true;
        ADD_FAILURE() << "the line takes nothing";
        return false;
    }
    // Reads until the text has arrived (true) or the limit has passed; everything read
    // stays in received().
    bool readUntil(const std::string& text, milliseconds limit) {
        const auto deadline = steady_clock::now() + limit;
        while (received_.find(text, searched_) == std::string::npos) {
            const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
            if (left.count() <= 0) return false;
            readSome(int(std::min<long>(left.count(), 100)));
        }
        searched_ = received_.find(text, searched_) + text.size();
        return true;
    }
    bool readAtLeast(std::size_t bytes, milliseconds limit) {
        const auto deadline = steady_clock::now() + limit;
        while (received_.size() < bytes) {
            if (steady_clock::now() > deadline) return false;
            readSome(100);
        }
        return true;
    }
    const std::string& received() const { return received_; }

private:
    void readSome(int waitMs) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, waitMs) <= 0) return;
        char buffer[65536];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) received_.append(buffer, std::size_t(n));
    }

    int fd_;
    std::string received_;
    std::size_t searched_ = 0;
};

struct ProgramRun {
    int status = -1;  // -1 when it had to be ended
    std::string out;  // standard output, byte for byte
    std::string err;  // standard error, byte for byte
};

// Runs a program to its end, its standard output and error in files of their own.
ProgramRun runProgram(const std::vector<std::string>& argv) {
    TempDir dir;
    std::vector<std::string> command{"/bin/sh", "-c", "exec \"$@\" >\"$0/out\" 2>\"$0/err\"", dir.path()};
    command.insert(command.end(), argv.begin(), argv.end());
    ProgramRun run;
    {
        Child child(command, {});
        run.status = child.waitExit(seconds(30));
    }  // ended if it had to be
    run.out = readFile(dir.path() + "/out");
    run.err = readFile(dir.path() + "/err");
    return run;
}

bool waitForFile(const std::string& path, const std::string& content, milliseconds limit) {
    const auto deadline = steady_clock::now() + limit;
    while (readFile(path) != content) {
        if (steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(milliseconds(10));
    }
    return true;
}

std::vector<std::string> recordsOf(const std::string& file) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : file) {
        if (c == '\r') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\n') {
            line += c;
        }
    }
    return lines;
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// One line of ta-sim's trace: its time and the rest ("rx \"...\"", "-- stall began ...").
struct TraceLine {
    int64_t ms;
    std::string text;
};

std::vector<TraceLine> traceOf(const std::string& path) {
    std::vector<TraceLine> trace;
    std::istringstream in(readFile(path));
    for (std::string line; std::getline(in, line);) {
        const std::size_t space = line.find(' ');
        trace.push_back({std::stoll(line.substr(0, space)), line.substr(space + 1)});
    }
    return trace;
}

// The positions of the trace lines that begin with head.
std::vector<std::size_t> linesBeginning(const std::vector<TraceLine>& trace, std::string_view head) {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < trace.size(); ++i) {
        if (trace[i].text.rfind(head, 0) == 0) found.push_back(i);
    }
    return found;
}

// ta-sim on a link in a directory of its own, with its trace, capture and the like beside it.
class SimProgramStall : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(std::filesystem::exists(SIM_PATH)) << SIM_PATH; }

    std::string path(const std::string& name) const { return dir_.path() + "/" + name; }
    std::string link() const { return path("ta"); }

    // Starts ta-sim on link(); true once it is ready.
    bool start(const std::vector<std::string>& options) {
        sim_ = startSimulator(link(), options);
        return !HasFailure();
    }
    // SIGTERM, as a test harness ends it; its exit status.
    int stop() {
        kill(sim_->pid(), SIGTERM);
        return sim_->waitExit(seconds(30));
    }

private:
    TempDir dir_;
    std::unique_ptr<Child> sim_;  // ended before its directory goes
};

// Far more than the pseudo-terminal holds, so that the program's side fills up.
const std::string BigFile = sim::generateFirmware({4000, "ISDN TA KPX7710 V3.02", 78});

void enterTransfer(Line& line) {
    ASSERT_TRUE(line.send("ATUPG\r", seconds(20)));
    ASSERT_TRUE(line.readUntil("(Y/N)?\r\n", seconds(20))) << line.received();
    ASSERT_TRUE(line.send("Y\r", seconds(20)));
    ASSERT_TRUE(line.readUntil("send the file now\r\n", seconds(20))) << line.received();
}

}  // namespace

TEST(SimProgram, HelpAndVersionPrintOnStandardOutputAndExitZero) {
    TempDir dir;
    const std::string link = dir.path() + "/ta";
    // The simulator's version is the project's, as isdn-ta-cli's is.
    const ProgramRun cli = runProgram({CLI_PATH, "--version"});
    ASSERT_EQ(cli.status, 0);
    ASSERT_EQ(cli.out.rfind("isdn-ta-cli ", 0), 0u) << cli.out;
    const std::string version = "ta-sim " + cli.out.substr(std::string("isdn-ta-cli ").size());

    const std::string usage = "usage: ta-sim --link PATH";
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;  // standard output begins with this; "" for nothing at all
    } cases[] = {
        {{"--help"}, 0, usage},
        {{"-h"}, 0, usage},
        {{"--link", link, "--silent", "--help"}, 0, usage},
        {{"--version"}, 0, version},
        {{"--link", link, "--version"}, 0, version},
        // The TA's firmware text is no longer --version: the old form is refused, not run.
        {{"--link", link, "--version", "ISDN TA KPX7710 V2.27"}, 2, ""},
        {{}, 2, ""},
        {{"--link", link, "--frobnicate"}, 2, ""},
        {{"--link", link, "--answer-lines"}, 2, ""},
        {{"--link", link, "--reply-delay", "-5"}, 2, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{SIM_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ProgramRun run = runProgram(argv);
        const std::string name = c.args.empty() ? "(nothing)" : c.args.back();
        EXPECT_EQ(run.status, c.status) << name;
        if (c.out.empty()) {
            EXPECT_EQ(run.out, "") << name;
        } else {
            EXPECT_EQ(run.out.rfind(c.out, 0), 0u) << name << ":\n" << run.out;
        }
    }
    const std::string help = runProgram({SIM_PATH, "--help"}).out;
    for (const char* option : {"--firmware-version TEXT", "--answer-lines TEXT", "--flood", "--capture FILE",
                               "--defaults-after-upgrade"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
    EXPECT_EQ(std::filesystem::exists(link), false);  // nothing was started
}

TEST(SimProgram, FirmwareTextOptionIsTheAnswerToAti0) {
    TempDir dir;
    const std::string link = dir.path() + "/ta";
    auto sim = startSimulator(link, {"--firmware-version", "ISDN TA KPX7730 V1.00"});
    Line line(link);
    line.send("ATI0\r");
    EXPECT_TRUE(line.readUntil("ATI0\r\r\nISDN TA KPX7730 V1.00\r\n\r\nOK\r\n", seconds(20))) << line.received();
}

// Two transfers to one simulator that answers every record: each record's answer comes
// back, and each transfer's capture is there as soon as it ends, while ta-sim runs on.
TEST(SimProgram, AnswersEveryRecordAndCapturesEachTransferAsItEnds) {
    TempDir dir;
    const std::string link = dir.path() + "/ta";
    const std::string capture = dir.path() + "/capture";
    auto sim = startSimulator(link, {"--answer-lines", "OK", "--capture", capture, "--erase-ms", "0", "--reset-ms",
                                     "0"});
    Line line(link);
    const int sizes[] = {20, 7};
    for (int size : sizes) {
        const std::string file = sim::generateFirmware({size, "ISDN TA KPX7710 V3." + std::to_string(size), 78});
        line.send("ATUPG\r");
        ASSERT_TRUE(line.readUntil("(Y/N)?\r\n", seconds(20))) << line.received();
        line.send("Y\r");
        ASSERT_TRUE(line.readUntil("send the file now\r\n", seconds(20))) << line.received();
        const std::size_t from = line.received().size();
        std::string sent;
        for (const std::string& record : recordsOf(file)) {
            line.send(record + "\r");
            sent += record + "\r";
        }
        const std::string done = "Download complete, " + std::to_string(size) + " lines, 0 errors. Reset now <Y/N>?\r\n";
        ASSERT_TRUE(line.readUntil(done, seconds(20))) << line.received();
        const std::string answers = line.received().substr(from);
        EXPECT_EQ(answers.substr(0, answers.find("\r\nDownload")), [&] {
            std::string ok;
            for (int i = 0; i < size; ++i) ok += "OK\r\n";
            return ok;
        }()) << size;
        EXPECT_TRUE(waitForFile(capture, sent, seconds(20))) << size << ": " << readFile(capture).size() << " bytes";
        line.send("N\r");
        ASSERT_TRUE(line.readUntil("Restarting ...\r\n", seconds(20)));
        std::this_thread::sleep_for(milliseconds(50));  // the restart, with --reset-ms 0
    }
    EXPECT_TRUE(sim->running());
    line.send("ATI0\r");
    EXPECT_TRUE(line.readUntil("ISDN TA KPX7710 V3.7\r\n", seconds(20))) << line.received();
}

// The flood fills the line with numbered filler lines; an answer in the middle of it
// arrives whole, and not one filler byte is lost or doubled around it.
TEST(SimProgram, FloodTalksWithoutPauseAndAnswersStayWhole) {
    TempDir dir;
    const std::string link = dir.path() + "/ta";
    const std::string log = dir.path() + "/trace";
    auto sim = startSimulator(link, {"--flood", "--log", log});
    Line line(link);
    ASSERT_TRUE(line.readAtLeast(64 * 1000, seconds(30)));
    line.send("ATI0\r");
    const std::string answer = "\r\nISDN TA KPX7710 V2.27\r\n\r\nOK\r\n";
    ASSERT_TRUE(line.readUntil(answer, seconds(30)));
    ASSERT_TRUE(line.readAtLeast(line.received().size() + 64 * 1000, seconds(30)));

    std::string stream = line.received();
    ASSERT_EQ(count(stream, "ATI0\r"), 1u);
    ASSERT_EQ(count(stream, answer), 1u);
    stream.erase(stream.find("ATI0\r"), 5);
    stream.erase(stream.find(answer), answer.size());
    // What remains is the flood from its first line, every line numbered one more.
    ASSERT_GE(stream.size(), 64u * 2000);
    for (std::size_t at = 0, n = 1; at + 64 <= stream.size(); at += 64, ++n) {
        char expected[80];
        std::snprintf(expected, sizeof expected, "flood %08zu %s\r\n", n, std::string(47, '.').c_str());
        ASSERT_EQ(stream.substr(at, 64), expected) << "line " << n;
    }
    sim.reset();
    EXPECT_NE(readFile(log).find("-- flooded "), std::string::npos);
}

TEST_F(SimProgramStall, StallAfterLinesTakesNothingUntilItEndsThenTheRestInOrder) {
    ASSERT_TRUE(start({"--erase-ms", "0", "--stall-after-lines", "5", "--stall-ms", "3000", "--capture",
                       path("capture"), "--log", path("log")}));
    Line line(link());
    ASSERT_TRUE(line.good());
    enterTransfer(line);

    const std::size_t taken = line.fill(BigFile, milliseconds(500));
    ASSERT_LT(taken, BigFile.size()) << "the line never filled";
    ASSERT_TRUE(line.send(std::string_view(BigFile).substr(taken), seconds(20))) << "the line stayed full";
    EXPECT_TRUE(line.readUntil("\r\nDownload complete, 4000 lines, 0 errors. Reset now <Y/N>?\r\n", seconds(30)))
        << line.received().substr(line.received().size() - std::min<std::size_t>(line.received().size(), 200));
    EXPECT_EQ(stop(), 0);
    EXPECT_TRUE(readFile(path("capture")) == BigFile) << readFile(path("capture")).size() << " bytes captured";

    const std::vector<TraceLine> trace = traceOf(path("log"));
    const auto began = linesBeginning(trace, "-- stall began: the line is not read for 3000 ms");
    const auto ended = linesBeginning(trace, "-- stall ended");
    ASSERT_EQ(began.size(), 1u);
    ASSERT_EQ(ended.size(), 1u);
    ASSERT_LT(began[0], ended[0]);
    EXPECT_GE(trace[ended[0]].ms - trace[began[0]].ms, 3000);
    ASSERT_FALSE(linesBeginning(trace, "rx").empty());
    EXPECT_LT(linesBeginning(trace, "rx").front(), began[0]);  // the 5th record came before
    for (std::size_t i = began[0] + 1; i < ended[0]; ++i) {
        EXPECT_NE(trace[i].text.substr(0, 2), "rx") << i << ": " << trace[i].text;
    }
}

TEST_F(SimProgramStall, StallForGoodEndsOnASignalAndTheCaptureHoldsWhatWasRead) {
    ASSERT_TRUE(start({"--erase-ms", "0", "--stall-after-lines", "5", "--capture", path("capture"), "--log",
                       path("log")}));
    Line line(link());
    ASSERT_TRUE(line.good());
    enterTransfer(line);

    const std::size_t taken = line.fill(BigFile, milliseconds(500));
    ASSERT_LT(taken, BigFile.size()) << "the line never filled";
    EXPECT_EQ(line.fill(std::string_view(BigFile).substr(taken), milliseconds(1500)), 0u) << "the stall ended";
    EXPECT_EQ(stop(), 0);

    // Read up to the 5th record at least, and no further than the line took: the rest
    // is still in the line.
    const std::string captured = readFile(path("capture"));
    const auto records = recordsOf(BigFile);
    std::size_t fiveRecords = 0;
    for (std::size_t i = 0; i < 5; ++i) fiveRecords += records[i].size() + 1;
    EXPECT_GE(captured.size(), fiveRecords);
    EXPECT_LT(captured.size(), taken);
    EXPECT_EQ(BigFile.compare(0, captured.size(), captured), 0);

    const std::vector<TraceLine> trace = traceOf(path("log"));
    const auto began = linesBeginning(trace, "-- stall began: the line is not read until ta-sim ends");
    ASSERT_EQ(began.size(), 1u);
    EXPECT_TRUE(linesBeginning(trace, "-- stall ended").empty());
    ASSERT_FALSE(linesBeginning(trace, "rx").empty());
    EXPECT_LT(linesBeginning(trace, "rx").back(), began[0]);
}

TEST_F(SimProgramStall, StallAfterACommandComesOnceAndAfterItsAnswer) {
    ASSERT_TRUE(start({"--stall-after", "ATI5", "--stall-ms", "3000", "--log", path("log")}));
    Line line(link());
    ASSERT_TRUE(line.good());
    const std::string ati5 = "ATI5\r\r\nKPX7710\r\n\r\nOK\r\n";
    ASSERT_TRUE(line.send("AT\r", seconds(20)));
    ASSERT_TRUE(line.readUntil("AT\r\r\nOK\r\n", seconds(20))) << line.received();
    ASSERT_TRUE(line.send("ATI5\r", seconds(20)));
    ASSERT_TRUE(line.readUntil(ati5, seconds(20))) << line.received();
    // Sent during the stall: read when it ends.
    ASSERT_TRUE(line.send("ATI0\r", seconds(20)));
    ASSERT_TRUE(line.readUntil("ATI0\r\r\nISDN TA KPX7710 V2.27\r\n\r\nOK\r\n", seconds(20))) << line.received();
    ASSERT_TRUE(line.send("ATI5\r", seconds(20)));
    ASSERT_TRUE(line.readUntil(ati5, seconds(20))) << line.received();
    EXPECT_EQ(stop(), 0);

    const std::vector<TraceLine> trace = traceOf(path("log"));
    const auto began = linesBeginning(trace, "-- stall began: the line is not read for 3000 ms");
    const auto ended = linesBeginning(trace, "-- stall ended");
    ASSERT_EQ(began.size(), 1u);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_GE(trace[ended[0]].ms - trace[began[0]].ms, 3000);
    const auto answer = linesBeginning(trace, "tx \"\\r\\nKPX7710");
    const auto ati0 = linesBeginning(trace, "rx \"ATI0\\r\"");
    ASSERT_EQ(answer.size(), 2u);
    ASSERT_EQ(ati0.size(), 1u);
    EXPECT_GT(answer[0], began[0]);  // the answer went out on time, during the stall
    EXPECT_LT(answer[0], ended[0]);
    EXPECT_GT(ati0[0], ended[0]);
}

TEST_F(SimProgramStall, StallOptionsAreInTheHelpAndBadValuesAreRefused) {
    const ProgramRun help = runProgram({SIM_PATH, "--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--stall-after-lines N", "--stall-after CMD", "--stall-ms MS"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    const std::vector<std::vector<std::string>> refused = {
        {"--stall-after-lines", "-1"}, {"--stall-after-lines", "five"}, {"--stall-after-lines", "5x"},
        {"--stall-after-lines", ""},   {"--stall-ms", "-100"},          {"--stall-ms", "soon"},
        {"--stall-ms", "1.5"},         {"--stall-ms"},                  {"--stall-after"},
    };
    for (const auto& values : refused) {
        std::vector<std::string> argv{SIM_PATH, "--link", link()};
        argv.insert(argv.end(), values.begin(), values.end());
        const ProgramRun run = runProgram(argv);
        EXPECT_EQ(run.status, 2) << values[0];
        EXPECT_EQ(run.err.rfind("ta-sim: " + values[0] + " ", 0), 0u) << run.err;
        EXPECT_EQ(run.out, "") << values[0];
        EXPECT_FALSE(std::filesystem::exists(link())) << values[0];
    }
}
