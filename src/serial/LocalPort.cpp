// A local device: a QSerialPort served by the port's thread (see ThreadedSerial.h).
//
//   window's thread                          port thread (LocalWorker)
//   open()         -- blocking call -->      QSerialPort::open, 115200 8N1
//   write()        -- queued, in order -->   QSerialPort::write -> driver -> line
//                  (straight to the driver while nothing is queued or buffered before it)
//   purgeInput()   -- blocking call -->      drop what the driver holds; the burst
//                                            gathered so far (the read under way) stays
//   purgeOutput()  -- blocking call -->      drop driver and QSerialPort output
//                                            readyRead: add to the burst, restart the
//                                            250 ms silence timer; 22048 bytes: hand over
//   sink(bytes)    <-- mailbox, in order --  silence timer fires: hand the burst over
//   lost sink      <-- mailbox, last --      a confirmed hang-up: hand the burst over,
//                                            close the device, read and send no more
//   close()        -- queued shutdown -->    clear, close; the thread ends (wait <= 10 s)
//
// Qt 6 reports no framing, parity or overrun errors, so after each read the driver's error
// counters are asked (serialos::readLineErrorCounts; Linux and Windows keep them); a change
// is delivered as the line-error text. Everything the operating system is asked directly
// lives in SerialOs.h, one file per system; this file has no system's branches.
//
// QSerialPort's errors do not tell a lost line from a passing failure: a read that finds
// nothing (a purge emptied the driver after the line showed readable) is reported with
// whatever errno was left behind, and on some of those QSerialPort stops reading. So an
// error ends the line only when the system confirms it (serialos::lineGoneReason); any
// other error is cleared and reading goes on.
//
// The thread, the bursts, the mailbox towards the window's thread and the lost line's
// cause are ThreadedSerial's; this file has what a local device does differently, on both
// threads (the worker, and ThreadedSerial's local open, direct write and input purge).
//
// Nothing is printed: an open's failure is kept for openError(), a lost line's cause goes
// to the line-lost sink, the bytes the bound dropped are counted (droppedBytes()).
//
// Open is a blocking call into the port's thread rather than open-then-moveToThread:
// QSerialPort creates its socket notifiers on the thread that opens it, and they must
// belong to the thread that serves them; the caller still has the result at once, and an
// open returns quickly whatever the device.
//
// A trial open (openFailureReason, for the port listings) is bounded instead: it runs on a
// detached thread that is waited for up to OpenAnswerWaitMs, since a device that never
// answers its open would hold the listing for ever.

#include "serial/LocalPort.h"

#include "platform/DetachedThread.h"
#include "serial/CommPort.h"
#include "serial/NetPort.h"
#include "serial/PortHolder.h"
#include "serial/PortMap.h"

#include <QEventLoop>
#include <QSerialPort>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace platform {

namespace {

// Why a device did not open, with a hint where the system's answer alone does not help.
QString openFailureText(const QString& device, QSerialPort::SerialPortError error, const QString& reason) {
    return reason + serialos::openFailureHint(device, error);
}

// A device another program has locked (its lock file names a live process) is not opened.
QString lockedText(const QString& holder) { return QStringLiteral("locked: %1").arg(holder); }

}  // namespace

namespace {

// The trial open itself, on the bounded open's thread.
OpenCheck openAndClose(const QString& device) {
    // QSerialPort's notifiers want the thread's event dispatcher; an event loop made here
    // gives this thread, which Qt did not start, one.
    const QEventLoop dispatcherOwner;
    QSerialPort port;
    port.setPortName(device);
    port.setBaudRate(LineBaudRate);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    if (const QString holder = lockHolder(device); !holder.isEmpty()) return {QSerialPort::PermissionError, lockedText(holder)};
    if (!port.open(QIODevice::ReadWrite)) return {port.error(), openFailureText(device, port.error(), port.errorString())};
    port.close();
    return {};
}

}  // namespace

