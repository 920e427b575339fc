#pragma once
// A firmware or INIT file as the transfers read it: bytes, a CR ends a line, an LF right
// after that CR belongs to it, a lone LF is an ordinary character, Ctrl-Z ends the file
// and the last line needs no end. A line must fit the transfer's line buffer and hold no
// NUL: a longer line, or one cut at its NUL, would corrupt the firmware, so either
// refuses the whole file.
//
// The reader never holds more than the line buffer: the rest of an over-long line is only
// counted, up to MaxCountedLength, where reading stops. A file that is not a regular file (a FIFO, a device such
// as /dev/zero, a folder) is refused from its metadata, before any open that could block.

#include "i18n/Message.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>

namespace firmware {

constexpr int LineBufferSize = 200;        // a line and its NUL: at most 199 characters go out
constexpr int MaxCountedLength = 65536;    // an over-long line is counted no further

// One line as read: its text up to the line buffer's size, and what the rules look at.
struct Line {
    QByteArray text;         // at most LineBufferSize - 1 characters
    qint64 length = 0;       // characters of the line, counted up to MaxCountedLength + 1
    qsizetype firstNul = -1; // 0-based column of the first NUL byte, -1 when none
    qsizetype loneLf = -1;   // 0-based column of the first LF not right after a CR, -1 when none

    bool overLong() const { return length >= LineBufferSize; }
};

// The lines of a file, read in one pass from its start. Throws platform::Error when the
// file is not a regular file, cannot be opened or cannot be read.
class FirmwareLines {
public:
    explicit FirmwareLines(const QString& name);

    // The next line; false when the file has no more lines.
    bool read(Line& line);
    // The next line's text, for sending: throws platform::Error, naming the line, when it
    // does not fit the line buffer or holds a NUL (nothing cut ever goes out).
    bool next(QByteArray& line);
    // Lines read so far.
    int lineNumber() const { return number_; }
    // What the last failed read said.
    QString errorString() const { return file_.errorString(); }

private:
    // The next byte, or -1 at the end of the file or at a Ctrl-Z.
    int get();

    QFile file_;
    QString name_;
    bool ended_ = false;
    int number_ = 0;
};

// Why a file cannot go out whole, line by line.
struct FileProblem {
    enum class Kind { Missing, Folder, NotRegular, NotOpened, NotRead, Empty, TooLong, Nul, LoneLf };
    int line = 0;  // 1-based; 0 when it is about the file as a whole
    Kind kind = Kind::Missing;
    qint64 value = 0;      // TooLong: the line's length (counted up to MaxCountedLength + 1);
                           // Nul, LoneLf: the 1-based column
    QString systemReason;  // NotOpened, NotRead: what the system said
};

// The checks made before a run starts, before any byte goes to the TA: a regular,
// readable file, not empty (a line besides blank ones), every line within the line buffer, no NUL byte, and lines
// that end in CR (a lone LF means the file's lines end in LF alone). Nothing when the
// file can be sent.
std::optional<FileProblem> checkFile(const QString& name);

// The problem as one of the program's texts, the file and the line named.
i18n::Message message(const QString& name, const FileProblem& problem);

// The number of lines; throws platform::Error, naming the line, when one does not fit
// the line buffer or holds a NUL, and when the file cannot be read.
int countLines(const QString& name);

}  // namespace firmware
