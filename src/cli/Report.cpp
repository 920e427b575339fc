/*
 * Turns finished results into the words the program gives out: JSON, a table, failure and warning
 * lines, a summary, progress and log lines. One group of functions reads a whole Report, whose
 * ports already carry their reason and hint as text; another makes such text from a single
 * JobResult. The functions return their text or status and print nothing, so the caller decides
 * where it goes. The exit status is worked out separately and handed to toJson, which only records
 * it.
 */
#include "cli/Report.h"

#include "serial/PortHolder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdlib>

namespace cli {

// These words stand in the JSON as well as in the table, the summary and the progress line, so
// changing one changes what readers of the JSON must match. There is no default case, which lets a
// compiler point out a new Result without a word.
const char* resultName(Result result) {
    switch (result) {
    case Result::Succeeded: return "succeeded";
    case Result::Failed: return "failed";
    case Result::Interrupted: return "interrupted";
    case Result::NotFound: return "not-found";
    case Result::Skipped: return "skipped";
    }
    return "?";
}

// An interrupted run gives 130, the shell's usual number for SIGINT (128 + 2), whatever the ports
// say. Otherwise one failed or interrupted port is enough for 1. When all slots are searched a
// port without a TA is no failure by itself, but at least one must have succeeded or been skipped:
// not-found plus succeeded gives 0, not-found alone gives 1, and so does an empty list.
int exitStatus(const Report& report, bool searchAllSlots) {
    if (report.interrupted) return 130;
    bool anyFound = false;
    for (const PortReport& port : report.ports) {
        if (port.result == Result::Succeeded || port.result == Result::Skipped) anyFound = true;
        if (port.result == Result::Failed || port.result == Result::Interrupted) return 1;
        if (port.result == Result::NotFound && !searchAllSlots) return 1;
    }
    if (searchAllSlots && !anyFound) return 1;
    return 0;
}

QString isoTime(const QDateTime& time) {
    const int offset = time.offsetFromUtc();
    // The sign is taken from the offset and the digits from its absolute value, so a zone less
    // than an hour behind UTC keeps its minus. An offset of -12600 seconds gives 210 minutes and
    // so "-03:30"; -1800 gives "-00:30".
    const int minutes = std::abs(offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
           QStringLiteral("%1%2:%3")
               .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

namespace {

// Readers of the JSON can test for null alone: an empty text is not written as "".
QJsonValue textOrNull(const QString& text) { return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text); }

// Unlike textOrNull this keeps an empty text as "", because a setting that was read and is empty
// differs from one that was not read.
QJsonValue valueOrNull(const std::optional<QString>& value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// What every JSON object of the program begins with.
QJsonObject header(const QString& command) {
    return QJsonObject{
        {QStringLiteral("format"), JsonFormat},
        {QStringLiteral("program"), QStringLiteral("isdn-ta-cli")},
        {QStringLiteral("program-version"), QStringLiteral(ISDN_TA_VERSION)},
        {QStringLiteral("command"), textOrNull(command)},
    };
}

// The size goes in as a double, JSON's number type in Qt, which holds whole numbers exactly up to
// 2^53.
QJsonValue fileJson(const std::optional<FileFacts>& file) {
    if (!file) return QJsonValue::Null;
    return QJsonObject{
        {QStringLiteral("path"), file->path},
        {QStringLiteral("size"), double(file->size)},
        {QStringLiteral("lines"), file->lines},
        {QStringLiteral("sha256"), file->sha256},
        {QStringLiteral("version"), textOrNull(file->version)},
        {QStringLiteral("version-number"), textOrNull(versionNumber(file->version))},
    };
}

QByteArray document(const QJsonObject& root) { return QJsonDocument(root).toJson(QJsonDocument::Indented); }

// Name to value; a setting not read is null.
QJsonValue settingsJson(const std::optional<SettingValues>& values) {
    // Null for the whole means that no set of values is there; a null inside the object means that
    // one setting of the set was not read.
    if (!values) return QJsonValue::Null;
    QJsonObject object;
    for (const auto& [id, value] : *values) object[QLatin1String(settingName(id))] = valueOrNull(value);
    return object;
}

}  // namespace

// Every port gets the same keys whatever the command and the result, with null where there is
// nothing to tell, so a reader need not test whether a key exists. QJsonObject keeps its keys
// sorted, so the order of the inserts below does not show in the output.
QByteArray toJson(const Report& report, int status) {
    QJsonArray ports;
    for (const PortReport& p : report.ports) {
        QJsonObject port;
        port[QStringLiteral("port")] = p.port;
        port[QStringLiteral("device")] = textOrNull(p.device);
        port[QStringLiteral("result")] = QLatin1String(resultName(p.result));
        port[QStringLiteral("reason")] = textOrNull(p.reason);
        port[QStringLiteral("hint")] = textOrNull(p.hint);
        port[QStringLiteral("model")] = textOrNull(p.model);
        port[QStringLiteral("old-version")] = textOrNull(p.oldVersion);
        port[QStringLiteral("old-version-number")] = textOrNull(versionNumber(p.oldVersion));
        port[QStringLiteral("new-version")] = textOrNull(p.newVersion);
        port[QStringLiteral("new-version-number")] = textOrNull(versionNumber(p.newVersion));
        port[QStringLiteral("version-unchanged")] = p.versionUnchanged;
        // Null when no count was recorded, which a reader can tell from 0 lines sent.
        port[QStringLiteral("firmware-lines-sent")] =
            p.firmwareLinesSent ? QJsonValue(*p.firmwareLinesSent) : QJsonValue(QJsonValue::Null);
        port[QStringLiteral("flash-erased")] = p.flashErased;
        port[QStringLiteral("time-ms")] = double(p.timeMs);
        port[QStringLiteral("settings")] = settingsJson(p.settings);
        // Only a write has changes: an empty array says that the write has none to list, null that
        // the command was another one.
        if (report.command == QLatin1String("write")) {
            QJsonArray changes;
            for (const SettingChange& change : p.changes)
                changes.append(QJsonObject{{QStringLiteral("name"), QLatin1String(settingName(change.id))},
                                           {QStringLiteral("before"), valueOrNull(change.before)},
                                           {QStringLiteral("after"), change.after}});
            port[QStringLiteral("changes")] = changes;
        } else {
            port[QStringLiteral("changes")] = QJsonValue::Null;
        }
        port[QStringLiteral("settings-before-upgrade")] = settingsJson(p.settingsBeforeUpgrade);
        port[QStringLiteral("settings-after-upgrade")] = settingsJson(p.settingsAfterUpgrade);
        // Three states: true, false, or null when nothing was decided about the settings.
        port[QStringLiteral("settings-kept")] = p.settingsKept ? QJsonValue(*p.settingsKept) : QJsonValue(QJsonValue::Null);
        port[QStringLiteral("settings-restored")] = settingsJson(p.settingsRestored);
        ports.append(port);
    }
    QJsonObject root = header(report.command);
    root[QStringLiteral("started")] = isoTime(report.started);
    root[QStringLiteral("dry-run")] = report.dryRun;
    root[QStringLiteral("exit-status")] = status;
    root[QStringLiteral("interrupted")] = report.interrupted;
    root[QStringLiteral("firmware")] = fileJson(report.firmware);
    // The upgrade sends no INIT file, so there is none to describe; the key stays, null,
    // for the readers of format 1.
    root[QStringLiteral("init")] = QJsonValue::Null;
    root[QStringLiteral("ports")] = ports;
    return document(root);
}

// For a run that ends without a Report: the same header as toJson, but with "error" and without
// "ports", by which a reader can tell the two apart.
QByteArray errorJson(const QString& command, const QString& error, int status) {
    QJsonObject root = header(command);
    root[QStringLiteral("error")] = error;
    root[QStringLiteral("exit-status")] = status;
    return document(root);
}

namespace {

QString seconds(qint64 ms) { return QStringLiteral("%1 s").arg(double(ms) / 1000.0, 0, 'f', 1); }

QString orDash(const QString& text) { return text.isEmpty() ? QStringLiteral("-") : text; }

// Names the port once where the device is the same text or not known, otherwise as "COM1
// (/dev/ttyS0)".
QString where(const PortReport& p) {
    return p.device.isEmpty() || p.device == p.port ? p.port : QStringLiteral("%1 (%2)").arg(p.port, p.device);
}

QString fileLine(const FileFacts& file) {
    return QStringLiteral("%1 (%2 lines, %3 bytes%4)")
        .arg(file.path)
        .arg(file.lines)
        .arg(file.size)
        .arg(file.version.isEmpty() ? QString() : QStringLiteral(", names ") + file.version);
}

}  // namespace

QString formatTable(const Report& report) {
    const QStringList head = {QStringLiteral("PORT"), QStringLiteral("DEVICE"), QStringLiteral("RESULT"),
                              QStringLiteral("OLD VERSION"), QStringLiteral("NEW VERSION"), QStringLiteral("TIME")};
    // The heading is a row like the others, so it takes part in the widths and no column gets
    // narrower than its title.
    std::vector<QStringList> rows{head};
    for (const PortReport& p : report.ports)
        rows.push_back({p.port, orDash(p.device), QLatin1String(resultName(p.result)), orDash(p.oldVersion),
                        orDash(p.newVersion), seconds(p.timeMs)});
    std::vector<qsizetype> widths(size_t(head.size()), 0);
    for (const QStringList& row : rows)
        for (qsizetype c = 0; c < row.size(); ++c) widths[size_t(c)] = std::max(widths[size_t(c)], row[c].size());

    QString out;
    for (const QStringList& row : rows) {
        QString line;
        // Two blanks part the columns. The last column is not padded, so lines do not end in
        // blanks.
        for (qsizetype c = 0; c < row.size(); ++c)
            line += c + 1 < row.size() ? row[c].leftJustified(widths[size_t(c)] + 2) : row[c];
        out += line + QLatin1Char('\n');
    }
    if (report.firmware && report.dryRun) out += QStringLiteral("dry run: the firmware %1\n").arg(fileLine(*report.firmware));
    for (const PortReport& p : report.ports) {
        if (!p.model.isEmpty()) out += QStringLiteral("%1: model %2\n").arg(p.port, p.model);
        if (p.result == Result::Skipped) out += QStringLiteral("%1: skipped: %2\n").arg(p.port, p.reason);
        // A reason on a port that succeeded is a note here unless it is marked as a warning;
        // warningLines tells those, so the two conditions must stay opposites or a reason is told
        // twice or lost.
        if (p.result == Result::Succeeded && !p.reason.isEmpty() && !p.warning) out += QStringLiteral("%1: note: %2\n").arg(p.port, p.reason);
        if (p.versionUnchanged)
            out += QStringLiteral("%1: note: the TA reports the same version as before the upgrade\n").arg(p.port);
        // settingsKept is optional, and comparing it with true is false both when it is unset and
        // when it holds false.
        if (p.settingsKept == true)
            out += QStringLiteral("%1: settings kept: after the restart the TA has those it had before\n").arg(p.port);
        // Restored settings are told as differences: from the values found after the restart to
        // those written back. Without both sets there is nothing to compare and no line is added.
        if (p.settingsRestored && p.settingsAfterUpgrade)
            for (const QString& restored : valueDifferences(*p.settingsAfterUpgrade, *p.settingsRestored))
                out += QStringLiteral("%1: restored after the restart: %2\n").arg(p.port, restored);
        if (report.dryRun && report.firmware && p.result == Result::Succeeded)
            out += QStringLiteral("%1: dry run: would send the firmware (%2 lines) to the TA, which now reports %3\n")
                       .arg(p.port)
                       .arg(report.firmware->lines)
                       .arg(orDash(p.oldVersion));
        // Skipped, interrupted and not-found ports get no lines about changes, even if the report
        // holds some.
        const bool written = p.result == Result::Succeeded || p.result == Result::Failed;
        if (report.command == QLatin1String("write") && written) {
            const QString verb = report.dryRun ? QStringLiteral("would change") : QStringLiteral("changes");
            // An empty list means "has every value already" only for a port that succeeded. After
            // a failure it may be empty because the job did not get that far, so nothing is said.
            if (p.changes.empty() && p.result == Result::Succeeded)
                out += QStringLiteral("%1: %2 nothing: the TA has every value already\n").arg(p.port, verb);
            // One arg() call fills all five places in a single pass, so a setting value that
            // itself contains "%1" is not taken for a place.
            for (const SettingChange& change : p.changes)
                out += QStringLiteral("%1: %2 %3: '%4' -> '%5'\n")
                           .arg(p.port, verb, QLatin1String(settingName(change.id)),
                                change.before.value_or(QStringLiteral("(not read)")), change.after);
        }
    }
    return out;
}

QString failureLines(const Report& report) {
    QString out;
    for (const PortReport& p : report.ports) {
        // A port without a TA is an ordinary answer to detect and gets no line here, though the
        // exit status can still be 1. For other commands it is told as a failure if it has a
        // reason.
        const bool failed = p.result == Result::Failed || p.result == Result::Interrupted ||
                            (p.result == Result::NotFound && !p.reason.isEmpty() && report.command != QLatin1String("detect"));
        if (!failed) continue;
        out += QStringLiteral("isdn-ta-cli: %1: %2\n").arg(where(p), p.reason);
        if (!p.hint.isEmpty()) out += QStringLiteral("isdn-ta-cli: %1: %2\n").arg(where(p), p.hint);
    }
    return out;
}

// The counterpart of the notes in formatTable: only ports that succeeded and carry the warning
// mark, so a failed port appears in failureLines and not here as well.
QString warningLines(const Report& report) {
    QString out;
    for (const PortReport& p : report.ports)
        if (p.result == Result::Succeeded && p.warning && !p.reason.isEmpty())
            out += QStringLiteral("isdn-ta-cli: %1: warning: %2\n").arg(where(p), p.reason);
    return out;
}

QString summaryLine(const Report& report) {
    // Indexed by the value of Result, so the vector must have a place for each enumerator; a sixth
    // one needs a larger size here and an entry in the list below.
    std::vector<int> counts(5, 0);
    for (const PortReport& p : report.ports) ++counts[size_t(p.result)];
    QStringList parts;
    // The list sets the order of the words, and results that did not occur are left out. Two ports
    // that succeeded and one that failed give "3 ports: 2 succeeded, 1 failed"; no ports give "0
    // ports: none".
    for (Result result : {Result::Succeeded, Result::Skipped, Result::Failed, Result::Interrupted, Result::NotFound})
        if (counts[size_t(result)] > 0) parts << QStringLiteral("%1 %2").arg(counts[size_t(result)]).arg(QLatin1String(resultName(result)));
    const qsizetype total = qsizetype(report.ports.size());
    return QStringLiteral("%1%2 %3: %4\n")
        .arg(report.dryRun ? QStringLiteral("dry run (nothing sent after the probe): ") : QString())
        .arg(total)
        .arg(total == 1 ? QStringLiteral("port") : QStringLiteral("ports"))
        .arg(parts.isEmpty() ? QStringLiteral("none") : parts.join(QStringLiteral(", ")));
}

QString formatSlots(const std::vector<SlotInfo>& comSlots) {
    // Starts from the title's width, so the column fits the heading and the dash of a slot without
    // a device even when the list is empty.
    qsizetype width = QStringLiteral("DEVICE").size();
    for (const SlotInfo& slot : comSlots) width = std::max(width, slot.device.size());
    QString out = QStringLiteral("PORT  ") + QStringLiteral("DEVICE").leftJustified(width + 2) + QStringLiteral("OPENS\n");
    for (const SlotInfo& slot : comSlots) {
        const QString opens = slot.opens ? QStringLiteral("yes") : QStringLiteral("no: ") + slot.reason;
        // The 6 matches the length of "PORT  " in the heading: a name such as COM1 gets two blanks
        // after it.
        out += slot.port.leftJustified(6) + orDash(slot.device).leftJustified(width + 2) + opens + QLatin1Char('\n');
    }
    return out;
}

QByteArray slotsToJson(const std::vector<SlotInfo>& comSlots, const QDateTime& started) {
    QJsonArray ports;
    for (const SlotInfo& slot : comSlots)
        ports.append(QJsonObject{{QStringLiteral("port"), slot.port},
                                 {QStringLiteral("device"), textOrNull(slot.device)},
                                 {QStringLiteral("opens"), slot.opens},
                                 {QStringLiteral("reason"), textOrNull(slot.reason)}});
    QJsonObject root = header(QStringLiteral("ports"));
    root[QStringLiteral("started")] = isoTime(started);
    // Fixed at 0: a slot that does not open is part of the answer, told by "opens" and "reason",
    // and not a failure of the command.
    root[QStringLiteral("exit-status")] = 0;
    root[QStringLiteral("ports")] = ports;
    return document(root);
}

QString progressLine(const Progress& p) {
    QString line = p.port + QStringLiteral(": ");
    // Once the port is done its result replaces both the line count and the activity.
    if (p.done) return line + QLatin1String(resultName(p.result));
    // Without a total there is no transfer to measure, and the test also keeps the division below
    // from dividing by zero.
    if (p.total > 0) {
        // Widened to 64 bits before the multiplication, since lines * 100 could overflow an int.
        // The division cuts off: 150 of 400 lines is 37%, and 100% appears only with the last
        // line.
        const int percent = int(qint64(p.lines) * 100 / p.total);
        line += QStringLiteral("%1% line %2/%3 ").arg(percent).arg(p.lines).arg(p.total);
    }
    return line + p.activity;
}

namespace {
const char* const CheckTheTa =
    "check that the TA is switched on and its cable is plugged in at both ends; 'isdn-ta-cli ports' lists "
    "the serial devices and whether each opens";
const char* const CheckTheLine =
    "check the TA's power, its cable and the USB adapter, then run it again";
}  // namespace

// Advice on what to try next, apart from failureText, which says what happened. An empty text
// means no advice, and failureLines leaves the line out for an empty hint.
QString failureHint(const JobResult& r) {
    switch (r.reason) {
    case Reason::NoTaFound:
    case Reason::NoAnswer:
    // The platform's hint is joined on as it is, so any blank or punctuation between the two must
    // come with it.
    case Reason::UpgradeNotAnnounced: return QLatin1String(CheckTheTa) + platform::portProberHint();
    case Reason::PortNotOpened: return QStringLiteral("'isdn-ta-cli ports' lists the serial devices and whether each opens");
    case Reason::LineLost: return QLatin1String(CheckTheLine);
    case Reason::ErrorAnswer:
    case Reason::SettingsRefused: return QStringLiteral("the TA refused the command: check that it is a model this program knows");
    default: return {};
    }
}

QString lineLostText(const QString& reason) {
    // Without a reason from outside, the program's general words for an unknown cause fill the
    // brackets, so they are never left empty.
    return QStringLiteral("line lost (%1)").arg(reason.isEmpty() ? i18n::english(&i18n::ProgramTexts::LineLostUnknown) : reason);
}

// What a result says of its failure beyond its reason: the program's own account in
// English, or the outside's words.
QString detailText(const JobResult& r) { return r.why ? i18n::english(*r.why) : r.detail; }

namespace {
// What the TA said besides the echo of the command, on one line: its lines joined,
// blanks trimmed, at most 80 characters.
QString answerText(const QByteArray& answer, const QByteArray& command) {
    QStringList lines;
    // Works on a copy because replace() changes its array. Turning each CR into LF splits CR, LF
    // and CRLF endings alike, and the empty pieces this makes are dropped below.
    for (const QByteArray& line : QByteArray(answer).replace('\r', '\n').split('\n')) {
        const QByteArray trimmed = line.trimmed();
        // Only a line equal to the whole command counts as its echo: for the command AT,
        // "AT\r\r\nOK\r\n" leaves "OK", while a line that merely begins with AT stays.
        if (!trimmed.isEmpty() && trimmed != command) lines << QString::fromLatin1(trimmed);
    }
    QString text = lines.join(QLatin1Char(' ')).simplified();
    // 77 characters and three dots make the 80 allowed.
    if (text.size() > 80) text = text.left(77) + QStringLiteral("...");
    return text;
}

QString quoted(const QByteArray& command) { return QStringLiteral("'%1'").arg(escapeBytes(command)); }
}  // namespace

// Says in one line what went wrong, for the terminal. Commands are shown through quoted(), so
// control bytes in them appear as escapes. A reason without a return of its own, such as None,
// ends at the outcome's name after the switch.
QString failureText(const JobResult& r) {
    const QString said = answerText(r.answer, r.command);
    switch (r.reason) {
    case Reason::None: break;
    case Reason::NoTaFound: return QStringLiteral("no TA answered");
    case Reason::PortNotOpened:
        return r.detail.isEmpty() ? QStringLiteral("the port did not open") : QStringLiteral("the port did not open: %1").arg(r.detail);
    case Reason::PortBusy: return QStringLiteral("the port is held by another job of this session");
    case Reason::NoAnswer:
        return said.isEmpty() ? QStringLiteral("no answer to %1").arg(quoted(r.command))
                              : QStringLiteral("no awaited answer to %1 (the TA said: %2)").arg(quoted(r.command), said);
    case Reason::ErrorAnswer: return QStringLiteral("the TA answered ERROR to %1").arg(quoted(r.command));
    case Reason::SettingsRefused: {
        QStringList commands;
        // All refused commands are named, not just the first, so the user sees each setting
        // command the TA did not take.
        for (const QByteArray& command : r.refusedCommands) commands << quoted(command);
        return QStringLiteral("the TA answered ERROR to %1").arg(commands.join(QStringLiteral(", ")));
    }
    case Reason::UpgradeNotAnnounced:
        return said.isEmpty() ? QStringLiteral("the TA did not announce its upgrade procedure after 'ATUPG'")
                              : QStringLiteral("the TA did not announce its upgrade procedure after 'ATUPG' (it said: %1)").arg(said);
    case Reason::LineLost:
        return r.command.isEmpty() ? lineLostText(r.detail)
                                   : QStringLiteral("%1 at %2").arg(lineLostText(r.detail), quoted(r.command));
    case Reason::FileMissing: return QStringLiteral("no such file: %1").arg(r.detail);
    case Reason::FileRefused:
        // The detail may hold carriage returns as line breaks; on a terminal they would send the
        // cursor back over the text already written, so they become blanks.
        return QStringLiteral("%1 (nothing was sent to the TA)").arg(detailText(r).replace(QLatin1Char('\r'), QLatin1Char(' ')));
    case Reason::ValueRefused: return QStringLiteral("%1: the value does not fit its command").arg(r.field);
    case Reason::ReplyUnreadable: return QStringLiteral("the settings read-back failed: %1").arg(detailText(r));
    case Reason::TransferFailed:
    case Reason::StepError: {
        const QString text = detailText(r).replace(QLatin1Char('\r'), QLatin1Char(' '));
        if (r.command.isEmpty()) return text;
        // Whole sentences keep their end: the step goes before them.
        return text.endsWith(QLatin1Char('.')) ? QStringLiteral("at %1: %2").arg(quoted(r.command), text)
                                               : QStringLiteral("%1 at %2").arg(text, quoted(r.command));
    }
    case Reason::StopRequested: return QStringLiteral("stopped");
    case Reason::TakenOver: return QStringLiteral("another job took the port over");
    }
    return QLatin1String(outcomeName(r.outcome));
}

// Makes any bytes readable on one line of printable ASCII. The backslash is doubled so that a real
// one can be told from the start of an escape.
QString escapeBytes(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    for (const char byte : bytes) {
        // Where char is signed, a byte such as 0xe4 would be negative and print as a long
        // sign-extended number; as unsigned it gives \xe4. Two digits are always written, so a
        // digit that follows in the text is not read as part of the escape.
        const auto c = static_cast<unsigned char>(byte);
        if (c == '\\')
            out += QStringLiteral("\\\\");
        else if (c == '\r')
            out += QStringLiteral("\\r");
        else if (c == '\n')
            out += QStringLiteral("\\n");
        else if (c == '\t')
            out += QStringLiteral("\\t");
        else if (c >= 0x20 && c < 0x7f)
            out += QLatin1Char(char(c));
        else
            out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
    }
    return out;
}

QString logLine(double ms, const QString& port, const char* direction, const QString& text) {
    // The number goes in first and the three texts together in one pass after it, so a "%1" within
    // the logged text stays as it is.
    return QStringLiteral("%1 %2 %3 %4\n").arg(ms, 0, 'f', 3).arg(port, QLatin1String(direction), text);
}

}  // namespace cli
