// The serial port's questions to a POSIX system (Linux, macOS, the BSDs):
//   queues        ioctl TIOCOUTQ / TIOCINQ
//   direct write  write(2) on the non-blocking descriptor
//   line errors   ioctl TIOCGICOUNT (Linux; elsewhere the driver keeps no counters)
//   line gone     poll (hang-up, error), a fresh tcgetattr (EIO, ENXIO, ENODEV), the node gone
//   open hint     the device's group (permissionHintFor), or another program holding it
//   first read    nothing to start: QSerialPort reads as bytes arrive from its open on

#include "serial/SerialOs.h"

#include "serial/PortMap.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/serial.h>
#endif

namespace platform::serialos {

namespace {

// QSerialPort reads errno after a read that returned nothing; a failed question of ours
// must not leave its errno behind.
class KeepErrno {
public:
    KeepErrno() : saved_(errno) {}
    KeepErrno(const KeepErrno&) = delete;
    KeepErrno& operator=(const KeepErrno&) = delete;
    ~KeepErrno() { errno = saved_; }

private:
    int saved_;
};

}  // namespace

int driverOutQueue(qintptr handle) {
#if defined(TIOCOUTQ)
    const KeepErrno keep;
    int count = 0;
    if (handle >= 0 && ::ioctl(int(handle), TIOCOUTQ, &count) == 0 && count > 0) return count;
#else
    Q_UNUSED(handle);
#endif
    return 0;
}

int driverInQueue(qintptr handle) {
#if defined(TIOCINQ)
    const KeepErrno keep;
    int count = 0;
    if (handle >= 0 && ::ioctl(int(handle), TIOCINQ, &count) == 0) return count;
#else
    Q_UNUSED(handle);
#endif
    return -1;
}

qsizetype writeToDriver(qintptr handle, const QByteArray& bytes) {
    const KeepErrno keep;
    if (handle < 0) return 0;
    ssize_t n = 0;
    do {
        n = ::write(int(handle), bytes.constData(), size_t(bytes.size()));
    } while (n < 0 && errno == EINTR);
    return n > 0 ? qsizetype(n) : 0;
}

bool readLineErrorCounts(qintptr handle, LineErrorCounts& counts) {
#if defined(TIOCGICOUNT)
    const KeepErrno keep;
    serial_icounter_struct icount{};
    if (handle < 0 || ::ioctl(int(handle), TIOCGICOUNT, &icount) != 0) return false;
    counts = {icount.frame, icount.overrun + icount.buf_overrun, icount.parity};
    return true;
#else
    Q_UNUSED(handle);
    Q_UNUSED(counts);
    return false;
#endif
}

// Every answer here comes from a question asked now, never from an errno that an earlier
// call left behind; QSerialPort's own word is therefore not used.
QString lineGoneReason(qintptr handle, const QString& device, QSerialPort::SerialPortError error) {
    Q_UNUSED(error);
    const KeepErrno keep;
    const int fd = int(handle);
    if (fd < 0) return QStringLiteral("the port has no descriptor");
    pollfd line{fd, 0, 0};  // hang-up and error are reported whatever is asked
    if (::poll(&line, 1, 0) == 1) {
        if (line.revents & POLLNVAL) return QStringLiteral("the port's descriptor is no longer valid");
        if (line.revents & (POLLHUP | POLLERR)) return QStringLiteral("the line hung up");
    }
    termios attributes{};
    errno = 0;
    if (::tcgetattr(fd, &attributes) != 0 && (errno == EIO || errno == ENXIO || errno == ENODEV))
        return QString::fromLocal8Bit(std::strerror(errno));
    // QSerialPort takes a bare name as one under /dev.
    const QString path = device.startsWith(QLatin1Char('/')) ? device : QStringLiteral("/dev/") + device;
    errno = 0;
    if (::access(QFile::encodeName(path).constData(), F_OK) != 0 && errno == ENOENT)
        return QStringLiteral("the device is gone");
    return {};
}

// QSerialPort's read notifier on the descriptor is enabled as it opens: the first byte is
// read as it arrives.
void startReading(QSerialPort& port) { Q_UNUSED(port); }

QString openFailureHint(const QString& device, QSerialPort::SerialPortError error) {
    if (error != QSerialPort::PermissionError) return {};
    const QFileInfo info(device);
    if (!info.exists()) return {};
    if (!(info.isReadable() && info.isWritable())) {
        // The device's own group: dialout on Debian, uucp or lock elsewhere.
        const QString hint = permissionHintFor(device);
        return hint.isEmpty() ? QString() : QStringLiteral("; ") + hint;
    }
    // Allowed, yet refused: another program holds it (its lock file, or TIOCEXCL).
    return QStringLiteral(" (is another program using it?)");
}

}  // namespace platform::serialos
