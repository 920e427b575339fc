// Serial timing with the real serial layer over a pseudo-terminal, against the design's
// own timing: a reply reaches the window one 250 ms silence after its last byte, and the
// next settings query is due 2 ms later. Prints a table; asserts nothing.

#include "BenchSupport.h"
#include "platform/QtSerial.h"
#include "ui/TForm1.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <csignal>
#include <cstring>
#include <sys/wait.h>

namespace {

const QString ScanEnd = QStringLiteral("Select COM PORT and FILE,Press [UPGRADE]...");
constexpr double ReplyToQueryMs = 252;  // 250 ms silence + the 2 ms step

// Runs the event loop until the condition holds or the limit passes.
bool runUntil(const std::function<bool()>& condition, int limitMs) {
    const double end = monoMs() + limitMs;
    while (!condition() && monoMs() < end) QApplication::processEvents(QEventLoop::AllEvents, 5);
    return condition();
}

void row(const char* what, const QString& measured, const char* target) {
    std::printf("| %-44s | %-22s | %-26s |\n", what, measured.toUtf8().constData(), target);
}

void readBack() {
    sim::TaOptions options;
    options.replyDelayMs = 1;  // a prompt TA
    PtyTa ta(options);
    mapPorts(1, ta.path());
    BenchPlatform p;
    TForm1 w(p, {});
    if (!runUntil([&] { return p.statusTime(ScanEnd) > 0; }, 30000)) {
        row("settings read-back", "did not finish", "");
        return;
    }
    const auto events = ta.events();
    std::vector<double> beyond;
    double lastOk = -1, firstQuery = -1;
    int queries = 0;
    for (const auto& e : events) {
        if (e.what == "ok") lastOk = e.atMs;
        const bool query = e.what.rfind("cmd:AT", 0) == 0 && e.what != "cmd:ATE1" && e.what != "cmd:ATI0";
        if (!query) continue;
        if (firstQuery < 0) firstQuery = e.atMs;
        else if (lastOk > 0) beyond.push_back(e.atMs - lastOk - ReplyToQueryMs);
        ++queries;
    }
    const double whole = p.statusTime(ScanEnd) - firstQuery;
    row("queries sent", QString::number(queries), "12");
    row("OK -> next query, beyond 252 ms (median)", QString::asprintf("%.1f ms", median(beyond)), "< 10 ms");
    row("OK -> next query, beyond 252 ms (max)",
        QString::asprintf("%.1f ms", beyond.empty() ? 0.0 : *std::max_element(beyond.begin(), beyond.end())), "");
    row("whole read-back (first query -> scan end)", QString::asprintf("%.0f ms", whole),
        "<= 3144 ms (12 x 262)");
}

void absentScan() {
    mapPorts(0, "");
    BenchPlatform p;
    const double start = monoMs();
    TForm1 w(p, {});
    runUntil([&] { return !p.boxes.empty(); }, 30000);
    row("scan of eight absent ports", p.boxes.empty() ? QStringLiteral("no end")
                                                      : QString::asprintf("%.0f ms", p.boxes[0].atMs - start),
        "about 900 ms");
}

void oneProbe() {
    PtyTa silent({}, false);
    mapPorts(1, silent.path());
    BenchPlatform p;
    TForm1 w(p, {});
    const QString com1 = QStringLiteral("Detecting COM1..."), com2 = QStringLiteral("Detecting COM2...");
    runUntil([&] { return p.statusTime(com2) > 0; }, 30000);
    const double t1 = p.statusTime(com1), t2 = p.statusTime(com2);
    row("probe of one port (silent device)", t2 > 0 ? QString::asprintf("%.0f ms", t2 - t1) : QStringLiteral("no end"),
        "about 2500 ms");
}

void memoryAfterScan() {
    mapPorts(0, "");
    int out[2];
    if (pipe(out) != 0) return;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        setenv("ISDN_TA_AUTOMATION", "1", 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execl(TOOL_PATH, TOOL_PATH, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    char line[512];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "box ", 4) == 0) {
            kb = residentKb(pid);
            break;
        }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::fclose(f);
    row("resident memory of the program after a scan", kb > 0 ? QString::asprintf("%ld kB", kb) : QStringLiteral("?"),
        "");
}

// A device that talks faster than a serial line (a pseudo-terminal written as fast as it
// takes) while the window's thread is held: what waits for the window stays bounded.
void floodWhileHeld() {
    constexpr int HeldMs = 2000;
    int master = -1, slave = -1;
    char name[256];
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        row("flood while the window is held", "no pseudo-terminal", "");
        return;
    }
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    fcntl(master, F_SETFL, O_NONBLOCK);
    mapPorts(1, name);
    {
        platform::QtSerial serial;
        if (!serial.open(1)) {
            row("flood while the window is held", "port did not open", "");
        } else {
            std::atomic<bool> stop{false};
            std::atomic<qint64> sent{0};
            std::thread writer([&] {
                const std::vector<char> block(65536, 'x');
                while (!stop) {
                    pollfd p{master, POLLOUT, 0};
                    poll(&p, 1, 5);
                    const ssize_t n = write(master, block.data(), block.size());
                    if (n > 0) sent += n;
                }
            });
            const long rssBefore = residentKb(getpid());
            qint64 most = 0;
            const double start = monoMs();
            while (monoMs() - start < HeldMs) {  // no event is handled meanwhile
                most = std::max(most, serial.waitingBytes());
                usleep(5000);
            }
            const long rssAfter = residentKb(getpid());
            stop = true;
            writer.join();
            const double seconds = (monoMs() - start) / 1000;
            row("flood of a held window: device rate",
                QString::asprintf("%.0f MB/s", double(sent) / seconds / 1e6), "");
            row("  bytes waiting for the window (peak)", QString::number(most), "<= 1048576");
            row("  resident memory growth over 2 s", QString::asprintf("%ld kB", rssAfter - rssBefore),
                "about 1 MB, not rate x 2 s");
        }
    }
    close(master);
    close(slave);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("LC_ALL", "C", 1);
    QApplication app(argc, argv);
    std::printf("| %-44s | %-22s | %-26s |\n", "measure", "measured", "target");
    std::printf("|%s|%s|%s|\n", std::string(46, '-').c_str(), std::string(24, '-').c_str(),
                std::string(28, '-').c_str());
    readBack();
    absentScan();
    oneProbe();
    memoryAfterScan();
    floodWhileHeld();
    return 0;
}
