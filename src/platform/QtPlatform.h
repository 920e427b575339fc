#pragma once
// The program's backend of the platform layer: real time, Qt timers and dialogs, serial
// ports through QtSerial. Create it after the QApplication, on the window's thread:
//   QApplication app(argc, argv); platform::QtPlatform p; TForm1 w(p, args); w.show(); app.exec();

#include "platform/Platform.h"

#include <QElapsedTimer>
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

class QtPlatform : public Platform {
public:
    QtPlatform();

    qint64 nowMs() override;
    void holdMs(int ms) override;
    std::unique_ptr<TimerBackend> createTimer(std::function<void()> onFire) override;
    std::unique_ptr<SerialBackend> createSerial() override;
    void showMessage(BoxKind kind, const QString& text) override;
    std::optional<QString> runOpenDialog(const OpenDialogSettings& settings) override;
    void repaintNow(QWidget* widget) override;
    void repaintRegionNow(QWidget* widget, const QRegion& region) override;
    quint16 userLanguageId() override;

private:
    QElapsedTimer clock_;
};

}  // namespace platform
