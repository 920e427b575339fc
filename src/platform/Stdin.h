#pragma once
#include <QByteArray>

namespace platform {
// Reads what standard input holds now (one read); false at end of input or on error.
bool readStandardInput(QByteArray& appendTo);
}  // namespace platform