OpenCheck boundedOpen(const QString& device, std::function<OpenCheck(const QString&)> open, int waitMs) {
    // Whatever the open's thread touches is its own or in this shared answer: when the wait
    // gives up, the thread is detached and never looked at again. If its open returns one
    // day, it leaves its answer here, closes its port and ends; if the program ends first,
    // the system ends the thread with it (a QThread could not be left like this: destroying
    // one that still runs aborts the program, and waiting for it is the hang this avoids).
    struct Answer {
        std::mutex mutex;
        std::condition_variable given;
        std::optional<OpenCheck> check;
    };
    const auto answer = std::make_shared<Answer>();
    runDetached([answer, device, open = std::move(open)] {
        OpenCheck check = open(device);
        const std::lock_guard lock(answer->mutex);
        answer->check = std::move(check);
        answer->given.notify_all();
    });
    std::unique_lock lock(answer->mutex);
    if (answer->given.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return answer->check.has_value(); }))
        return *answer->check;
    return {QSerialPort::TimeoutError,
            QStringLiteral("did not answer its open within %1 s").arg(QString::number(waitMs / 1000.0))};
}

OpenCheck checkOpen(const QString& device) {
    if (device.isEmpty()) return {QSerialPort::DeviceNotFoundError, QStringLiteral("no device")};
    if (isNetAddress(device)) {
        const QString failure = netConnectFailure(device);
        return {failure.isEmpty() ? QSerialPort::NoError : QSerialPort::UnknownError, failure};
    }
    return boundedOpen(device, openAndClose, OpenAnswerWaitMs);
}

QString openFailureReason(const QString& device) { return checkOpen(device).reason; }

quint32 lineErrorWord(const LineErrorCounts& before, const LineErrorCounts& after) {
    constexpr quint32 Frame = 8, Overrun = 2, Parity = 4;
    quint32 word = 0;
    if (after.frame != before.frame) word |= Frame;
    if (after.overrun != before.overrun) word |= Overrun;
    if (after.parity != before.parity) word |= Parity;
    return word;
}

namespace {

// A passing error that comes again and again without a byte between waits this long
// before reading is taken up again, so that a device that keeps failing cannot spin.
constexpr int PassingErrorRetryMs = 10;
constexpr int PassingErrorsAtOnce = 3;

// Everything here runs on the port's thread.
class LocalWorker : public serialdetail::PortWorker {
public:
    // Why the device did not open: the system's word and the reason with its hint; NoError
    // when it opened.
    SerialError open(const QString& device) {
        device_ = device;
        port_ = new QSerialPort(this);
        port_->setPortName(device);
        port_->setBaudRate(LineBaudRate);
        port_->setDataBits(QSerialPort::Data8);
        port_->setParity(QSerialPort::NoParity);
        port_->setStopBits(QSerialPort::OneStop);
        // No setFlowControl: the system asks for no handshake and relies on none.
        if (const QString holder = lockHolder(device); !holder.isEmpty()) {
            delete port_;
            port_ = nullptr;
            return {QSerialPort::PermissionError, {}, lockedText(holder)};
        }
        if (!port_->open(QIODevice::ReadWrite)) {
            const SerialError failed{port_->error(), {}, openFailureText(device, port_->error(), port_->errorString())};
            delete port_;
            port_ = nullptr;
            return failed;
        }
        startSilenceTimer();
        connect(port_, &QSerialPort::readyRead, this, [this] { take(port_->readAll()); });
        connect(port_, &QSerialPort::bytesWritten, this, [this] { notePortBuffer(); });
        connect(port_, &QSerialPort::errorOccurred, this,
                [this](QSerialPort::SerialPortError error) { onError(error); });
        publishHandle(serialos::handleOf(port_->handle()));
        serialos::readLineErrorCounts(serialos::handleOf(port_->handle()), errorCounts_);
        // Where QSerialPort would wait for an event before its first read, the read starts
        // now; every readyRead handled above reads, which keeps the reading going.
        serialos::startReading(*port_);
        return {};
    }

    // Only what the driver holds goes: bytes QSerialPort has already taken from it belong
    // to the read under way, as does the burst, which is handed over when its silence ends.
    void purgeInput() override {
        if (!lineUp()) return;
        if (port_->bytesAvailable() > 0) take(port_->readAll());
        port_->clear(QSerialPort::Input);
    }

