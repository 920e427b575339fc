// ta-sim as a program: its command line, the firmware it captures per transfer while it
// keeps running, its answer to every firmware record and its flood, seen from the far end
// of its pseudo-terminal. No tool in between; limits are generous bounds, not timings.

#include "Harness.h"

#include "model/Firmware.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace std::chrono;

namespace {

// The program's side of the line, opened through ta-sim's link.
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

    void send(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += std::size_t(n);
            } else {
                pollfd p{fd_, POLLOUT, 0};
                if (poll(&p, 1, 10000) <= 0) {
                    ADD_FAILURE() << "the line takes nothing";
                    return;
                }
            }
        }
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

// Runs a program to its end; its status and standard output.
std::pair<int, std::string> runProgram(std::vector<std::string> argv) {
    Child child(argv, {});
    const int status = child.waitExit(seconds(30));
    child.expect("\x01 never printed", milliseconds(200));  // what is still in the pipe
    std::string out;
    for (const std::string& line : child.lines()) out += line + '\n';
    return {status, out};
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

}  // namespace

TEST(SimProgram, HelpAndVersionPrintOnStandardOutputAndExitZero) {
    TempDir dir;
    const std::string link = dir.path() + "/ta";
    // The simulator's version is the project's, as isdn-ta-cli's is.
    const auto [cliStatus, cliVersion] = runProgram({CLI_PATH, "--version"});
    ASSERT_EQ(cliStatus, 0);
    ASSERT_EQ(cliVersion.rfind("isdn-ta-cli ", 0), 0u) << cliVersion;
    const std::string version = "ta-sim " + cliVersion.substr(std::string("isdn-ta-cli ").size());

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
        const auto [status, out] = runProgram(argv);
        const std::string name = c.args.empty() ? "(nothing)" : c.args.back();
        EXPECT_EQ(status, c.status) << name;
        if (c.out.empty()) {
            EXPECT_EQ(out, "") << name;
        } else {
            EXPECT_EQ(out.rfind(c.out, 0), 0u) << name << ":\n" << out;
        }
    }
    const auto [status, help] = runProgram({SIM_PATH, "--help"});
    for (const char* option : {"--firmware-version TEXT", "--answer-lines TEXT", "--flood", "--capture FILE"}) {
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
