#include "platform/QtPlatform.h"

#include <QRegion>

#include "platform/LangId.h"
#include "platform/QtSerial.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <QWidget>

#if defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace platform {

namespace {

class QtTimerBackend : public TimerBackend {
public:
    explicit QtTimerBackend(std::function<void()> onFire) {
        // Precise, so that the 2 ms interval the settings sequence uses is kept.
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(onFire));
    }
    void start(int intervalMs) override { timer_.start(intervalMs); }
    void stop() override { timer_.stop(); }

private:
    QTimer timer_;
};

bool isPattern(const QString& fileName) {
    return fileName.contains(QLatin1Char('*')) || fileName.contains(QLatin1Char('?'));
}

// The patterns inside a Qt name filter "Name (p1 p2)", or the whole filter when it is
// patterns alone.
QString patternsOf(const QString& nameFilter) {
    const qsizetype open = nameFilter.lastIndexOf(QLatin1Char('('));
    if (open < 0 || !nameFilter.endsWith(QLatin1Char(')'))) return nameFilter;
    return nameFilter.mid(open + 1, nameFilter.size() - open - 2);
}

}  // namespace

QStringList qtNameFilters(const QString& windowsFilter) {
    QStringList filters;
    if (windowsFilter.isEmpty()) return filters;
    const QStringList fields = windowsFilter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i < fields.size(); i += 2) {
        if (i == fields.size() - 1 && fields[i].isEmpty()) break;  // a closing "|"
        const QString name = fields[i].trimmed();
        QString patterns = fields.value(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
        patterns = patterns.simplified();
        // A blank pattern filters nothing out.
        if (patterns.isEmpty()) patterns = QStringLiteral("*");
        filters << (name.isEmpty() ? patterns : QStringLiteral("%1 (%2)").arg(name, patterns));
    }
    return filters;
}

OpenDialogStart openDialogStart(const OpenDialogSettings& settings) {
    OpenDialogStart start;
    start.nameFilters = qtNameFilters(settings.filter);
    if (isPattern(settings.fileName)) {
        // The name box holds a pattern: it decides which files show.
        const QString pattern = settings.fileName.trimmed();
        for (const QString& filter : start.nameFilters)
            if (patternsOf(filter) == pattern) {
                start.selectedFilter = filter;
                break;
            }
        if (start.selectedFilter.isEmpty()) {
            start.nameFilters << pattern;
            start.selectedFilter = pattern;
        }
        return start;
    }
    // The index counts from 1; one outside the list selects the first filter.
    const int index = settings.filterIndex - 1;
    if (!start.nameFilters.isEmpty())
        start.selectedFilter = start.nameFilters.value(index, start.nameFilters.first());
    start.selectedFile = settings.fileName;
    return start;
}

QString messageBoxText(const QString& text) {
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

QtPlatform::QtPlatform() { clock_.start(); }

qint64 QtPlatform::nowMs() { return clock_.elapsed(); }

void QtPlatform::holdMs(int ms) {
    // The window's thread sleeps; events that fall due meanwhile wait for the event loop.
    // A hold of a few milliseconds that paces the line (4 ms between firmware lines) sleeps
    // for all but its last millisecond and then watches the clock: a sleeping thread
    // wakes up a fraction of a millisecond late, which a transfer would pay on every line.
    // A 1 ms poll just sleeps; waking late costs it nothing.
    constexpr qint64 WatchLastNs = 1000000;
    constexpr int WatchFromMs = 2;
    const qint64 until = clock_.nsecsElapsed() + qint64(ms) * 1000000;
    const qint64 watch = ms >= WatchFromMs ? WatchLastNs : 0;
    for (qint64 left = until - clock_.nsecsElapsed(); left > 0; left = until - clock_.nsecsElapsed()) {
        if (left > watch)
            QThread::usleep(quint64((left - watch + 999) / 1000));
        else
            QThread::yieldCurrentThread();
    }
}

std::unique_ptr<TimerBackend> QtPlatform::createTimer(std::function<void()> onFire) {
    return std::make_unique<QtTimerBackend>(std::move(onFire));
}

std::unique_ptr<SerialBackend> QtPlatform::createSerial() { return std::make_unique<QtSerial>(); }

void QtPlatform::showMessage(BoxKind kind, const QString& text) {
    const bool error = kind == BoxKind::Error;
    QMessageBox box(error ? QMessageBox::Critical : QMessageBox::Warning,
                    error ? QStringLiteral("Error") : QStringLiteral("Warning"), messageBoxText(text),
                    QMessageBox::Ok, QApplication::activeWindow());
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
    dialog.setNameFilters(start.nameFilters);
    if (!start.selectedFilter.isEmpty()) dialog.selectNameFilter(start.selectedFilter);
    dialog.setDefaultSuffix(settings.defaultExt);
    if (!start.selectedFile.isEmpty()) dialog.selectFile(start.selectedFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return QDir::toNativeSeparators(QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath());
}

void QtPlatform::repaintNow(QWidget* widget) {
    // repaint() paints the widget and its children before it returns.
    if (widget) widget->repaint();
}

void QtPlatform::repaintRegionNow(QWidget* widget, const QRegion& region) {
    if (widget) widget->repaint(region);
}

quint16 QtPlatform::userLanguageId() {
#if defined(Q_OS_WIN)
    return quint16(GetUserDefaultLangID());
#else
    return langIdFromLocaleEnv();
#endif
}

}  // namespace platform
