// The serial component on a QSerialPort served by a thread of its own.
//
//   window's thread                          port thread (Worker)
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
// Deliveries wait for the window's thread in a SerialMailbox of at most MaxWaitingBytes,
// with one posted event at a time that hands over the oldest and asks for the next turn;
// the line-lost notice goes through the same mailbox, so it comes after the last delivery.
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

#include "platform/QtSerial.h"

#include "platform/CommPort.h"
#include "platform/NetSerial.h"
#include "platform/PortMap.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSerialPort>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace platform {

namespace {

// Why a device did not open, with a hint where the system's answer alone does not help.
QString openFailureText(const QString& device, QSerialPort::SerialPortError error, const QString& reason) {
    return reason + serialos::openFailureHint(device, error);
}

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
    std::thread([answer, device, open = std::move(open)] {
        OpenCheck check = open(device);
        const std::lock_guard lock(answer->mutex);
        answer->check = std::move(check);
        answer->given.notify_all();
    }).detach();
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

namespace serialdetail {

using Mail = SerialMailbox::Mail;

// What the window's thread reads of the port thread's work without waiting for it.
struct Shared {
    std::atomic<qint64> queued{0};      // handed to write(), not yet given to QSerialPort
    std::atomic<qint64> portBuffer{0};  // QSerialPort::bytesToWrite(), as last seen
    std::mutex handleMutex;             // held while the handle is asked or closed
    qintptr handle = -1;                // the open port's descriptor, -1 when none
    std::atomic<bool> lineLost{false};  // the line is gone until the port is closed
    QString lostReason;                 // why, under handleMutex
    std::atomic<int> generation{0};     // counts the opens
    SerialMailbox mailbox;
};

struct OpenResult {
    bool ok = false;
    QSerialPort::SerialPortError error = QSerialPort::NoError;
    QString reason;
};

// A passing error that comes again and again without a byte between waits this long
// before reading is taken up again, so that a device that keeps failing cannot spin.
constexpr int PassingErrorRetryMs = 10;
constexpr int PassingErrorsAtOnce = 3;

// Everything here runs on the port's thread.
class Worker : public QObject {
public:
    using Post = std::function<void(Mail)>;

    Worker(std::shared_ptr<Shared> shared, Post post, int generation)
        : shared_(std::move(shared)), post_(std::move(post)), generation_(generation) {}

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
        connect(port_, &QSerialPort::readyRead, this, [this] { gather(port_->readAll()); });
        connect(port_, &QSerialPort::bytesWritten, this, [this] { notePortBuffer(); });
        connect(port_, &QSerialPort::errorOccurred, this,
                [this](QSerialPort::SerialPortError error) { onError(error); });
        {
            std::lock_guard lock(shared_->handleMutex);
            shared_->handle = serialos::handleOf(port_->handle());
        }
        serialos::readLineErrorCounts(serialos::handleOf(port_->handle()), errorCounts_);
        return {true, QSerialPort::NoError, {}};
    }

    void write(const QByteArray& bytes) {
        if (lineUp()) port_->write(bytes);
        // Count the bytes in QSerialPort's buffer before taking them off our queue, so that
        // outQueueCount() never sees them in neither place.
        notePortBuffer();
        shared_->queued -= bytes.size();
    }

