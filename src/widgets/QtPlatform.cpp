#include "widgets/QtPlatform.h"

#include "serial/PortMap.h"
#include "serial/ThreadedSerial.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace platform {

namespace {

// One line on standard error, "isdn-ta-tool: <text>": where the window program's user
// finds why a port does nothing (the terminal, or the desktop session's log).
void printLine(const QString& text) {
    const QString line = QCoreApplication::applicationName() + QStringLiteral(": ") + text + QLatin1Char('\n');
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

}  // namespace

// While the window is served during a hold: events that would run a handler of the
// program wait. Input is kept at the window system by ExcludeUserInputEvents; what reaches
// a widget or window anyway (posted input, a close, a focus change) waits at the hold gate
// as a copy, in line with the timer ticks and deliveries, and is sent when its turn comes.
// A socket notifier of the program's own objects (the automation channel) is not told: it
// tells again once the hold is over.
class QtPlatform::InputKeeper : public QObject {
public:
    explicit InputKeeper(std::shared_ptr<HoldGate> gate) : gate_(std::move(gate)) {}

protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() == QEvent::SockAct) return ownNotifier(target);
        if (!runsAHandler(event->type()) || !(target->isWidgetType() || target->isWindowType())) return false;
        if (event->type() == QEvent::Close) event->ignore();  // not closed now: it is, after the hold
        gate_->defer([target = QPointer<QObject>(target), copy = std::shared_ptr<QEvent>(event->clone())] {
            if (target) QCoreApplication::sendEvent(target, copy.get());
        });
        return true;
    }

private:
    static bool runsAHandler(QEvent::Type type) {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::ContextMenu:
        case QEvent::Close:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::FocusAboutToChange:
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::NativeGesture:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::DragLeave:
        case QEvent::Drop:
            return true;
        default:
            return false;
        }
    }

    // A notifier that belongs to one of the program's widgets; Qt's own (the window
    // system's, D-Bus's) go on.
    static bool ownNotifier(QObject* target) {
        if (!qobject_cast<QSocketNotifier*>(target)) return false;
        for (QObject* o = target->parent(); o; o = o->parent())
            if (o->isWidgetType()) return true;
        return false;
    }

    std::shared_ptr<HoldGate> gate_;
};

QtPlatform::QtPlatform() : gate_(std::make_shared<HoldGate>()), keeper_(std::make_unique<InputKeeper>(gate_)) {}

QtPlatform::~QtPlatform() = default;

void QtPlatform::holdMs(int ms) {
    const HoldGate::Closed held(*gate_);
    QtCorePlatform::holdMs(ms);
}

void QtPlatform::pause(qint64 ns) {
    // Served only from the hold itself, on the window's thread; a hold that the serving
    // came across (none should) just sleeps.
    if (!gate_->closed() || serving_ || QThread::currentThread() != QCoreApplication::instance()->thread()) {
        QtCorePlatform::pause(ns);
        return;
    }
    constexpr qint64 EveryNs = qint64(ServeEveryMs) * 1000000;
    const qint64 end = clockNs() + ns;
    for (qint64 now = clockNs(); now < end; now = clockNs()) {
        if (now - servedAtNs_ >= EveryNs) {
            serveWindow();
            servedAtNs_ = now;
            now = clockNs();
            if (now >= end) return;
        }
        QtCorePlatform::pause(std::min(end, servedAtNs_ + EveryNs) - now);
    }
}

void QtPlatform::serveWindow() {
    serving_ = true;
    QCoreApplication::instance()->installEventFilter(keeper_.get());
    const auto served = qScopeGuard([this] {
        QCoreApplication::instance()->removeEventFilter(keeper_.get());
        serving_ = false;
    });
    // Paint, expose, resize, the window manager's ping, accessibility queries. Not input
    // (kept at the window system), not the program's socket notifiers (the filter).
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
    paintedAtNs_ = clockNs();
}

void QtPlatform::repaintNow(const std::function<void()>& paint) {
    const qint64 now = clockNs();
    if (now - paintedAtNs_ < qint64(ServeEveryMs) * 1000000) return;
    paintedAtNs_ = now;
    QtCorePlatform::repaintNow(paint);
}

std::unique_ptr<TimerBackend> QtPlatform::createTimer(std::function<void()> onFire) {
    return HoldGate::gatedTimer(gate_, std::move(onFire),
                                [this](std::function<void()> fire) { return QtCorePlatform::createTimer(std::move(fire)); });
}

std::unique_ptr<SerialBackend> QtPlatform::createSerial() {
    // Its failures (data in the port) are told where the window program's user finds them;
    // what it receives during a hold waits in its mailbox for the hold's end.
    std::unique_ptr<ThreadedSerial> port = createPort();
    port->setTeller(printLine);
    port->setGate(gate_);
    return port;
}

void QtPlatform::showMessage(BoxKind kind, const QString& text) {
    const bool error = kind == BoxKind::Error;
    // The title in the window's language; the OK button in Qt's own words for it.
    QMessageBox box(error ? QMessageBox::Critical : QMessageBox::Warning,
                    error ? shownWords().errorTitle : shownWords().warningTitle, messageBoxText(text),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

std::optional<QString> QtPlatform::runOpenDialog(const OpenDialogSettings& settings) {
    const OpenDialogStart start = openDialogStart(settings);
    QFileDialog dialog(QApplication::activeWindow(), settings.title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Qt's own dialog, not the desktop's: its buttons and labels are Qt's translated words
    // for the window's language, whatever language the desktop speaks.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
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

}  // namespace platform
