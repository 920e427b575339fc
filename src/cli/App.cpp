#include "cli/App.h"

#include "cli/Args.h"
#include "cli/DialogueLog.h"
#include "cli/FirmwareFacts.h"
#include "cli/PortJob.h"
#include "cli/Ports.h"
#include "cli/Report.h"
#include "cli/SettingNames.h"
#include "core/FirmwareFile.h"
#include "platform/CommandLineFiles.h"
#include "platform/StopRequests.h"
#include "platform/Terminal.h"
#include "serial/LocalPort.h"
#include "serial/PortMap.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace cli {

namespace {

constexpr int UsageStatus = 2;
constexpr int RefreshTerminalMs = 100;
constexpr int RefreshPlainMs = 200;
// A --from text is a few hundred bytes; more than this is not one (/dev/zero, a wrong file).
constexpr qint64 MaxSettingsTextBytes = 1 << 20;
// At the end, a log that takes nothing for this long is given up.
constexpr std::chrono::milliseconds LogFinishWait{5000};

// What standard output and standard error could not take (a pipe's reader gone, a full
// disk, a terminal closed): no reason to stop a job, but the exit status tells it.
bool outputLost[2] = {false, false};

void out(const QString& text) {
    if (!platform::writeText(platform::StdStream::Output, text)) outputLost[0] = true;
}

void err(const QString& text) {
    if (!platform::writeText(platform::StdStream::Error, text)) outputLost[1] = true;
}

// The lines that tell what output was lost ("write error", as the system's tools say it).
QString lostOutputText(const QString& logLost) {
    QString text;
    if (outputLost[0]) text += QStringLiteral("isdn-ta-cli: write error: standard output did not take everything\n");
    if (outputLost[1]) text += QStringLiteral("isdn-ta-cli: write error: standard error did not take everything\n");
    if (!logLost.isEmpty()) text += QStringLiteral("isdn-ta-cli: write error: %1\n").arg(logLost);
    return text;
}

// A usage error: on standard error, and with --json also as a JSON object on standard
// output, so that a script reading the report is told why there is none.
int usageError(const QString& text, bool json, const QString& command = {}) {
    if (json) out(QString::fromUtf8(errorJson(command, text, UsageStatus)));
    err(QStringLiteral("isdn-ta-cli: %1\nTry 'isdn-ta-cli help' for more information.\n").arg(text));
    return UsageStatus;
}

// Input refused before anything was sent.
int refused(QString text, bool json, const QString& command) {
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    text += QStringLiteral("; nothing was sent");
    if (json) out(QString::fromUtf8(errorJson(command, text, UsageStatus)));
    err(QStringLiteral("isdn-ta-cli: %1\n").arg(text));
    return UsageStatus;
}

using platform::CommandLineFile;

// A firmware file as the transfer will read it, with the checks the window makes
// at its Upgrade click: refused when it is not a regular file (a FIFO is never opened),
// cannot be read, is empty, or has a line that cannot go out whole. The words name the
// file as its user named it.
QString checkTransferFile(const CommandLineFile& file, const char* what) {
    const QString& name = file.shown();
    const QString notFound = QStringLiteral("%1 file \"%2\" not found").arg(QLatin1String(what), name);
    auto refusedFile = [&](const firmware::FileProblem& problem) {
        return QStringLiteral("%1 file refused: %2").arg(QLatin1String(what), i18n::english(firmware::message(name, problem)));
    };
    if (!file.error().isEmpty()) {
        if (file.missing()) return notFound;
        return refusedFile({0, firmware::FileProblem::Kind::NotOpened, 0, file.error()});
    }
    const QFileInfo info(file.path());
    if (!info.exists() || info.isDir()) return notFound;
    if (const auto problem = firmware::checkFile(file.path())) return refusedFile(*problem);
    return {};
}

int listSlots(bool json, const QDateTime& started) {
    std::vector<SlotInfo> comSlots;
    for (int com = platform::FirstComNumber; com <= platform::LastComNumber; ++com) {
        SlotInfo slot;
        slot.port = QStringLiteral("COM%1").arg(com);
        slot.device = platform::devicePathForCom(com);
        if (slot.device.isEmpty()) {
            slot.reason = QStringLiteral("no device on this system; set %1").arg(platform::portVariableName(com));
        } else {
            slot.reason = platform::openFailureReason(slot.device);
            slot.opens = slot.reason.isEmpty();
        }
        comSlots.push_back(slot);
    }
    out(json ? QString::fromUtf8(slotsToJson(comSlots, started)) : formatSlots(comSlots));
    return 0;
}

// Progress on standard error: on a terminal a line per port rewritten in place, else
// plain lines as things happen; none with -q or --no-progress. The steps of -v and the
// important notices go above the lines in place, or among the plain lines.
class ProgressView {
public:
    enum class Mode { InPlace, Plain, None };