    // Only what the driver holds goes: bytes QSerialPort has already taken from it belong
    // to the read under way, as does the burst, which is handed over when its silence ends.
    void purgeInput() {
        if (!lineUp()) return;
        if (port_->bytesAvailable() > 0) gather(port_->readAll());
        port_->clear(QSerialPort::Input);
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

    void gather(const QByteArray& bytes) {
        if (bytes.isEmpty() || !lineUp()) return;
        passingErrors_ = 0;
        burst_ += bytes;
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
        if (!serialos::readLineErrorCounts(serialos::handleOf(port_->handle()), now)) return 0;
        const quint32 word = lineErrorWord(errorCounts_, now);
        errorCounts_ = now;
        return word;
    }

    void handBurst() {
        for (qsizetype from = 0; from < burst_.size(); from += BurstMaxBytes) hand(burst_.mid(from, BurstMaxBytes));
        burst_.clear();
    }

    void hand(QByteArray bytes) { post_(Mail{std::move(bytes), false, {}, generation_}); }

    void onError(QSerialPort::SerialPortError error) {
        if (error == QSerialPort::NoError || failed_ || !lineUp()) return;
        const QString gone = serialos::lineGoneReason(serialos::handleOf(port_->handle()), device_, error);
        if (gone.isEmpty()) {
            // The line is up: the error passes. QSerialPort stops reading after some of
            // them; reading is taken up again from the event loop, not from inside its signal.
            const int delay = ++passingErrors_ > PassingErrorsAtOnce ? PassingErrorRetryMs : 0;
            QTimer::singleShot(delay, this, [this] { readOn(); });
            return;
        }
        failed_ = true;
        {
            std::lock_guard lock(shared_->handleMutex);
            shared_->lostReason = gone;
        }
        shared_->lineLost = true;  // nothing more is sent from now on
        QMetaObject::invokeMethod(this, [this, gone] { dropLine(gone); }, Qt::QueuedConnection);
    }

    void readOn() {
        if (failed_ || !lineUp()) return;
        port_->clearError();
        // A read of QSerialPort starts its reading again; what it has is the burst's.
        gather(port_->readAll());
    }

    void dropLine(const QString& reason) {
        if (!lineUp()) return;
        silence_->stop();
        handBurst();  // what came before the hang-up is still handed over, before the notice
        closePort();
        post_(Mail{{}, true, reason, generation_});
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
    Post post_;
    int generation_;
    QString device_;
    QSerialPort* port_ = nullptr;
    QTimer* silence_ = nullptr;
    QByteArray burst_;
    LineErrorCounts errorCounts_;
    bool failed_ = false;
    int passingErrors_ = 0;      // passing errors since the last byte
};

}  // namespace serialdetail

using serialdetail::Worker;

namespace {

// One turn of the window's thread: hands over the oldest mail, after asking for the next
// turn when more waits (so a handler that runs a nested event loop still gets them in order).
void handOverNext(QObject* receiver, const std::shared_ptr<SerialBackend::DeliverySink>& sink,
                  const std::shared_ptr<SerialBackend::LineLostSink>& lostSink,
                  const std::shared_ptr<serialdetail::Shared>& shared) {
    QMetaObject::invokeMethod(
        receiver,
        [receiver, sink, lostSink, shared] {
            bool more = false;
            std::optional<serialdetail::Mail> mail = shared->mailbox.take(more);
            if (more) handOverNext(receiver, sink, lostSink, shared);
            if (!mail) return;
            if (mail->lost) {
                const SerialBackend::LineLostSink handler = *lostSink;
                // Not once the port is closed, nor for an earlier open.
                if (handler && shared->lineLost && shared->generation == mail->generation) handler(mail->reason);
            } else {
                const SerialBackend::DeliverySink handler = *sink;  // the handler may replace the sink
                if (handler) handler(mail->bytes);
            }
        },
        Qt::QueuedConnection);
}

}  // namespace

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

QString QtSerial::lineLostReason() const {
    if (!lineLost()) return {};
    std::lock_guard lock(shared_->handleMutex);
    return shared_->lostReason;
}

qint64 QtSerial::waitingBytes() const { return shared_->mailbox.waitingBytes(); }

qint64 QtSerial::droppedBytes() const { return shared_->mailbox.droppedBytes() - droppedBeforeOpen_; }

bool QtSerial::open(int comNumber) {
    if (thread_) return false;
    const QString port = QStringLiteral("COM%1").arg(comNumber);
    const QString device = devicePath_ ? devicePath_(comNumber) : devicePathForCom(comNumber);
    device_ = device;
    if (device.isEmpty()) {
        openError_ = QStringLiteral("%1: %2").arg(
            port, comNumber >= FirstComNumber && comNumber <= LastComNumber
                      ? QStringLiteral("no device on this system; set %1 to the device's path").arg(portVariableName(comNumber))
                      : QStringLiteral("no such port (COM%1 to COM%2)").arg(FirstComNumber).arg(LastComNumber));
        return false;
    }

    auto post = [receiver = receiver_.get(), sink = sink_, lostSink = lostSink_,
                 shared = shared_](serialdetail::Mail mail) {
        if (shared->mailbox.post(std::move(mail)).wake) handOverNext(receiver, sink, lostSink, shared);
    };
    droppedBeforeOpen_ = shared_->mailbox.droppedBytes();
    shared_->lineLost = false;
    const int generation = ++shared_->generation;
    thread_ = std::make_unique<QThread>();
    thread_->setObjectName(QStringLiteral("COM%1").arg(comNumber));
    worker_ = new Worker(shared_, std::move(post), generation);
    worker_->moveToThread(thread_.get());
    thread_->start();

    serialdetail::OpenResult result;
    QMetaObject::invokeMethod(worker_, [&] { result = worker_->open(device); }, Qt::BlockingQueuedConnection);
    if (!result.ok) {
        stopThread();
        const QString reason = openFailureText(device, result.error, result.reason);
        openError_ = device == port ? QStringLiteral("%1: %2").arg(port, reason)
                                    : QStringLiteral("%1 (%2) cannot be opened: %3").arg(port, device, reason);
        return false;
    }
    openError_.clear();
    return true;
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
    qsizetype direct = 0;
    {
        // When nothing waits before these bytes (neither our queue nor QSerialPort's
        // buffer holds any), the driver takes them from this thread: the order holds, and
        // a transfer's thousands of short writes cost no turn of the port's thread each.
        // The queue is read before the buffer: the port's thread notes its buffer before
        // it takes bytes off the queue.
        const std::lock_guard lock(shared_->handleMutex);
        if (shared_->queued.load() == 0 && shared_->portBuffer.load() == 0)
            direct = serialos::writeToDriver(shared_->handle, bytes);
    }
    if (direct == bytes.size()) return;
    const QByteArray rest = direct > 0 ? bytes.mid(direct) : bytes;
    shared_->queued += rest.size();
    Worker* worker = worker_;
    QMetaObject::invokeMethod(worker, [worker, rest] { worker->write(rest); }, Qt::QueuedConnection);
}

void QtSerial::purgeInput() {
    if (!thread_) return;
    {
        // The port's thread reads every byte as it arrives, so the driver mostly holds
        // none: then there is nothing to drop and no need to wait for that thread (a
        // transfer purges after every line).
        const std::lock_guard lock(shared_->handleMutex);
        if (serialos::driverInQueue(shared_->handle) == 0) return;
    }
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
        count += serialos::driverOutQueue(shared_->handle);
    }
    return int(std::min<qint64>(count, INT_MAX));
}

}  // namespace platform
