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

QString upgradeFailure(const UpgradeEnd& end) {
    QString where = end.command.isEmpty() ? QString()
                                          : QStringLiteral(" at '%1' (script line %2)").arg(end.command).arg(end.scriptLine);
    if (end.lastStep == QLatin1String("no answer"))
        where = QStringLiteral(": no answer") + where;
    else if (end.lastStep == QLatin1String("line lost"))
        where = QStringLiteral(": ") + lineLostText(end.lostReason) + where;
    return (end.boxes.isEmpty() ? end.status : end.boxes) + where;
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