    void purgeOutput() override {
        if (lineUp()) port_->clear(QSerialPort::Output);
        notePortBuffer();
    }

protected:
    void send(const QByteArray& bytes) override {
        if (lineUp()) port_->write(bytes);
    }

    qint64 unsentBytes() const override { return lineUp() ? port_->bytesToWrite() : 0; }

    void closeDevice() override {
        // Unsent output is dropped first, so that closing does not wait for it to drain.
        if (lineUp()) port_->clear(QSerialPort::AllDirections);
        endLine();
        delete port_;
        port_ = nullptr;
    }

    bool takeLast() override { return lineUp(); }

    void endLine() override {
        if (!lineUp()) return;
        publishHandle(-1);
        port_->close();
        notePortBuffer();
    }

private:
    bool lineUp() const { return port_ && port_->isOpen(); }

    void take(const QByteArray& bytes) {
        if (bytes.isEmpty() || !lineUp()) return;
        passingErrors_ = 0;
        const quint32 word = takeLineErrors();
        gather(bytes, word ? lineErrorText(word) : QByteArray());
    }

    quint32 takeLineErrors() {
        LineErrorCounts now = errorCounts_;  // where the driver keeps flags, they add to these
        if (!serialos::readLineErrorCounts(serialos::handleOf(port_->handle()), now)) return 0;
        const quint32 word = lineErrorWord(errorCounts_, now);
        errorCounts_ = now;
        return word;
    }

    void onError(QSerialPort::SerialPortError error) {
        if (error == QSerialPort::NoError || failed() || !lineUp()) return;
        const QString gone = serialos::lineGoneReason(serialos::handleOf(port_->handle()), device_, error);
        if (gone.isEmpty()) {
            // The line is up: the error passes. QSerialPort stops reading after some of
            // them; reading is taken up again from the event loop, not from inside its signal.
            const int delay = ++passingErrors_ > PassingErrorsAtOnce ? PassingErrorRetryMs : 0;
            QTimer::singleShot(delay, this, [this] { readOn(); });
            return;
        }
        lose(gone);
    }

    void readOn() {
        if (failed() || !lineUp()) return;
        port_->clearError();
        // A read of QSerialPort starts its reading again; what it has is the burst's.
        take(port_->readAll());
    }

    QString device_;
    QSerialPort* port_ = nullptr;
    LineErrorCounts errorCounts_;
    int passingErrors_ = 0;  // passing errors since the last byte
};

}  // namespace

SerialError ThreadedSerial::openLocal(const QString& port, const QString& device) {
    auto* worker = new LocalWorker;
    SerialError error = startPort(port, worker, [worker, device] { return worker->open(device); }, OpenAnswerWaitMs);
    if (error.reason.isEmpty()) return {};
    error.text = device == port ? QStringLiteral("%1: %2").arg(port, error.reason)
                                : QStringLiteral("%1 (%2) cannot be opened: %3").arg(port, device, error.reason);
    return error;
}

qsizetype ThreadedSerial::writeToDriver(const QByteArray& bytes) {
    // When nothing waits before these bytes (neither our queue nor QSerialPort's buffer
    // holds any), the driver takes them from this thread: the order holds, and a
    // transfer's thousands of short writes cost no turn of the port's thread each. The
    // queue is read before the buffer: the port's thread notes its buffer before it takes
    // bytes off the queue.
    serialdetail::Shared& s = *shared_;
    const std::lock_guard lock(s.handleMutex);
    if (s.queued.load() != 0 || s.portBuffer.load() != 0) return 0;
    return serialos::writeToDriver(s.handle, bytes);
}

void ThreadedSerial::purgeLocalInput() {
    {
        // The port's thread reads every byte as it arrives, so the driver mostly holds
        // none: then there is nothing to drop and no need to wait for that thread (a
        // transfer purges after every line).
        serialdetail::Shared& s = *shared_;
        const std::lock_guard lock(s.handleMutex);
        if (serialos::driverInQueue(s.handle) == 0) return;
    }
    onPort(Wait::Yes, &serialdetail::PortWorker::purgeInput);
}

}  // namespace platform
