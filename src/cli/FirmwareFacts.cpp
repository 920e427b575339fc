/*
 * Gathers what can be told of a firmware file without sending it, and decides whether a TA already
 * runs its version. readFileFacts() takes the version text from the first line through
 * headerText(); sameVersion() later holds that text against a banner, using versionNumber() when
 * the file names a bare number.
 */
#include "cli/FirmwareFacts.h"

#include "core/FirmwareFile.h"
#include "platform/Platform.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace cli {

std::optional<FileFacts> readFileFacts(const QString& path, QString& error) {
    FileFacts facts;
    const QFileInfo info(path);
    facts.path = info.absoluteFilePath();
    facts.size = info.size();
    try {
        firmware::FirmwareLines lines(path);
        firmware::Line first;
        if (lines.read(first)) facts.version = headerText(first.text);
        facts.lines = firmware::countLines(path);
    } catch (const platform::Error& e) {
        error = QString::fromStdString(e.what());
        return std::nullopt;
    }
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    facts.sha256 = QString::fromLatin1(hash.result().toHex());
    return facts;
}

QString headerText(const QByteArray& line) {
    // "S0", the count byte, a 2-byte address, the data, the checksum.
    const QByteArray record = line.trimmed();
    if (!record.startsWith("S0") || record.size() % 2 != 0) return {};
    // fromHex() skips characters that are not hex, so turning the result back to hex and comparing
    // exposes them.
    const QByteArray bytes = QByteArray::fromHex(record.mid(2));
    if (bytes.toHex().toUpper() != record.mid(2).toUpper()) return {};  // not hex throughout
    // The count covers everything after itself. For S006000041424333 it is 6: two address bytes,
    // "ABC" and the checksum, 7 bytes in all. The sum 06+41+42+43 is CC, its complement 33.
    if (bytes.size() < 4 || int(quint8(bytes[0])) != bytes.size() - 1) return {};
    unsigned sum = 0;
    for (qsizetype i = 0; i + 1 < bytes.size(); ++i) sum += quint8(bytes[i]);
    if (quint8(~sum & 0xff) != quint8(bytes.back())) return {};
    const QByteArray data = bytes.mid(3, bytes.size() - 4);
    for (const char c : data)
        if (c < 0x20 || c > 0x7e) return {};
    return QString::fromLatin1(data).trimmed();
}

QString versionNumber(const QString& text) {
    static const QRegularExpression afterV(QStringLiteral("(?:^|[^A-Za-z0-9])[Vv](\\d+(?:\\.\\d+)+)(?![\\d.])"));
    static const QRegularExpression alone(QStringLiteral("(?:^|[^A-Za-z0-9.])(\\d+(?:\\.\\d+)+)(?![\\d.])"));
    // A number after a "V" wins over a plain one that stands earlier in the text: "1.2 V3.01"
    // gives "3.01".
    for (const QRegularExpression* pattern : {&afterV, &alone}) {
        const QRegularExpressionMatch match = pattern->match(text);
        if (match.hasMatch()) return match.captured(1);
    }
    return {};
}

bool sameVersion(const QString& banner, const QString& fileVersion) {
    const QString file = fileVersion.simplified();
    if (file.isEmpty() || banner.simplified().isEmpty()) return false;
    if (banner.simplified().compare(file, Qt::CaseInsensitive) == 0) return true;
    static const QRegularExpression bare(QStringLiteral("^[Vv]?\\d+(?:\\.\\d+)+$"));
    // Numbers are compared as text, so "3.1" and "3.01" differ.
    return bare.match(file).hasMatch() && versionNumber(file) == versionNumber(banner);
}

}  // namespace cli
