/*
 * Shows message boxes and the open-file dialog with Qt Widgets, modal over the active window;
 * exec() runs a nested event loop, so timers and serial deliveries go on while a call waits for
 * the user.
 */
#include "platform/QtPlatform.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace platform {

void QtPlatform::showMessage(BoxKind kind, const QString& text) {
    const bool error = kind == BoxKind::Error;
    QMessageBox box(error ? QMessageBox::Critical : QMessageBox::Warning,
                    error ? QStringLiteral("Error") : QStringLiteral("Warning"), messageBoxText(text),
                    QMessageBox::Ok, QApplication::activeWindow());
    // Left to guess the format, Qt would render text that looks like HTML.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

std::optional<QString> QtPlatform::runOpenDialog(const OpenDialogSettings& settings) {
    const OpenDialogStart start = openDialogStart(settings);
    QFileDialog dialog(QApplication::activeWindow(), settings.title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Like the system's dialog, a typed name that does not exist is returned too; the
    // caller checks the file when it uses it.
    dialog.setFileMode(QFileDialog::AnyFile);
    // Set before the selection below, which picks among these filters.
    dialog.setNameFilters(start.nameFilters);
    if (!start.selectedFilter.isEmpty()) dialog.selectNameFilter(start.selectedFilter);
    // With "txt", a typed "log" comes back as "log.txt".
    dialog.setDefaultSuffix(settings.defaultExt);
    if (!start.selectedFile.isEmpty()) dialog.selectFile(start.selectedFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    // Qt's paths use forward slashes; on Windows "C:/a/b.bin" is returned as "C:\a\b.bin".
    return QDir::toNativeSeparators(QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath());
}

}  // namespace platform
