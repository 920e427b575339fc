// The firmware line reader over any file content, against a plain reading of the file
// format: a CR ends a line, an LF right after it belongs to that end, Ctrl-Z ends the
// file, the last line needs no end. A line that does not fit the transfer's line buffer,
// or holds a NUL, is refused where it is read, and countLines refuses exactly the files
// that have one.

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

    // A line that cannot go out whole (too long for the line buffer, or holding a NUL) is
    // refused when it is read, and refuses the file in countLines.
    const auto refused = [](const QByteArray& l) { return l.size() >= firmware::LineBufferSize || l.contains('\0'); };
    size_t firstRefused = expected.size();
    for (size_t i = 0; i < expected.size() && firstRefused == expected.size(); ++i)
        if (refused(expected[i])) firstRefused = i;
    const bool fileRefused = firstRefused < expected.size();

    firmware::FirmwareLines reader(fileName());
    std::vector<QByteArray> read;
    QByteArray line;
    bool threw = false;
    try {
        while (reader.next(line)) read.push_back(line);
    } catch (const platform::Error&) {
        threw = true;
    }
    FUZZ_CHECK(threw == fileRefused);
    FUZZ_CHECK(read == std::vector<QByteArray>(expected.begin(), expected.begin() + qsizetype(firstRefused)));

    try {
        const int count = firmware::countLines(fileName());
        FUZZ_CHECK(!fileRefused);
        FUZZ_CHECK(size_t(count) == expected.size());
    } catch (const platform::Error&) {
        FUZZ_CHECK(fileRefused);
    }
    return 0;
}