    // columns: the terminal's width, 0 when it tells none.
    ProgressView(Mode mode, bool steps, int columns) : mode_(mode), steps_(steps) {
        // A line longer than the terminal would wrap and the lines moved over would miss.
        if (mode == Mode::InPlace && columns > 1) width_ = columns - 1;
    }

    void update(std::vector<std::unique_ptr<PortJob>>& jobs) {
        using Kind = PortJob::Notice::Kind;
        QStringList lines;
        std::vector<PortJob::Notice> notices;
        for (auto& job : jobs) {
            for (PortJob::Notice& n : job->takeNotices()) notices.push_back(std::move(n));
            lines << progressLine(job->progress());
        }
        auto shown = [&](const PortJob::Notice& n) {
            if (n.kind == Kind::Important) return true;
            if (n.kind == Kind::Step) return steps_;
            return mode_ == Mode::Plain;
        };
        if (mode_ != Mode::InPlace) {
            for (const PortJob::Notice& n : notices)
                if (shown(n)) err(n.text + QLatin1Char('\n'));
            return;
        }
        QString text = drawn_ > 0 ? QStringLiteral("\x1b[%1A").arg(drawn_) : QString();
        for (const PortJob::Notice& n : notices)
            if (shown(n)) text += QStringLiteral("\r\x1b[2K") + n.text + QLatin1Char('\n');
        for (const QString& line : lines) text += QStringLiteral("\r\x1b[2K") + line.left(width_) + QLatin1Char('\n');
        drawn_ = int(lines.size());
        err(text);
    }

    // The lines in place are taken away: the report follows.
    void clear() {
        if (mode_ == Mode::InPlace && drawn_ > 0) err(QStringLiteral("\x1b[%1A\r\x1b[J").arg(drawn_));
        drawn_ = 0;
    }

    void say(const QString& line) {
        clear();
        err(line + QLatin1Char('\n'));
    }

private:
    Mode mode_;
    bool steps_;
    int drawn_ = 0;
    int width_ = 200;
};

}  // namespace

