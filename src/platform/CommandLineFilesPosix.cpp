// Files named on the command line, on a POSIX system:
//   systemArguments  argv's bytes
//   CommandLineFile  a name that Qt's UTF-8 gives back byte for byte (and, when it is
//                    relative, a working folder that it gives back too, since Qt makes
//                    names absolute from its decoding of getcwd) is used as it is; any
//                    other is opened with open(2) by its bytes and reached by
//                    /proc/self/fd/N, where each open makes a new file offset

#include "platform/CommandLineFiles.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr char DescriptorFolder[] = "/proc/self/fd";

bool keptByQt(const QByteArray& bytes) { return QString::fromLocal8Bit(bytes).toLocal8Bit() == bytes; }

// The length of the UTF-8 sequence that starts at bytes[i]; 0 when none does (a stray
// continuation byte, an overlong form, a surrogate, a code point past U+10FFFF, a
// sequence cut short).
int utf8Length(const QByteArray& bytes, qsizetype i) {
    const auto at = [&](qsizetype k) { return k < bytes.size() ? quint8(bytes[k]) : quint8(0); };
    const quint8 first = at(i);
    if (first < 0x80) return 1;
    int length = 0;
    quint8 low = 0x80, high = 0xbf;  // the second byte's range
    if (first >= 0xc2 && first <= 0xdf) {
        length = 2;
    } else if (first >= 0xe0 && first <= 0xef) {
        length = 3;
        if (first == 0xe0) low = 0xa0;
        if (first == 0xed) high = 0x9f;
    } else if (first >= 0xf0 && first <= 0xf4) {
        length = 4;
        if (first == 0xf0) low = 0x90;
        if (first == 0xf4) high = 0x8f;
    } else {
        return 0;
    }
    for (int k = 1; k < length; ++k) {
        const quint8 c = at(i + k);
        if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xbf)) return 0;
    }
    return length;
}

// The name as text: its UTF-8 as it is, every other byte as \xNN.
QString escapedName(const QByteArray& bytes) {
    QString out;
    for (qsizetype i = 0; i < bytes.size();) {
        const int length = utf8Length(bytes, i);
        if (length == 0) {
            out += QStringLiteral("\\x%1").arg(quint8(bytes[i]), 2, 16, QLatin1Char('0'));
            ++i;
        } else {
            out += QString::fromUtf8(bytes.constData() + i, length);
            i += length;
        }
    }
    return out;
}

// The working folder's bytes; empty when the system tells none (the folder removed).
QByteArray workingFolder() {
    QByteArray buffer(256, '\0');
    while (::getcwd(buffer.data(), size_t(buffer.size())) == nullptr) {
        if (errno != ERANGE) return {};
        buffer.resize(buffer.size() * 2);
    }
    return QByteArray(buffer.constData());
}

}  // namespace

QByteArrayList systemArguments(int argc, char** argv) {
    QByteArrayList arguments;
    for (int i = 1; i < argc; ++i) arguments << QByteArray(argv[i]);
    return arguments;
}

CommandLineFile::CommandLineFile(const QString& name, const QByteArray& bytes, Use use) {
    const bool relative = !bytes.startsWith('/');
    const QByteArray folder = relative ? workingFolder() : QByteArray();
    if (keptByQt(bytes) && (folder.isEmpty() || keptByQt(folder))) {
        path_ = shown_ = name;
        shownAbsolute_ = QFileInfo(name).absoluteFilePath();
        return;
    }
    shown_ = escapedName(bytes);
    shownAbsolute_ = QDir::cleanPath(escapedName(folder.isEmpty() ? bytes : folder + '/' + bytes));

    // Asked before the open: a log refused here is not emptied first.
    struct stat info {};
    if (::stat(DescriptorFolder, &info) != 0 || !S_ISDIR(info.st_mode)) {
        error_ = QStringLiteral("its name is not UTF-8, and this system has no %1 to reach the file by")
                     .arg(QLatin1String(DescriptorFolder));
        return;
    }
    // O_NONBLOCK: the open neither waits for a FIFO's writer (the firmware's checks refuse a
    // FIFO from its metadata) nor for its reader (a log's FIFO that no program reads fails
    // with ENXIO, as openOutputFile words it). Nothing is read or written through this
    // descriptor: the program's own code opens the path.
    const int flags = use == Use::Read ? O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC
                                       : O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    const int fd = ::open(bytes.constData(), flags, 0666);
    if (fd < 0) {
        const int why = errno;
        missing_ = ::stat(bytes.constData(), &info) != 0;
        error_ = use == Use::Write && why == ENXIO ? QStringLiteral("it is a FIFO that no program reads")
                                                    : QString::fromLocal8Bit(std::strerror(why));
        return;
    }
    descriptor_ = fd;
    path_ = QStringLiteral("%1/%2").arg(QLatin1String(DescriptorFolder)).arg(fd);
}

CommandLineFile::~CommandLineFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

QString CommandLineFile::shownIn(const QString& text) const {
    if (!byDescriptor()) return text;
    QString out;
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(path_); at >= 0; at = text.indexOf(path_, at + path_.size())) {
        const qsizetype end = at + path_.size();
        if (end < text.size() && text[end].isDigit()) continue;  // the path of another descriptor
        out += text.mid(from, at - from) + shown_;
        from = end;
    }
    return out + text.mid(from);
}

}  // namespace platform
