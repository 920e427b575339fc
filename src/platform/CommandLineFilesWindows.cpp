// Files named on the command line, on Windows: Qt takes the command line as UTF-16, so
// every name arrives exactly and is used as it is; there are no bytes to keep.

#include "platform/CommandLineFiles.h"

#include <QFileInfo>

namespace platform {

QByteArrayList systemArguments(int /*argc*/, char** /*argv*/) { return {}; }

CommandLineFile::CommandLineFile(const QString& name, const QByteArray& /*bytes*/, Use /*use*/)
    : path_(name), shown_(name), shownAbsolute_(QFileInfo(name).absoluteFilePath()) {}

CommandLineFile::~CommandLineFile() = default;

QString CommandLineFile::shownIn(const QString& text) const { return text; }

}  // namespace platform
