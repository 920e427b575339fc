/*
 * Reads a firmware file byte by byte into lines and refuses a file that could not go out whole.
 * Bytes pass from get, which ends the data at Ctrl-Z, to read, which splits them at CR and notes
 * the length and the columns of a NUL or lone LF. On top of that, next and countLines throw at the
 * first bad line, while checkFile returns the problem as a value. A FirmwareLines object only
 * moves forward, so a second pass needs a new one.
 */
#include "core/FirmwareFile.h"

#include "platform/Host.h"

#include <QFileInfo>

namespace firmware {

namespace {
constexpr char Cr = 13;
constexpr char Lf = 10;
constexpr char CtrlZ = 26;

using Kind = FileProblem::Kind;

FileProblem makeProblem(int line, Kind kind, qint64 value = 0, const QString& systemReason = {}) {
    return {line, kind, value, systemReason};
}

FileProblem notRegular(const QFileInfo& info) { return makeProblem(0, info.isDir() ? Kind::Folder : Kind::NotRegular); }

// The transfer's own rules: what would go out cut.
std::optional<FileProblem> sendProblem(const Line& line, int number) {
    // Length is tested first because firstNul is recorded only among the characters kept. A line
    // of 199 characters passes, one of 200 is refused.
    if (line.overLong()) return makeProblem(number, Kind::TooLong, line.length);
    if (line.firstNul >= 0) return makeProblem(number, Kind::Nul, line.firstNul + 1);
    return std::nullopt;
}

i18n::TextError fileError(i18n::ProgramText text, const QString& name, const QString& why) {
    return i18n::TextError({text, {name, why}});
}
}  // namespace

FirmwareLines::FirmwareLines(const QString& name) : file_(name), name_(name) {
    // Metadata first: opening a FIFO waits for a writer, and a device never ends.
    const QFileInfo info(name);
    if (info.exists() && !info.isFile())
        throw i18n::TextError(message(name, notRegular(info)));
    if (!file_.open(QIODevice::ReadOnly))
        throw fileError(&i18n::ProgramTexts::CannotOpenFile, name_, file_.errorString());
}

bool FirmwareLines::read(Line& line) {
    line.text.clear();
    line.length = 0;
    line.firstNul = -1;
    line.loneLf = -1;
    int c = get();
    // An end before any byte means there is no line: number_ stays as it is, and a file that ends
    // in CR LF gains no empty last line.
    if (c < 0) return false;
    ++number_;
    while (c >= 0 && c != Cr) {
        // Storing stops at 199 characters but counting goes on, so a line of 250 leaves 199 in
        // text and 250 in length.
        if (line.length < LineBufferSize - 1) {
            line.text.append(char(c));
            if (c == 0 && line.firstNul < 0) line.firstNul = qsizetype(line.length);
        }
        if (c == Lf && line.loneLf < 0) line.loneLf = qsizetype(line.length);
        // Counting stops past its bound: such a line refuses the file anyway.
        if (++line.length > MaxCountedLength) return true;
        c = get();
    }
    // An LF here is swallowed; any other byte goes back, since it starts the next line. In
    // "A\r\rB" the second CR is put back and gives an empty line between A and B.
    if (c == Cr) {
        const int after = get();
        if (after >= 0 && after != Lf) file_.ungetChar(char(after));
    }
    return true;
}

bool FirmwareLines::next(QByteArray& text) {
    Line line;
    if (!read(line)) return false;
    if (const auto problem = sendProblem(line, number_)) throw i18n::TextError(message(name_, *problem));
    text = line.text;
    return true;
}

int FirmwareLines::get() {
    if (ended_) return -1;
    char c = 0;
    if (!file_.getChar(&c)) {
        // getChar fails at the end of the file and on an error alike. Without this test a failed
        // read would pass for a shorter file.
        if (file_.error() != QFileDevice::NoError)
            throw fileError(&i18n::ProgramTexts::CannotReadFile, name_, file_.errorString());
        ended_ = true;
        return -1;
    }
    if (c == CtrlZ) {
        ended_ = true;
        return -1;
    }
    // Unsigned, so that a byte 0xFF comes back as 255 and is not taken for the end, -1.
    return static_cast<unsigned char>(c);
}

namespace {
// A data line holds something besides blanks.
bool holdsData(const QByteArray& text) {
    for (const char c : text)
        if (c != ' ' && c != '\t') return true;
    return false;
}
}  // namespace

std::optional<FileProblem> checkFile(const QString& name) {
    const QFileInfo info(name);
    if (!info.exists()) return makeProblem(0, Kind::Missing);
    if (!info.isFile()) return notRegular(info);

    std::optional<FirmwareLines> lines;
    try {
        lines.emplace(name);
    } catch (const platform::Error&) {
        // The constructor threw, so lines is still empty and cannot be asked for the cause; a
        // second open fetches the system's words.
        QFile file(name);
        file.open(QIODevice::ReadOnly);
        return makeProblem(0, Kind::NotOpened, 0, file.errorString());
    }
    // A file of blank lines only (or a lone CR) is as empty as one of no lines: the TA would
    // erase its flash for a transfer that gives it nothing.
    bool anyData = false;
    try {
        Line line;
        while (lines->read(line)) {
            const int number = lines->lineNumber();
            // Tested before the length: a file with LF ends alone reads as one long line and would
            // otherwise be reported as too long. "AB\nCD\r" gives column 3.
            if (line.loneLf >= 0) return makeProblem(number, Kind::LoneLf, line.loneLf + 1);
            if (auto problem = sendProblem(line, number)) return problem;
            anyData = anyData || holdsData(line.text);
        }
    } catch (const platform::Error&) {
        return makeProblem(0, Kind::NotRead, 0, lines->errorString());
    }
    if (!anyData) return makeProblem(0, Kind::Empty);
    return std::nullopt;
}

i18n::Message message(const QString& name, const FileProblem& problem) {
    using T = i18n::ProgramTexts;
    const QString line = QString::number(problem.line);
    const QString value = QString::number(problem.value);
    switch (problem.kind) {
    case Kind::Missing: return {&T::FileDoesNotExist, {name}};
    case Kind::Folder: return {&T::FileIsFolder, {name}};
    case Kind::NotRegular: return {&T::FileNotRegular, {name}};
    case Kind::NotOpened: return {&T::FileNotOpened, {name, problem.systemReason}};
    case Kind::NotRead: return {&T::FileNotRead, {name, problem.systemReason}};
    case Kind::Empty: return {&T::FileEmpty, {name}};
    case Kind::TooLong: {
        const QString most = QString::number(LineBufferSize - 1);
        // Past the bound the value is only where counting stopped, not the line's length, so the
        // text names the bound instead.
        if (problem.value > MaxCountedLength) return {&T::LineFarTooLong, {name, line, QString::number(MaxCountedLength), most}};
        return {&T::LineTooLong, {name, line, value, most}};
    }
    case Kind::Nul: return {&T::LineHoldsNul, {name, line, value}};
    case Kind::LoneLf: return {&T::LineEndsInLf, {name, line, value}};
    }
    return {};
}


int countLines(const QString& name) {
    FirmwareLines lines(name);
    Line line;
    while (lines.read(line)) {
        if (const auto problem = sendProblem(line, lines.lineNumber())) throw i18n::TextError(message(name, *problem));
    }
    return lines.lineNumber();
}

}  // namespace firmware
