// The firmware line reader over any file content, against a plain reading of the file
// format: a CR ends a line, an LF right after it belongs to that end, Ctrl-Z ends the
// file, the last line needs no end. countLines refuses exactly the files with a line
// that does not fit the transfer's line buffer.

#include "FuzzInput.h"

#include "core/FirmwareFile.h"
#include "platform/Platform.h"

#include <QFile>
#include <QTemporaryDir>

#include <vector>

namespace {

std::vector<QByteArray> expectedLines(const QByteArray& bytes) {
    std::vector<QByteArray> lines;
    QByteArray line;
    bool open = false;  // characters or nothing read since the last line end
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\x1a') break;
        if (c == '\r') {
            lines.push_back(line);
            line.clear();
            open = false;
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        } else {
            line.append(c);
            open = true;
        }
    }
    if (open) lines.push_back(line);
    return lines;
}

const QString& fileName() {
    static QTemporaryDir dir;
    static const QString name = dir.filePath(QStringLiteral("firmware.s37"));
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile file(fileName());
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(bytes) == bytes.size());
    }
    const std::vector<QByteArray> expected = expectedLines(bytes);

    firmware::FirmwareLines reader(fileName());
    std::vector<QByteArray> read;
    QByteArray line;
    while (reader.next(line)) read.push_back(line);
    FUZZ_CHECK(read == expected);

    bool tooLong = false;
    for (const QByteArray& l : expected) tooLong = tooLong || l.size() >= firmware::LineBufferSize;
    try {
        const int count = firmware::countLines(fileName());
        FUZZ_CHECK(!tooLong);
        FUZZ_CHECK(size_t(count) == expected.size());
    } catch (const platform::Error&) {
        FUZZ_CHECK(tooLong);
    }
    return 0;
}