int runCli(int argc, char** argv) {
    const QDateTime started = QDateTime::currentDateTime();
    platform::Terminal terminal;
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const ParsedArgs parsed = parseArgs(arguments, platform::systemArguments(argc, argv));
    if (!parsed.args) return usageError(parsed.error, parsed.json);
    const Args& args = *parsed.args;
    const QString command = QLatin1String(commandName(args.command));
    if (args.help) {
        out(helpText(args.helpTopic));
        return 0;
    }
    if (args.version) {
        out(versionText());
        return 0;
    }
    if (args.command == Command::Ports) return listSlots(args.json, started);

    // ---- the ports
    const bool searchAllSlots = args.command == Command::Detect && args.ports.isEmpty();
    QStringList portNames = args.ports;
    std::vector<PortReport> absent;  // comSlots of a search without a device
    if (searchAllSlots) {
        for (int com = platform::FirstComNumber; com <= platform::LastComNumber; ++com) {
            const QString name = QStringLiteral("COM%1").arg(com);
            if (platform::devicePathForCom(com).isEmpty()) {
                PortReport none;
                none.port = name;
                none.result = Result::NotFound;
                none.reason = QStringLiteral("no device on this system");
                absent.push_back(none);
            } else {
                portNames << name;
            }
        }
    }
    const ResolvedPorts ports = resolvePorts(portNames, platform::devicePathForCom,
                                             [](const QString& path) { return QFileInfo(path).canonicalFilePath(); });
    if (!ports.error.isEmpty()) return usageError(ports.error, args.json, command);

    // ---- the checks made before anything is sent
    SettingChanges changes;
    if (args.command == Command::Write) {
        if (!args.fromFile.isEmpty()) {
            // "-": standard input, so that 'read COM3 | write --from - COM4' copies a TA.
            const bool standardInput = args.fromFile == QLatin1String("-");
            std::optional<CommandLineFile> named;
            if (!standardInput) named.emplace(args.fromFile, args.fromFileBytes, CommandLineFile::Use::Read);
            const QString fromName = standardInput ? QStringLiteral("standard input") : named->shown();
            if (named && !named->error().isEmpty())
                return refused(QStringLiteral("cannot read %1: %2").arg(fromName, named->error()), args.json, command);
            QFile from(standardInput ? QString() : named->path());
            const bool opened = standardInput ? from.open(stdin, QIODevice::ReadOnly) : from.open(QIODevice::ReadOnly);
            if (!opened) return refused(QStringLiteral("cannot read %1: %2").arg(fromName, from.errorString()), args.json, command);
            const QByteArray text = from.read(MaxSettingsTextBytes + 1);
            if (text.size() > MaxSettingsTextBytes)
                return refused(QStringLiteral("%1: more than %2 bytes: not a settings text").arg(fromName).arg(MaxSettingsTextBytes),
                               args.json, command);
            const QString error = parseSettingsText(QString::fromUtf8(text), changes);
            if (!error.isEmpty()) return refused(QStringLiteral("%1: %2").arg(fromName, error), args.json, command);
        }
        for (const QString& set : args.sets) {
            const QString error = parseAssignment(set, changes);
            if (!error.isEmpty()) return refused(QStringLiteral("--set: %1").arg(error), args.json, command);
        }
    }
    Report report;
    report.command = command;
    report.started = started;
    report.dryRun = args.dryRun;
    // Read by the checks, the facts and every job's transfer, through its path: it stays
    // open until the jobs have ended.
    std::optional<CommandLineFile> firmwareFile;
    if (args.command == Command::Upgrade) {
        firmwareFile.emplace(args.firmwareFile, args.firmwareFileBytes, CommandLineFile::Use::Read);
        QString error = checkTransferFile(*firmwareFile, "firmware");
        if (error.isEmpty()) report.firmware = readFileFacts(firmwareFile->path(), error);
        if (!error.isEmpty()) return refused(firmwareFile->shownIn(error), args.json, command);
        if (firmwareFile->byDescriptor()) report.firmware->path = firmwareFile->shownAbsolute();
    }
    DialogueLog log;
    std::optional<CommandLineFile> logFile;
    if (!args.logFile.isEmpty()) {
        QString error;
        QString path = args.logFile;
        QString shown = args.logFile;
        if (args.logFile != QLatin1String("-")) {
            logFile.emplace(args.logFile, args.logFileBytes, CommandLineFile::Use::Write);
            error = logFile->error();
            path = logFile->path();
            shown = logFile->shown();
        }
        if (!error.isEmpty() || !log.open(path, error))
            return refused(QStringLiteral("cannot write the log %1: %2").arg(shown, error), args.json, command);
    }
    if (firmwareFile) log.nameAsShown(&*firmwareFile);

    // ---- one job per port, all at once
    // Lines in place want a terminal that takes the escape sequences that move over them.
    const bool inPlace = terminal.isTerminal(platform::StdStream::Error) && terminal.takeEscapes(platform::StdStream::Error);
    const bool progress = args.progress && args.verbosity != Verbosity::Quiet;
    ProgressView view(!progress ? ProgressView::Mode::None : inPlace ? ProgressView::Mode::InPlace : ProgressView::Mode::Plain,
                      args.verbosity == Verbosity::Verbose, terminal.columns(platform::StdStream::Error));

    std::vector<std::unique_ptr<PortJob>> jobs;
    for (const PortTarget& target : ports.targets) {
        JobSpec order;
        order.command = args.command;
        order.target = target;
        order.searchSlot = searchAllSlots;
        order.firmwareFile = firmwareFile ? QFileInfo(firmwareFile->path()).absoluteFilePath() : QString();
        order.type = args.type;
        order.changes = changes;
        order.verify = !args.noVerify;
        order.dryRun = args.dryRun;
        order.force = args.force;
        order.fileVersion = report.firmware ? report.firmware->version : QString();
        order.expectVersion = args.expectVersion;
        order.keepSettings = args.keepSettings;
        order.steps = args.verbosity == Verbosity::Verbose;
        order.log = log.isOpen() ? &log : nullptr;
        jobs.push_back(std::make_unique<PortJob>(order));
    }
    // Ctrl-C (SIGINT, SIGTERM; on Windows also Ctrl-Break and the console window closed).
    int signalCount = 0;
    platform::StopRequests stopRequests([&] {
        ++signalCount;
        if (signalCount == 1) {
            view.say(QStringLiteral("isdn-ta-cli: stopping: every port is brought to a safe end and closed "
                                    "(a second signal stops at once)"));
            for (auto& job : jobs) job->requestStop(1);
        } else if (signalCount == 2) {
            view.say(QStringLiteral("isdn-ta-cli: stopping at once"));
            for (auto& job : jobs) job->requestStop(2);
        }
    });
    if (!stopRequests.catching()) err(QStringLiteral("isdn-ta-cli: signals cannot be caught; Ctrl-C ends at once\n"));
    for (auto& job : jobs) job->start();

    QTimer refresh;
    refresh.setInterval(inPlace ? RefreshTerminalMs : RefreshPlainMs);
    QObject::connect(&refresh, &QTimer::timeout, [&] {
        view.update(jobs);
        for (auto& job : jobs)
            if (!job->finished()) return;
        QCoreApplication::quit();
    });
    refresh.start();
    if (!jobs.empty()) QCoreApplication::exec();
    refresh.stop();
    for (auto& job : jobs) job->wait(-1);
    view.update(jobs);

    // ---- the report: the data on standard output (the settings read, the JSON or the
    // table), each failure once and the summary on standard error. The log is written out
    // first: with --log - the report follows it.
    log.finish(LogFinishWait);
    const QString logLost = log.lost();
    view.clear();
    report.interrupted = signalCount > 0;
    for (auto& job : jobs) {
        PortReport port = job->report();
        if (firmwareFile) {
            port.reason = firmwareFile->shownIn(port.reason);
            port.hint = firmwareFile->shownIn(port.hint);
        }
        report.ports.push_back(port);
    }
    for (const PortReport& none : absent) report.ports.push_back(none);
    // A search lists the slots in their order, those without a device among them.
    if (searchAllSlots)
        std::stable_sort(report.ports.begin(), report.ports.end(),
                         [](const PortReport& a, const PortReport& b) { return comNumberOf(a.port) < comNumberOf(b.port); });
    // Every job has run to its end as reported; output that could not be written whole
    // still makes the status non-zero.
    const auto withOutputLost = [&](int status) {
        return status == 0 && (outputLost[0] || outputLost[1] || !logLost.isEmpty()) ? OutputLostStatus : status;
    };
    int status = withOutputLost(exitStatus(report, searchAllSlots));

    if (args.command == Command::Read && !args.json) {
        for (const PortReport& port : report.ports) {
            if (!port.settings) continue;
            const QString where = port.device == port.port ? port.port : QStringLiteral("%1 (%2)").arg(port.port, port.device);
            const QString header = QStringLiteral("%1: %2%3").arg(where, port.oldVersion,
                                                                   port.model.isEmpty() ? QString() : QStringLiteral(", model ") + port.model);
            out(formatSettings(header, *port.settings));
        }
    }
    if (args.json) out(QString::fromUtf8(toJson(report, status)));
    if (args.verbosity != Verbosity::Quiet) {
        const QString table = formatTable(report);
        if (args.json || args.command == Command::Read || log.toStandardOutput())
            err(table);
        else
            out(table);
    }
    err(warningLines(report));
    err(failureLines(report));
    err(summaryLine(report));
    err(lostOutputText(logLost));
    status = withOutputLost(status);
    stopRequests.workEnded();
    return status;
}

}  // namespace cli
