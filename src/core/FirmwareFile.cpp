#include "core/FirmwareFile.h"

#include "platform/Platform.h"

#include <QFileInfo>

namespace firmware {

namespace {
constexpr char Cr = 13;
constexpr char Lf = 10;
constexpr char CtrlZ = 26;

QString notRegularReason(const QFileInfo& info) {
    return info.isDir() ? QStringLiteral("is a folder, not a file")
                        : QStringLiteral("is not a regular file (a device, a pipe or a socket): it cannot be sent");
}

QString lengthReason(qint64 length) {
    const QString count = length > MaxCountedLength ? QStringLiteral("more than %1").arg(MaxCountedLength)
                                                    : QString::number(length);
    return QStringLiteral("has %1 characters; at most %2 can be sent").arg(count).arg(LineBufferSize - 1);
}

QString nulReason(qsizetype column) {
    return QStringLiteral("holds a NUL byte at column %1; the line would go out cut there").arg(column + 1);
}

// The transfer's own rules: what would go out cut.
std::optional<FileProblem> sendProblem(const Line& line, int number) {
    if (line.overLong()) return FileProblem{number, lengthReason(line.length)};
    if (line.firstNul >= 0) return FileProblem{number, nulReason(line.firstNul)};
    return std::nullopt;
}
}  // namespace

FirmwareLines::FirmwareLines(const QString& name) : file_(name), name_(name) {
    // Metadata first: opening a FIFO waits for a writer, and a device never ends.
    const QFileInfo info(name);
    if (info.exists() && !info.isFile())
        throw platform::Error(describe(name, FileProblem{0, notRegularReason(info)}));
    if (!file_.open(QIODevice::ReadOnly))
        throw platform::Error(QStringLiteral("Cannot open file \"%1\": %2").arg(name_, file_.errorString()));
}

bool FirmwareLines::read(Line& line) {
    line.text.clear();
    line.length = 0;
    line.firstNul = -1;
    line.loneLf = -1;
    int c = get();
    if (c < 0) return false;
    ++number_;
    while (c >= 0 && c != Cr) {
        if (line.length < LineBufferSize - 1) {
            line.text.append(char(c));
            if (c == 0 && line.firstNul < 0) line.firstNul = qsizetype(line.length);
        }
        if (c == Lf && line.loneLf < 0) line.loneLf = qsizetype(line.length);
        // Counting stops past its bound: such a line refuses the file anyway.
        if (++line.length > MaxCountedLength) return true;
        c = get();
    }
    if (c == Cr) {
        const int after = get();
        if (after >= 0 && after != Lf) file_.ungetChar(char(after));
    }
    return true;
}

bool FirmwareLines::next(QByteArray& text) {
    Line line;
    if (!read(line)) return false;
    if (const auto problem = sendProblem(line, number_)) throw platform::Error(describe(name_, *problem));
    text = line.text;
    return true;
}

int FirmwareLines::get() {
    if (ended_) return -1;
    char c = 0;
    if (!file_.getChar(&c)) {
        if (file_.error() != QFileDevice::NoError)
            throw platform::Error(QStringLiteral("Cannot read file \"%1\": %2").arg(name_, file_.errorString()));
        ended_ = true;
        return -1;
    }
    if (c == CtrlZ) {
        ended_ = true;
        return -1;
    }
    return static_cast<unsigned char>(c);
}

std::optional<FileProblem> checkFile(const QString& name) {
    const QFileInfo info(name);
    if (!info.exists()) return FileProblem{0, QStringLiteral("does not exist")};
    if (!info.isFile()) return FileProblem{0, notRegularReason(info)};

    std::optional<FirmwareLines> lines;
    try {
        lines.emplace(name);
    } catch (const platform::Error&) {
        QFile file(name);
        file.open(QIODevice::ReadOnly);
        return FileProblem{0, QStringLiteral("cannot be opened: %1").arg(file.errorString())};
    }
    try {
        Line line;
        while (lines->read(line)) {
            const int number = lines->lineNumber();
            if (line.loneLf >= 0)
                return FileProblem{number, QStringLiteral("holds a line feed (LF) without a carriage return before it, at "
                                                          "column %1: the lines of a firmware file end in CR or CR LF, "
                                                          "not in LF alone")
                                               .arg(line.loneLf + 1)};
            if (auto problem = sendProblem(line, number)) return problem;
        }
    } catch (const platform::Error&) {
        return FileProblem{0, QStringLiteral("cannot be read: %1").arg(lines->errorString())};
    }
    if (lines->lineNumber() == 0) return FileProblem{0, QStringLiteral("holds no line: there is nothing to send")};
    return std::nullopt;
}

QString describe(const QString& name, const FileProblem& problem) {
    if (problem.line > 0) return QStringLiteral("File \"%1\": line %2 %3.").arg(name).arg(problem.line).arg(problem.reason);
    return QStringLiteral("File \"%1\" %2.").arg(name, problem.reason);
}

int countLines(const QString& name) {
    FirmwareLines lines(name);
    Line line;
    while (lines.read(line)) {
        if (const auto problem = sendProblem(line, lines.lineNumber())) throw platform::Error(describe(name, *problem));
    }
    return lines.lineNumber();
}

}  // namespace firmware
