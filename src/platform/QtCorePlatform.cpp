#include "platform/QtCorePlatform.h"

#include "platform/DialogSetup.h"
#include "platform/LangId.h"
#include "serial/PortMap.h"
#include "serial/ThreadedSerial.h"

#include <QTimer>

#include <cstdio>

#if defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace platform {

namespace {

// A QTimer belongs to the thread that creates it and fires there.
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

}  // namespace

QString messageLine(BoxKind kind, const QString& text) {
    const QLatin1String level = kind == BoxKind::Error ? QLatin1String("error") : QLatin1String("warning");
    const QLatin1String prefix(QtCorePlatform::MessagePrefix);
    return QStringLiteral("%1: %2: %3\n").arg(prefix, level, messageBoxText(text));
}

QtCorePlatform::QtCorePlatform() { clock_.start(); }

qint64 QtCorePlatform::nowMs() { return clock_.elapsed(); }

void QtCorePlatform::holdMs(int ms) {
    // The calling thread sleeps; events that fall due meanwhile wait for its event loop.
    // The hold ends when nowMs() reads its start value plus ms, on the clock's millisecond
    // grid like the virtual clock, so that a caller pacing by absolute deadlines in nowMs()
    // (a transfer's 4 ms per line) loses no fraction of a millisecond per hold. It sleeps
    // to that deadline and never polls the clock: waking a little late costs nothing that
    // adds up over a transfer.
    const qint64 untilNs = (clock_.elapsed() + ms) * 1000000;
    for (qint64 left = untilNs - clock_.nsecsElapsed(); left > 0; left = untilNs - clock_.nsecsElapsed())
        pause(left);  // the window's backend lets painting in meanwhile
}

void QtCorePlatform::pause(qint64 ns) { sleeper_.sleep(ns); }

qint64 QtCorePlatform::clockNs() const { return clock_.nsecsElapsed(); }

void QtCorePlatform::stayAwake(bool on) { awake_.set(on); }

std::unique_ptr<TimerBackend> QtCorePlatform::createTimer(std::function<void()> onFire) {
    return std::make_unique<QtTimerBackend>(std::move(onFire));
}

// Its backends post their deliveries to objects they create on the calling thread.
std::unique_ptr<SerialBackend> QtCorePlatform::createSerial() { return createPort(); }

std::unique_ptr<ThreadedSerial> QtCorePlatform::createPort() {
    // The map is shared, not copied: an override set later holds for the next open.
    return std::make_unique<ThreadedSerial>([paths = devicePaths_](int comNumber) {
        const auto chosen = paths->find(comNumber);
        return chosen != paths->end() ? chosen->second : devicePathForCom(comNumber);
    });
}

void QtCorePlatform::setDevicePathForCom(int comNumber, const QString& path) {
    if (path.isEmpty())
        devicePaths_->erase(comNumber);
    else
        (*devicePaths_)[comNumber] = path;
}

void QtCorePlatform::showMessage(BoxKind kind, const QString& text) {
    if (messageSink_) {
        messageSink_(kind, text);
        return;
    }
    std::fputs(messageLine(kind, text).toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

std::optional<QString> QtCorePlatform::runOpenDialog(const OpenDialogSettings& /*settings*/) { return std::nullopt; }

void QtCorePlatform::repaintNow(const std::function<void()>& paint) {
    if (paint) paint();
}

quint16 QtCorePlatform::userLanguageId() {
#if defined(Q_OS_WIN)
    return quint16(GetUserDefaultLangID());
#else
    return langIdFromLocaleEnv();
#endif
}

void QtCorePlatform::setMessageSink(MessageSink sink) { messageSink_ = std::move(sink); }

}  // namespace platform
