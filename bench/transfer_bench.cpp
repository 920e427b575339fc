// Firmware transfer over a pseudo-terminal with the real serial layer: both transfer forms
// of a sample file of at least 4000 lines. Prints wall time against the design's floor
// (Send2File: 4 ms a line) and its ratio to it, the program's CPU time during the
// transfer (the process without the far end's thread) and its share of the wall time,
// how often the status line was painted and what a paint costs, and what the same file
// takes at a real 115200 baud line. Each transfer is the one step of a run of a given
// script (SEND1, SEND3), timed from its wait text on. Asserts nothing.

#include "BenchSupport.h"
#include "model/Firmware.h"
#include "serial/CommPort.h"
#include "ui/TForm1.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QWindow>

#include <ctime>
#include <functional>

namespace {

constexpr int Lines = 4000;
constexpr double Send2FilePauseMs = 4;

double cpuMs(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

void row(const char* form, const char* what, const QString& measured, const QString& target) {
    std::printf("| %-9s | %-38s | %-16s | %-26s |\n", form, what, measured.toUtf8().constData(),
                target.toUtf8().constData());
}

constexpr char Usage[] =
    "usage: transfer_bench\n"
    "  both transfer forms of a 4000-line file over a pseudo-terminal, against the design's\n"
    "  floor; takes no arguments\n";

// Notes the clocks when a transfer's wait text is shown: the transfer starts there.
class TransferPlatform : public BenchPlatform {
public:
    void statusShown(const QString& text) override {
        BenchPlatform::statusShown(text);
        if (text != waitText) return;
        wallAtWait = monoMs();
        cpuAtWait = cpuMs();
        threadCpuAtWait = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        if (onWait) onWait();
    }
    QString waitText;
    double wallAtWait = -1, cpuAtWait = 0, threadCpuAtWait = 0;
    std::function<void()> onWait;
};

bool runUntil(const std::function<bool()>& condition, int limitMs) {
    const double end = monoMs() + limitMs;
    while (!condition() && monoMs() < end) QApplication::processEvents(QEventLoop::AllEvents, 5);
    return condition();
}

}  // namespace

int main(int argc, char** argv) {
    bench::parseArgs(argc, argv, "transfer_bench", Usage, {});
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("LC_ALL", "C", 1);
    QApplication app(argc, argv);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("fw-bench.s37"));
    const std::string image = sim::generateFirmware({Lines, "ISDN TA KPX7710 V9.99"});
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return 1;
    out.write(image.data(), qint64(image.size()));
    out.close();
    const double lineRateMs = double(image.size() + Lines) * 10.0 / 115200.0 * 1000.0;

    PtyTa drain({}, false);  // a far end that only reads
    mapPorts(1, drain.path());
    TransferPlatform p;
    TForm1 w(p, {QStringLiteral("AUTOOFF")});
    p.waitText = QString::fromUtf8(w.StatusLanguage().status.MsgUpgradeWait);
    const QString overText = QString::fromUtf8(w.StatusLanguage().status.MsgUpgradeOver);
    w.show();
    // Repaints reach the screen only once the window system has exposed the window.
    for (const double end = monoMs() + 3000; monoMs() < end;) {
        QApplication::processEvents();
        if (w.windowHandle() && w.windowHandle()->isExposed()) break;
    }
    // The serial layer alone, on a port of its own: what a line's write costs.
    platform::CommPort sampleLine(p);
    sampleLine.Port = 1;
    if (!sampleLine.OpenPort()) {
        std::fprintf(stderr, "cannot open the pseudo-terminal\n");
        return 1;
    }

    // A repaint of status line and gauge, alone: spaced out, since the window paints at
    // most once per serving interval and skips the calls in between.
    const int repaints = 20;
    double repaintTotalMs = 0;
    for (int i = 0; i < repaints; ++i) {
        QThread::msleep(platform::QtPlatform::ServeEveryMs + 5);
        w.Panel14->setText(QStringLiteral("Loading ...%1/%2").arg(i + 1).arg(repaints));
        const double t0 = monoMs();
        w.RepaintProgressNow();
        repaintTotalMs += monoMs() - t0;
    }
    const double repaintMs = repaintTotalMs / repaints;

