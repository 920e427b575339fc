#include "cli/Report.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace cli {

const char* resultName(Result result) {
    switch (result) {
    case Result::Succeeded: return "succeeded";
    case Result::Failed: return "failed";
    case Result::Interrupted: return "interrupted";
    case Result::NotFound: return "not-found";
    }
    return "?";
}

int exitStatus(const Report& report, bool searchAllSlots) {
    if (report.interrupted) return 130;
    bool anyFound = false;
    for (const PortReport& port : report.ports) {
        if (port.result == Result::Succeeded) anyFound = true;
        if (port.result == Result::Failed || port.result == Result::Interrupted) return 1;
        if (port.result == Result::NotFound && !searchAllSlots) return 1;
    }
    if (searchAllSlots && !anyFound) return 1;
    return 0;
}

QByteArray toJson(const Report& report, int status) {
    QJsonArray ports;
    for (const PortReport& p : report.ports) {
        QJsonObject port;
        port[QStringLiteral("port")] = p.port;
        port[QStringLiteral("device")] = p.device;
        port[QStringLiteral("result")] = QLatin1String(resultName(p.result));
        port[QStringLiteral("reason")] = p.reason;
        port[QStringLiteral("model")] = p.model;
        port[QStringLiteral("old-version")] = p.oldVersion;
        port[QStringLiteral("new-version")] = p.newVersion;
        port[QStringLiteral("time-ms")] = double(p.timeMs);
        QJsonArray messages;
        for (const BoxLine& box : p.boxes)
            messages.append(QJsonObject{{QStringLiteral("kind"), box.kind}, {QStringLiteral("text"), box.text}});
        port[QStringLiteral("messages")] = messages;
        if (p.settings) {
            QJsonObject values;
            for (const auto& [id, value] : *p.settings)
                values[QLatin1String(settingName(id))] = value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
            port[QStringLiteral("settings")] = values;
        }
        ports.append(port);
    }
    const QJsonObject root{
        {QStringLiteral("command"), report.command},
        {QStringLiteral("exit-status"), status},
        {QStringLiteral("interrupted"), report.interrupted},
        {QStringLiteral("ports"), ports},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

namespace {

QString seconds(qint64 ms) { return QStringLiteral("%1 s").arg(double(ms) / 1000.0, 0, 'f', 1); }

QString orDash(const QString& text) { return text.isEmpty() ? QStringLiteral("-") : text; }

}  // namespace

QString formatTable(const Report& report) {
    const QStringList head = {QStringLiteral("PORT"), QStringLiteral("DEVICE"), QStringLiteral("RESULT"),
                              QStringLiteral("OLD VERSION"), QStringLiteral("NEW VERSION"), QStringLiteral("TIME")};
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
        for (qsizetype c = 0; c < row.size(); ++c)
            line += c + 1 < row.size() ? row[c].leftJustified(widths[size_t(c)] + 2) : row[c];
        out += line + QLatin1Char('\n');
    }
    for (const PortReport& p : report.ports) {
        if (!p.reason.isEmpty()) out += QStringLiteral("%1: %2: %3\n").arg(p.port, QLatin1String(resultName(p.result)), p.reason);
        if (!p.model.isEmpty()) out += QStringLiteral("%1: model %2\n").arg(p.port, p.model);
        for (const BoxLine& box : p.boxes) {
            QString text = box.text;
            text.replace(QLatin1Char('\r'), QLatin1Char(' '));
            out += QStringLiteral("%1: message (%2): %3\n").arg(p.port, box.kind, text);
        }
    }
    return out;
}

QString formatSlots(const std::vector<SlotInfo>& comSlots) {
    qsizetype width = QStringLiteral("DEVICE").size();
    for (const SlotInfo& slot : comSlots) width = std::max(width, slot.device.size());
    QString out = QStringLiteral("PORT  ") + QStringLiteral("DEVICE").leftJustified(width + 2) + QStringLiteral("OPENS\n");
    for (const SlotInfo& slot : comSlots) {
        const QString opens = slot.opens ? QStringLiteral("yes") : QStringLiteral("no: ") + slot.reason;
        out += slot.port.leftJustified(6) + orDash(slot.device).leftJustified(width + 2) + opens + QLatin1Char('\n');
    }
    return out;
}

QByteArray slotsToJson(const std::vector<SlotInfo>& comSlots) {
    QJsonArray ports;
    for (const SlotInfo& slot : comSlots)
        ports.append(QJsonObject{{QStringLiteral("port"), slot.port},
                                 {QStringLiteral("device"), slot.device},
                                 {QStringLiteral("opens"), slot.opens},
                                 {QStringLiteral("reason"), slot.reason}});
    const QJsonObject root{{QStringLiteral("command"), QStringLiteral("ports")}, {QStringLiteral("ports"), ports}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QString progressLine(const Progress& p) {
    QString line = p.port + QStringLiteral(": ");
    if (p.done) return line + QLatin1String(resultName(p.result)) + QStringLiteral(" - ") + p.status;
    if (p.total > 0) {
        const int percent = int(qint64(p.lines) * 100 / p.total);
        line += QStringLiteral("%1% line %2/%3 ").arg(percent, 3).arg(p.lines).arg(p.total);
    }
    return line + p.status;
}

QString lineLostText(const QString& reason) { return QStringLiteral("line lost (%1)").arg(reason); }

namespace {
// What the TA said besides the echo of the command, on one line: its lines joined,
// blanks trimmed, at most 80 characters.
QString answerText(const QByteArray& answer, const QByteArray& command) {
    QStringList lines;
    for (const QByteArray& line : QByteArray(answer).replace('\r', '\n').split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.isEmpty() && trimmed != command) lines << QString::fromLatin1(trimmed);
    }
    QString text = lines.join(QLatin1Char(' ')).simplified();
    if (text.size() > 80) text = text.left(77) + QStringLiteral("...");
    return text;
}

QString quoted(const QByteArray& command) { return QStringLiteral("'%1'").arg(escapeBytes(command)); }
}  // namespace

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
        return QStringLiteral("%1 (nothing was sent to the TA)").arg(QString(r.detail).replace(QLatin1Char('\r'), QLatin1Char(' ')));
    case Reason::ValueRefused: return QStringLiteral("%1: the value does not fit its command").arg(r.field);
    case Reason::ReplyUnreadable: return QStringLiteral("the settings read-back failed: %1").arg(r.detail);
    case Reason::TransferFailed:
    case Reason::StepError:
        return r.command.isEmpty() ? r.detail : QStringLiteral("%1 at %2").arg(r.detail, quoted(r.command));
    case Reason::StopRequested: return QStringLiteral("stopped");
    case Reason::TakenOver: return QStringLiteral("another job took the port over");
    }
    return QLatin1String(outcomeName(r.outcome));
}

QString escapeBytes(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    for (const char byte : bytes) {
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
    return QStringLiteral("%1 %2 %3 %4\n").arg(ms, 0, 'f', 3).arg(port, QLatin1String(direction), text);
}

}  // namespace cli
