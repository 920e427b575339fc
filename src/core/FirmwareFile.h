#pragma once
// A firmware or INIT file as the transfers read it: bytes, a CR ends a line, an LF right
// after that CR belongs to it, a lone LF is an ordinary character, Ctrl-Z ends the file
// and the last line needs no end. A line must fit the transfer's line buffer: a longer
// one would go out cut and corrupt the firmware, so it refuses the whole file.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace firmware {

constexpr int LineBufferSize = 200;  // a line and its NUL: at most 199 characters go out

// The lines of a file, read in one pass from its start. Throws platform::Error when the
// file cannot be opened or read.
class FirmwareLines {
public:
    explicit FirmwareLines(const QString& name);

    // The next line without its end; false when the file has no more lines.
    bool next(QByteArray& line);

private:
    // The next byte, or -1 at the end of the file or at a Ctrl-Z.
    int get();

    QFile file_;
    QString name_;
    bool ended_ = false;
};

// The number of lines; throws platform::Error, naming the line, when one does not fit
// the line buffer, and when the file cannot be read.
int countLines(const QString& name);

}  // namespace firmware
