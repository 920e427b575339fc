#include "core/FirmwareFile.h"

#include "platform/Platform.h"

namespace firmware {

namespace {
constexpr char Cr = 13;
constexpr char Lf = 10;
constexpr char CtrlZ = 26;
}  // namespace

FirmwareLines::FirmwareLines(const QString& name) : file_(name), name_(name) {
    if (!file_.open(QIODevice::ReadOnly))
        throw platform::Error(QStringLiteral("Cannot open file \"%1\": %2").arg(name_, file_.errorString()));
}

bool FirmwareLines::next(QByteArray& line) {
    line.clear();
    int c = get();
    if (c < 0) return false;
    while (c >= 0 && c != Cr) {
        line.append(char(c));
        c = get();
    }
    if (c == Cr) {
        const int after = get();
        if (after >= 0 && after != Lf) file_.ungetChar(char(after));
    }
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

int countLines(const QString& name) {
    FirmwareLines lines(name);
    QByteArray line;
    int count = 0;
    while (lines.next(line)) {
        ++count;
        if (line.size() >= LineBufferSize)
            throw platform::Error(QStringLiteral("File \"%1\": line %2 has %3 characters; at most %4 can be sent.")
                                      .arg(name)
                                      .arg(count)
                                      .arg(line.size())
                                      .arg(LineBufferSize - 1));
    }
    return count;
}

}  // namespace firmware
