// Linux's sleep inhibitor: logind's lock over the system D-Bus.
//   take: Inhibit("sleep:idle", who, why, "block") -> a file descriptor, held open
//   release: the descriptor closed
// Without Qt DBus in the build, or without a system bus or logind, nothing is taken.

#include "platform/SleepInhibitor.h"

#include <QCoreApplication>

#include <cstdio>

#if ISDN_HAVE_QTDBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#endif

namespace platform {

namespace {

class NoInhibitor : public SleepInhibitor {
public:
    bool take(const QString& /*who*/, const QString& /*why*/) override { return false; }
    void release() override {}
};

#if ISDN_HAVE_QTDBUS

// A blocking call on the window's thread: logind answers at once, a bus that does not
// must not hold the window for D-Bus's own 25 s.
constexpr int CallTimeoutMs = 2000;

class LogindInhibitor : public SleepInhibitor {
public:
    bool take(const QString& who, const QString& why) override {
        QDBusConnection bus = QDBusConnection::systemBus();
        // No system bus, or one that cannot hand over the lock's descriptor: nothing to ask.
        if (!bus.isConnected() || !(bus.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing))
            return false;
        QDBusMessage call =
            QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                           QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
        call << QStringLiteral("sleep:idle") << who << why << QStringLiteral("block");
        const QDBusMessage reply = bus.call(call, QDBus::Block, CallTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            lock_ = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().constFirst());
            if (lock_.isValid()) return true;
        }
        // A system without logind is no fault of the upgrade's; anything else is told once.
        const QString error = reply.errorName();
        const bool absent = error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
                            error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
        if (!absent && !told_) {
            told_ = true;
            const QString text = QStringLiteral("%1: the system may suspend during the upgrade: %2\n")
                                     .arg(QCoreApplication::applicationName(),
                                          reply.errorMessage().isEmpty() ? QStringLiteral("no lock from logind")
                                                                         : reply.errorMessage());
            std::fputs(text.toLocal8Bit().constData(), stderr);
            std::fflush(stderr);
        }
        return false;
    }

    // Closing the descriptor ends the lock.
    void release() override { lock_ = QDBusUnixFileDescriptor(); }

private:
    QDBusUnixFileDescriptor lock_;
    bool told_ = false;
};

#endif

}  // namespace

std::unique_ptr<SleepInhibitor> makeSystemSleepInhibitor() {
#if ISDN_HAVE_QTDBUS
    return std::make_unique<LogindInhibitor>();
#else
    return std::make_unique<NoInhibitor>();
#endif
}

}  // namespace platform
