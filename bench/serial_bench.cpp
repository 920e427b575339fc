// Serial timing with the real serial layer over a pseudo-terminal, against the design's
// own timing: a reply reaches the window one 250 ms silence after its last byte, and the
// next settings query is due 2 ms later. The read-back and a paced transfer (Send2File) are
// measured again over RFC 2217 through ser2net on loopback, beside the local figures of the
// same run. Prints a table; asserts nothing.

#include "BenchSupport.h"
#include "Ser2netSupport.h"
#include "model/Firmware.h"
#include "serial/ThreadedSerial.h"
#include "ui/TForm1.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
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

// The whole read-back (first query -> scan end) of a prompt TA on COM1 named by port (the
// pseudo-terminal, or an address that reaches it); -1 when it did not finish.
double readBackMs(PtyTa& ta, const std::string& port) {
    mapPorts(1, port);
    BenchPlatform p;
    TForm1 w(p, {});
    if (!runUntil([&] { return p.statusTime(ScanEnd) > 0; }, 30000)) return -1;
    double firstQuery = -1;
    for (const auto& e : ta.events()) {
        const bool query = e.what.rfind("cmd:AT", 0) == 0 && e.what != "cmd:ATE1" && e.what != "cmd:ATI0";
        if (query && e.atMs >= p.statuses.front().atMs) {
            firstQuery = e.atMs;
            break;
        }
    }
    return firstQuery < 0 ? -1 : p.statusTime(ScanEnd) - firstQuery;
}

// Send2File of a 4000-line file to a far end that only reads, without its 3 s pause at the
// end: the SEND3 step of a one-line run, timed from its wait text to its end text; -1 when
// the port did not open.
double send2FileMs(const std::string& port, const QString& file) {
    mapPorts(1, port);
    BenchPlatform p;
    TForm1 w(p, {QStringLiteral("AUTOOFF")});
    const QString wait = QString::fromUtf8(w.StatusLanguage().status.MsgUpgradeWait);
    const QString over = QString::fromUtf8(w.StatusLanguage().status.MsgUpgradeOver);
    w.Session.setUpgradeFile(file);
    w.Session.RunScript(1, {QStringLiteral("SEND3;1;NO;")});
    runUntil([&] { return p.statusTime(over) > 0 || w.Session.job() != Job::UpgradeRun; }, 120000);
    const double wall = p.statusTime(over) > 0 && p.boxes.empty() ? p.statusTime(over) - p.statusTime(wait) : -1;
    w.Session.Close();
    return wall;
}

QString ms(double value) { return value < 0 ? QStringLiteral("did not finish") : QString::asprintf("%.0f ms", value); }

QString ratio(double net, double local) {
    return net < 0 || local <= 0 ? QStringLiteral("-") : QString::asprintf("%.3f", net / local);
}

// The read-back and Send2File locally and over RFC 2217 through ser2net, in one run.
void overTheNetwork() {
    sim::TaOptions options;
    options.replyDelayMs = 1;
    PtyTa ta(options);
    Ser2net server(ta.path());
    if (!server.ready()) {
        row("RFC 2217 through ser2net", Ser2net::program().empty() ? QStringLiteral("ser2net not installed")
                                                                   : QStringLiteral("ser2net did not start"),
            "");
        return;
    }
    const double localReadBack = readBackMs(ta, ta.path());
    const double netReadBack = readBackMs(ta, server.address());
    row("read-back, local", ms(localReadBack), "");
    row("read-back, RFC 2217 (ser2net, loopback)", ms(netReadBack), "");
    row("  ratio to local", ratio(netReadBack, localReadBack), "<= 1.03");

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("fw-4000.s37"));
    const std::string image = sim::generateFirmware({4000, "ISDN TA KPX7710 V9.99"});
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return;
    out.write(image.data(), qint64(image.size()));
    out.close();
    PtyTa drain({}, false);
    Ser2net drainServer(drain.path());
    const double localSend = send2FileMs(drain.path(), file);
    const double netSend = drainServer.ready() ? send2FileMs(drainServer.address(), file) : -1;
    row("Send2File 4000 lines, local", ms(localSend), "floor 16000 ms");
    row("Send2File 4000 lines, RFC 2217", ms(netSend), "");
    row("  ratio to local", ratio(netSend, localSend), "<= 1.03");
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
        platform::ThreadedSerial serial;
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

constexpr char Usage[] =
    "usage: serial_bench\n"
    "  serial timing over a pseudo-terminal (and over RFC 2217 when ser2net is installed):\n"
    "  the read-back, the port scan, one probe, memory, a flood; takes no arguments\n";

}  // namespace

int main(int argc, char** argv) {
    bench::parseArgs(argc, argv, "serial_bench", Usage, {});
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
    overTheNetwork();
    return 0;
}
