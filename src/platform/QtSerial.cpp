// The serial component on a QSerialPort served by a thread of its own.
//
//   window's thread                          port thread (Worker)
//   open()         -- blocking call -->      QSerialPort::open, 115200 8N1
//   write()        -- queued, in order -->   QSerialPort::write -> driver -> line
//   purgeInput()   -- blocking call -->      drop driver input and the burst gathered so far
//   purgeOutput()  -- blocking call -->      drop driver and QSerialPort output
//                                            readyRead: add to the burst, restart the
//                                            250 ms silence timer; 22048 bytes: hand over
//   sink(bytes)    <-- posted delivery --    silence timer fires: hand the burst over
//   close()        -- queued shutdown -->    clear, close; the thread ends (wait <= 10 s)
//
// Qt 6 reports no framing, parity or overrun errors, so after each read the driver's error
// counters are asked (Linux); a change is delivered as the line-error text. A line that
// hangs up (device pulled) is told once on standard error and read no more.
//
// Open is a blocking call into the port's thread rather than open-then-moveToThread:
// QSerialPort creates its socket notifiers on the thread that opens it, and they must
// belong to the thread that serves them; the caller still has the result at once, and an
// open returns quickly whatever the device.

#include "platform/QtSerial.h"

#include "platform/CommPort.h"
#include "platform/PortMap.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QSerialPort>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <mutex>

#if defined(Q_OS_UNIX)
#include <poll.h>
#include <sys/ioctl.h>
#endif
#if defined(Q_OS_LINUX)
#include <linux/serial.h>
#endif
#if defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace platform {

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

// Bytes in the driver's transmit queue not yet sent; 0 where the system cannot tell.
int driverOutQueue(qintptr handle) {
#if defined(Q_OS_UNIX) && defined(TIOCOUTQ)
    const KeepErrno keep;
    int count = 0;
    if (handle >= 0 && ::ioctl(int(handle), TIOCOUTQ, &count) == 0 && count > 0) return count;
#else
    Q_UNUSED(handle);
#endif
    return 0;
}

// The driver's line-error counters; false where the device keeps none (a pseudo-terminal,
// or a system without them).
bool readLineErrorCounts(qintptr handle, LineErrorCounts& counts) {
#if defined(Q_OS_LINUX) && defined(TIOCGICOUNT)
    const KeepErrno keep;
    serial_icounter_struct icount{};
    if (handle < 0 || ::ioctl(int(handle), TIOCGICOUNT, &icount) != 0) return false;
    counts = {icount.frame, icount.overrun + icount.buf_overrun, icount.parity};
    return true;
#elif defined(Q_OS_WIN)
    // The driver keeps flags, not counters, and clears them when asked: each flag raised
    // counts one more on the caller's counters.
    DWORD errors = 0;
    if (handle == -1 || !::ClearCommError(reinterpret_cast<HANDLE>(handle), &errors, nullptr)) return false;
    if (errors & CE_FRAME) ++counts.frame;
    if (errors & CE_OVERRUN) ++counts.overrun;
    if (errors & CE_RXPARITY) ++counts.parity;
    return true;
#else
    Q_UNUSED(handle);
    Q_UNUSED(counts);
    return false;
#endif
}

