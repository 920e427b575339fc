#include "platform/QtCorePlatform.h"

#include "platform/DialogSetup.h"
#include "platform/LangId.h"
#include "platform/PortMap.h"
#include "platform/QtSerial.h"

#include <QThread>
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
            pause(left - watch);
        else
            QThread::yieldCurrentThread();
    }
}

void QtCorePlatform::pause(qint64 ns) { QThread::usleep(quint64((ns + 999) / 1000)); }

qint64 QtCorePlatform::clockNs() const { return clock_.nsecsElapsed(); }

void QtCorePlatform::stayAwake(bool on) { awake_.set(on); }

std::unique_ptr<TimerBackend> QtCorePlatform::createTimer(std::function<void()> onFire) {
    return std::make_unique<QtTimerBackend>(std::move(onFire));
}

// QtSerial posts its deliveries to an object it creates on the calling thread.
std::unique_ptr<SerialBackend> QtCorePlatform::createSerial() {
    // The map is shared, not copied: an override set later holds for the next open.
    return std::make_unique<QtSerial>([paths = devicePaths_](int comNumber) {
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
