#pragma once
// What the message boxes and the open-file dialog show, worked out from what the window
// asks for. Widget-free, so that it is checked without a dialog and a headless program
// words its messages the same way.

#include "platform/Platform.h"

#include <QStringList>

namespace platform {

// "Name|pattern|Name|pattern..." (patterns separated by ";") as Qt name filters
// "Name (pattern pattern)", one per pair, so that the n-th pair stays the n-th filter.
QStringList qtNameFilters(const QString& windowsFilter);

// How the open-file dialog starts: its filters, the one selected, and the file named in
// its name box (none when the initial name is a pattern such as "*.abs", which then
// selects the filter showing those files).
struct OpenDialogStart {
    QStringList nameFilters;
    QString selectedFilter;
    QString selectedFile;
};
OpenDialogStart openDialogStart(const OpenDialogSettings& settings);

// The text as a message box shows it: each CR (or CR LF) breaks the line.
QString messageBoxText(const QString& text);

}  // namespace platform