    // How often the status line is painted during a transfer.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++paints;
            return false;
        }
    } statusPaints;
    w.Panel14->installEventFilter(&statusPaints);

    // The other work of a line, alone: what the window's thread adds to the 4 ms pause.
    double t = monoMs();
    for (int i = 0; i < Lines; ++i) {
        w.Progress->setProgress(i % 100);
        w.ShowStatus(QStringLiteral("Loading ...%1/%2").arg(i + 1).arg(Lines));
    }
    const double statusMs = (monoMs() - t) / Lines;
    const QByteArray sample = QByteArray(77, 'S') + '\r';  // a line and its CR, as Send2File writes them
    t = monoMs();
    for (int i = 0; i < Lines; ++i) sampleLine.WriteData(sample.constData(), int(sample.size()));
    const double writeMs = (monoMs() - t) / Lines;
    sampleLine.ClosePort();
    w.Session.setUpgradeFile(file);

    std::printf("| %-9s | %-38s | %-16s | %-26s |\n", "form", "measure", "measured", "target");
    std::printf("|%s|%s|%s|%s|\n", std::string(11, '-').c_str(), std::string(40, '-').c_str(),
                std::string(18, '-').c_str(), std::string(28, '-').c_str());

    for (const bool withCr : {false, true}) {
        const char* form = withCr ? "Send2File" : "SendFile";
        statusPaints.paints = 0;
        // The drain's CPU is read when the transfer starts, on the window's thread.
        double drainCpu0 = 0;
        p.onWait = [&] { drainCpu0 = drain.cpuMs(); };
        p.wallAtWait = -1;
        p.statuses.clear();
        w.Session.RunScript(1, {QString::fromLatin1(withCr ? "SEND3;1;NO;" : "SEND1;1;NO;")});
        // The transfer (and Send2File's pause) runs inside one tick: its end text is there
        // once that tick has returned.
        if (!runUntil([&] { return p.statusTime(overText) > 0 || w.Session.job() != Job::UpgradeRun; }, 120000) ||
            p.wallAtWait < 0 || !p.boxes.empty()) {
            std::fprintf(stderr, "%s did not finish\n", form);
            return 1;
        }
        const double wallEnd = monoMs(), cpuEnd = cpuMs(), windowCpuEnd = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        const double drainCpuEnd = drain.cpuMs();
        w.Session.Close();
        const double wall = wallEnd - p.wallAtWait - (withCr ? 3000 : 0);  // without the 3 s pause at the end
        const double cpu = cpuEnd - p.cpuAtWait - (drainCpuEnd - drainCpu0);  // without the far end's thread
        const double windowCpu = windowCpuEnd - p.threadCpuAtWait;
        const double floor = withCr ? Lines * Send2FilePauseMs : 0;
        row(form, "lines", QString::number(Lines), "at least 4000");
        row(form, "wall time", QString::asprintf("%.0f ms", wall),
            withCr ? QString::asprintf("floor %.0f ms (4 ms a line)", floor) : QString());
        if (withCr)
            row(form, "  ratio to the floor", QString::asprintf("%.3f", wall / floor), QStringLiteral("<= 1.03"));
        row(form, "CPU time of the program", QString::asprintf("%.0f ms", cpu), QString());
        // CPU % is the program's CPU time over the wall time of the same span.
        row(form, "  CPU % (CPU time / wall time)",
            QString::asprintf("%.1f %%", 100.0 * cpu / (withCr ? wall + 3000 : wall)),
            withCr ? QStringLiteral("<= 5 % of one core") : QString());
        row(form, "  of it the window's thread", QString::asprintf("%.0f ms", windowCpu), QString());
        // A pseudo-terminal takes SendFile's lines as fast as they come, so its share of
        // the wall time says little; at 115200 baud the line paces it.
        row(form, "  as share of a real 115200 baud line", QString::asprintf("%.1f %%", 100.0 * cpu / lineRateMs),
            withCr ? QString() : QStringLiteral("<= 10 % of one core"));
        row(form, "status line painted (paints / s)",
            QString::asprintf("%d (%.0f / s)", statusPaints.paints, statusPaints.paints * 1000.0 / (withCr ? wall + 3000 : wall)),
            QStringLiteral("progress stays visible"));
        row(form, "the same bytes at 115200 baud", QString::asprintf("%.0f ms", lineRateMs), QString());
    }
    std::printf("\nper line on the window's thread: gauge + status text %.3f ms, the write of line + CR %.3f ms\n",
                statusMs, writeMs);
    std::printf("a paint of status line and gauge: %.3f ms (%s); far end received %ld bytes\n", repaintMs,
                w.windowHandle() && w.windowHandle()->isExposed() ? "exposed" : "not exposed",
                drain.bytesReceived());
    return 0;
}
