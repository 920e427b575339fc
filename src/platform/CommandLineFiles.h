#pragma once
// Files named on a console program's command line, opened as the system named them:
//
//   systemArguments  --> POSIX: argv's bytes; Windows: nothing (Qt takes the command line
//                        as UTF-16, and every name arrives exactly)
//   CommandLineFile  --> POSIX: a name that is UTF-8 is used as it is; any other is opened
//                        by its bytes with open(2) and reached through the descriptor
//                        ("/proc/self/fd/N"); Windows: the name as it is
//
// Qt 6 decodes a POSIX argv as UTF-8 and encodes a file name back as UTF-8: a byte that is
// not UTF-8 comes out as U+FFFD, so a QString of the name would name another file. The
// program's own code (QFile, QFileInfo, the checks, the transfer) keeps taking a path; the
// path of the descriptor brings every reader to the file the user named, each with its
// own offset.

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

namespace platform {

// The arguments after the program's name as the system gave them; argc and argv as the
// QCoreApplication left them (QCoreApplication::arguments() is their decoding). Empty
// where the arguments are no bytes (Windows).
QByteArrayList systemArguments(int argc, char** argv);

class CommandLineFile {
public:
    enum class Use {
        Read,
        // Created or emptied, as openOutputFile does it (a FIFO that no program reads is
        // refused at once).
        Write,
    };

    // name: Qt's decoding of the name; bytes: the name as the system gave it.
    CommandLineFile(const QString& name, const QByteArray& bytes, Use use);
    // Closes the descriptor: the path then reaches nothing.
    ~CommandLineFile();
    CommandLineFile(const CommandLineFile&) = delete;
    CommandLineFile& operator=(const CommandLineFile&) = delete;

    // What the program opens: the name, or the path of the descriptor open on the file.
    // Empty when the file could not be opened by its bytes (error() says why).
    const QString& path() const { return path_; }
    // The name for the user: as given, every byte that is not UTF-8 as \xNN.
    const QString& shown() const { return shown_; }
    // The same made absolute, as QFileInfo::absoluteFilePath makes a name.
    const QString& shownAbsolute() const { return shownAbsolute_; }
    // Why the file could not be opened by its bytes, as the system says it; empty when it
    // was, or when the name is used as it is.
    const QString& error() const { return error_; }
    // With an error: nothing has the name (the file or a folder on its way is missing).
    bool missing() const { return missing_; }
    // Whether the file is reached through a descriptor rather than by its name.
    bool byDescriptor() const { return descriptor_ >= 0; }

    // text with every mention of path() as shown(): what the file's readers word names
    // the path they were given, which means nothing to the user.
    QString shownIn(const QString& text) const;

private:
    QString path_;
    QString shown_;
    QString shownAbsolute_;
    QString error_;
    bool missing_ = false;
    int descriptor_ = -1;  // POSIX only
};

}  // namespace platform