// Whether the other end has gone (a USB adapter pulled, a pseudo-terminal's master closed).
bool lineHungUp(qintptr handle) {
#if defined(Q_OS_UNIX)
    const KeepErrno keep;
    pollfd line{int(handle), 0, 0};  // hang-up and error are reported whatever is asked
    return handle >= 0 && ::poll(&line, 1, 0) == 1 && (line.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    Q_UNUSED(handle);
    return false;
#endif
}

void printError(const QString& text) {
    const QString line = QCoreApplication::applicationName() + QStringLiteral(": ") + text + QLatin1Char('\n');
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

// Why a device did not open, with a hint where the system's answer alone does not help.
QString openFailureText(const QString& device, QSerialPort::SerialPortError error, QString reason) {
    if (error == QSerialPort::PermissionError) {
        const QFileInfo info(device);
        if (info.exists() && !(info.isReadable() && info.isWritable())) {
            // The device's own group: dialout on Debian, uucp or lock elsewhere.
            if (const QString hint = permissionHintFor(device); !hint.isEmpty()) reason += QStringLiteral("; ") + hint;
        } else if (info.exists()) {  // allowed, yet refused: another program holds it
            reason += QStringLiteral(" (is another program using it?)");
        }
    }
    return reason;
}

}  // namespace

QString openFailureReason(const QString& device) {
    if (device.isEmpty()) return QStringLiteral("no device");
    QSerialPort port;
    port.setPortName(device);
    port.setBaudRate(LineBaudRate);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    if (!port.open(QIODevice::ReadWrite)) return openFailureText(device, port.error(), port.errorString());
    port.close();
    return {};
}

quint32 lineErrorWord(const LineErrorCounts& before, const LineErrorCounts& after) {
    constexpr quint32 Frame = 8, Overrun = 2, Parity = 4;
    quint32 word = 0;
    if (after.frame != before.frame) word |= Frame;
    if (after.overrun != before.overrun) word |= Overrun;
    if (after.parity != before.parity) word |= Parity;
    return word;
}

namespace serialdetail {

// What the window's thread reads of the port thread's work without waiting for it.
struct Shared {
    std::atomic<qint64> queued{0};      // handed to write(), not yet given to QSerialPort
    std::atomic<qint64> portBuffer{0};  // QSerialPort::bytesToWrite(), as last seen
    std::mutex handleMutex;             // held while the handle is asked or closed
    qintptr handle = -1;                // the open port's descriptor, -1 when none
    std::atomic<bool> lineLost{false};  // the line is gone until the port is closed
};

struct OpenResult {
    bool ok = false;
    QSerialPort::SerialPortError error = QSerialPort::NoError;
    QString reason;
};

// Everything here runs on the port's thread.
class Worker : public QObject {
public:
    using Deliver = std::function<void(QByteArray)>;
    using Lost = std::function<void(QString)>;

    Worker(std::shared_ptr<Shared> shared, Deliver deliver, Lost lost)
        : shared_(std::move(shared)), deliver_(std::move(deliver)), lost_(std::move(lost)) {}

    OpenResult open(const QString& device) {
        device_ = device;
        port_ = new QSerialPort(this);
        port_->setPortName(device);
        port_->setBaudRate(LineBaudRate);
        port_->setDataBits(QSerialPort::Data8);
        port_->setParity(QSerialPort::NoParity);
        port_->setStopBits(QSerialPort::OneStop);
        // No setFlowControl: the system asks for no handshake and relies on none.
        if (!port_->open(QIODevice::ReadWrite)) {
            OpenResult failed{false, port_->error(), port_->errorString()};
            delete port_;
            port_ = nullptr;
            return failed;
        }
        silence_ = new QTimer(this);
        silence_->setSingleShot(true);
        silence_->setTimerType(Qt::PreciseTimer);
        silence_->setInterval(BurstSilenceMs);
        connect(silence_, &QTimer::timeout, this, [this] { handBurst(); });
        connect(port_, &QSerialPort::readyRead, this, [this] { onReadyRead(); });
        connect(port_, &QSerialPort::bytesWritten, this, [this] { notePortBuffer(); });
        connect(port_, &QSerialPort::errorOccurred, this,
                [this](QSerialPort::SerialPortError error) { onError(error); });
        {
            std::lock_guard lock(shared_->handleMutex);
            shared_->handle = port_->handle();
        }
        readLineErrorCounts(port_->handle(), errorCounts_);
        return {true, QSerialPort::NoError, {}};
    }

    void write(const QByteArray& bytes) {
        if (lineUp()) port_->write(bytes);
        // Count the bytes in QSerialPort's buffer before taking them off our queue, so that
        // outQueueCount() never sees them in neither place.
        notePortBuffer();
        shared_->queued -= bytes.size();
    }

    void purgeInput() {
        if (lineUp()) port_->clear(QSerialPort::Input);
        silence_->stop();
        burst_.clear();
    }

    void purgeOutput() {
        if (lineUp()) port_->clear(QSerialPort::Output);
        notePortBuffer();
    }

    void shutdown() {
        if (silence_) silence_->stop();
        burst_.clear();
        // Unsent output is dropped first, so that closing does not wait for it to drain.
        if (lineUp()) port_->clear(QSerialPort::AllDirections);
        closePort();
        delete port_;
        port_ = nullptr;
        delete silence_;
        silence_ = nullptr;
    }

private:
    bool lineUp() const { return port_ && port_->isOpen(); }

    void notePortBuffer() { shared_->portBuffer = lineUp() ? port_->bytesToWrite() : 0; }

    void onReadyRead() {
        if (!lineUp()) return;
        burst_ += port_->readAll();
        if (const quint32 word = takeLineErrors()) {
            handBurst();
            hand(lineErrorText(word));
        }
        while (burst_.size() >= BurstMaxBytes) {
            hand(burst_.left(BurstMaxBytes));
            burst_.remove(0, BurstMaxBytes);
        }
        if (burst_.isEmpty())
            silence_->stop();
        else
            silence_->start();  // every new byte restarts the 250 ms
    }

    quint32 takeLineErrors() {
        LineErrorCounts now = errorCounts_;  // where the driver keeps flags, they add to these
        if (!readLineErrorCounts(port_->handle(), now)) return 0;
        const quint32 word = lineErrorWord(errorCounts_, now);
        errorCounts_ = now;
        return word;
    }

    void handBurst() {
        for (qsizetype from = 0; from < burst_.size(); from += BurstMaxBytes) hand(burst_.mid(from, BurstMaxBytes));
        burst_.clear();
    }

    void hand(QByteArray bytes) { deliver_(std::move(bytes)); }

    void onError(QSerialPort::SerialPortError error) {
        // The device went away or the line hung up: the port stays open for the window,
        // whose waits time out, but it is read no more, so nothing spins on a dead line.
        // A read or write error on a line that is still up is passing (a read finds
        // nothing after a purge): the port goes on.
        const bool lineGone = error == QSerialPort::ResourceError ||
                              ((error == QSerialPort::ReadError || error == QSerialPort::WriteError) &&
                               lineHungUp(port_->handle()));
        if (!lineGone || failed_) return;
        failed_ = true;
        shared_->lineLost = true;  // nothing more is sent from now on
        const QString reason = port_->errorString();
        printError(QStringLiteral("%1: %2; the port is no longer read").arg(device_, reason));
        // Closed from the event loop, not from inside QSerialPort's own signal.
        QMetaObject::invokeMethod(this, [this, reason] { dropLine(reason); }, Qt::QueuedConnection);
    }

    void dropLine(const QString& reason) {
        if (!lineUp()) return;
        silence_->stop();
        handBurst();  // what came before the failure is still handed over
        closePort();
        lost_(reason);
    }

    void closePort() {
        if (!lineUp()) return;
        {
            std::lock_guard lock(shared_->handleMutex);
            shared_->handle = -1;
        }
        port_->close();
        notePortBuffer();
    }

    std::shared_ptr<Shared> shared_;
    Deliver deliver_;
    Lost lost_;
    QString device_;
    QSerialPort* port_ = nullptr;
    QTimer* silence_ = nullptr;
    QByteArray burst_;
    LineErrorCounts errorCounts_;
    bool failed_ = false;
};

}  // namespace serialdetail

using serialdetail::Worker;

QtSerial::QtSerial() : QtSerial(DevicePathFn()) {}

QtSerial::QtSerial(DevicePathFn devicePath)
    : devicePath_(std::move(devicePath)),
      receiver_(std::make_unique<QObject>()),
      sink_(std::make_shared<DeliverySink>()),
      lostSink_(std::make_shared<LineLostSink>()),
      shared_(std::make_shared<serialdetail::Shared>()) {}

QtSerial::~QtSerial() { close(); }

void QtSerial::setDeliverySink(DeliverySink sink) { *sink_ = std::move(sink); }

void QtSerial::setLineLostSink(LineLostSink sink) { *lostSink_ = std::move(sink); }

bool QtSerial::lineLost() const { return thread_ && shared_->lineLost.load(); }

bool QtSerial::open(int comNumber) {
    if (thread_) return false;
    if (comNumber == FirstComNumber) reported_.fill(false);  // a new scan tells again
    const QString device = devicePath_ ? devicePath_(comNumber) : devicePathForCom(comNumber);
    if (device.isEmpty()) {
        reportOpenFailure(comNumber, device,
                          comNumber >= FirstComNumber && comNumber <= LastComNumber
                              ? QStringLiteral("no device on this system; set %1 to the device's path")
                                    .arg(portVariableName(comNumber))
                              : QStringLiteral("no such port (COM%1 to COM%2)").arg(FirstComNumber).arg(LastComNumber));
        return false;
    }

    auto deliver = [receiver = receiver_.get(), sink = sink_](QByteArray bytes) {
        QMetaObject::invokeMethod(
            receiver,
            [sink, bytes = std::move(bytes)] {
                const DeliverySink handler = *sink;  // the handler may replace the sink
                if (handler) handler(bytes);
            },
            Qt::QueuedConnection);
    };
    auto lost = [receiver = receiver_.get(), sink = lostSink_, shared = shared_](QString reason) {
        QMetaObject::invokeMethod(
            receiver,
            [sink, shared, reason = std::move(reason)] {
                const LineLostSink handler = *sink;
                if (handler && shared->lineLost) handler(reason);  // not once the port is closed
            },
            Qt::QueuedConnection);
    };
    shared_->lineLost = false;
    thread_ = std::make_unique<QThread>();
    thread_->setObjectName(QStringLiteral("COM%1").arg(comNumber));
    worker_ = new Worker(shared_, std::move(deliver), std::move(lost));
    worker_->moveToThread(thread_.get());
    thread_->start();

    serialdetail::OpenResult result;
    QMetaObject::invokeMethod(worker_, [&] { result = worker_->open(device); }, Qt::BlockingQueuedConnection);
    if (!result.ok) {
        stopThread();
        reportOpenFailure(comNumber, device, openFailureText(device, result.error, result.reason));
        return false;
    }
    reported_.fill(false);
    return true;
}

void QtSerial::reportOpenFailure(int comNumber, const QString& device, const QString& reason) {
    bool& told = reported_[std::size_t(std::clamp(comNumber, 0, int(reported_.size()) - 1))];
    if (told) return;
    told = true;
    const QString port = QStringLiteral("COM%1").arg(comNumber);
    printError(device.isEmpty() || device == port
                   ? QStringLiteral("%1: %2").arg(port, reason)
                   : QStringLiteral("%1 (%2) cannot be opened: %3").arg(port, device, reason));
}

void QtSerial::close() { stopThread(); }

void QtSerial::stopThread() {
    if (!thread_) return;
    Worker* worker = worker_;
    QMetaObject::invokeMethod(
        worker,
        [worker] {
            worker->shutdown();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    if (thread_->wait(QDeadlineTimer(CloseWaitMs))) {
        delete worker_;
    } else {
        // A thread that does not end is ended; its objects are left, not freed under it.
        thread_->terminate();
        thread_->wait();
    }
    worker_ = nullptr;
    thread_.reset();
    shared_->queued = 0;
    shared_->portBuffer = 0;
    shared_->lineLost = false;
    std::lock_guard lock(shared_->handleMutex);
    shared_->handle = -1;
}

void QtSerial::write(const QByteArray& bytes) {
    if (!thread_ || shared_->lineLost || bytes.isEmpty()) return;
    shared_->queued += bytes.size();
    Worker* worker = worker_;
    QMetaObject::invokeMethod(worker, [worker, bytes] { worker->write(bytes); }, Qt::QueuedConnection);
}

void QtSerial::purgeInput() {
    if (!thread_) return;
    Worker* worker = worker_;
    QMetaObject::invokeMethod(worker, [worker] { worker->purgeInput(); }, Qt::BlockingQueuedConnection);
}

void QtSerial::purgeOutput() {
    if (!thread_) return;
    Worker* worker = worker_;
    QMetaObject::invokeMethod(worker, [worker] { worker->purgeOutput(); }, Qt::BlockingQueuedConnection);
}

int QtSerial::outQueueCount() {
    // Read in the order the bytes move (our queue, QSerialPort, driver), so that a byte
    // moving on meanwhile is counted twice rather than not at all.
    qint64 count = shared_->queued.load();
    count += shared_->portBuffer.load();
    {
        std::lock_guard lock(shared_->handleMutex);
        count += driverOutQueue(shared_->handle);
    }
    return int(std::min<qint64>(count, INT_MAX));
}

}  // namespace platform
