// The port's thread, its shared state and the hand-over to the owner's thread, for a local
// device and a network port alike (see ThreadedSerial.h).
//
//   open(COMn)    : the slot's device, looked up once -> the local or the network worker
//   port's thread: bytes -> gather -> burst -> (silence or BurstMaxBytes) -> hand -> mailbox
//                  lose(cause) -> cause kept, nothing more sent -> (queued) takeLast,
//                  handBurst, endLine -> the notice, last, into the mailbox
//   owner's thread: one posted turn takes the oldest mail -> delivery or line-lost sink
//                  (the hold gate must wait: the turn waits at the gate, the mail in the
//                  mailbox)
//
// The notice of a loss is queued behind the port's own events rather than handed over at
// once, so that what the port read before the loss is delivered first.

#include "serial/ThreadedSerial.h"

#include "platform/HoldGate.h"
#include "serial/SerialOs.h"

#include <QDeadlineTimer>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <optional>

namespace platform {

namespace serialdetail {

using Mail = SerialMailbox::Mail;

PortWorker::PortWorker() = default;

PortWorker::~PortWorker() = default;

void PortWorker::attach(std::shared_ptr<Shared> shared, Post post, int generation) {
    shared_ = std::move(shared);
    post_ = std::move(post);
    generation_ = generation;
}

void PortWorker::write(const QByteArray& bytes) {
    send(bytes);
    // Count the bytes in the port object's buffer before taking them off our queue, so
    // that outQueueCount() never sees them in neither place.
    notePortBuffer();
    shared_->queued -= bytes.size();
}

void PortWorker::shutdown() {
    if (silence_) silence_->stop();
    burst_.clear();
    closeDevice();
    delete silence_;
    silence_ = nullptr;
}

void PortWorker::startSilenceTimer() {
    silence_ = new QTimer(this);
    silence_->setSingleShot(true);
    silence_->setTimerType(Qt::PreciseTimer);
    silence_->setInterval(BurstSilenceMs);
    connect(silence_, &QTimer::timeout, this, [this] { handBurst(); });
    if (!burst_.isEmpty()) silence_->start();  // what came while opening
}

void PortWorker::gather(const QByteArray& bytes, const QByteArray& notice) {
    burst_ += bytes;
    if (!notice.isEmpty()) {
        handBurst();
        hand(notice);
    }
    while (burst_.size() >= BurstMaxBytes) {
        hand(burst_.left(BurstMaxBytes));
        burst_.remove(0, BurstMaxBytes);
    }
    if (!silence_) return;  // still opening: the timer starts with the port
    if (burst_.isEmpty())
        silence_->stop();
    else
        silence_->start();  // every new byte restarts the 250 ms
}

void PortWorker::handBurst() {
    for (qsizetype from = 0; from < burst_.size(); from += BurstMaxBytes) hand(burst_.mid(from, BurstMaxBytes));
    burst_.clear();
}

void PortWorker::hand(QByteArray bytes) { post_(Mail{std::move(bytes), false, {}, generation_}); }

void PortWorker::lose(const QString& cause) {
    if (failed_) return;
    failed_ = true;
    {
        std::lock_guard lock(shared_->handleMutex);
        shared_->lostReason = cause;
    }
    shared_->lineLost = true;  // nothing more is sent from now on
    QMetaObject::invokeMethod(this, [this, cause] { dropLine(cause); }, Qt::QueuedConnection);
}

void PortWorker::dropLine(const QString& cause) {
    if (!takeLast()) return;
    if (silence_) silence_->stop();
    handBurst();  // what came before the loss is still handed over, before the notice
    endLine();
    post_(Mail{{}, true, cause, generation_});
}

void PortWorker::publishHandle(qintptr handle) {
    std::lock_guard lock(shared_->handleMutex);
    shared_->handle = handle;
}

void PortWorker::notePortBuffer() { shared_->portBuffer = unsentBytes(); }

}  // namespace serialdetail

using serialdetail::PortWorker;

namespace serialdetail {

// The owner's side of the hand-over: everything a turn of the owner's thread needs.
struct Turns {
    std::unique_ptr<QObject> receiver = std::make_unique<QObject>();  // the owner's thread's
    std::shared_ptr<Shared> shared;
    SerialBackend::DeliverySink sink;
    SerialBackend::LineLostSink lostSink;
    ThreadedSerial::TellFn tell;
    std::shared_ptr<HoldGate> gate;
    QString device;                 // of the open under way, for what is told
    qint64 droppedBeforeOpen = 0;   // the mailbox's count when the last open began
    bool overflowTold = false;      // the bound's first drop of this open is told
};

}  // namespace serialdetail

namespace {

using serialdetail::Turns;

void takeTurn(const std::shared_ptr<Turns>& turns, bool fromGate);

// Asks for one turn of the owner's thread (from either thread). None runs once the backend
// is gone: the receiver goes with it, and the turn holds the owner's side only weakly.
void askTurn(const std::shared_ptr<Turns>& turns) {
    QMetaObject::invokeMethod(
        turns->receiver.get(),
        [weak = std::weak_ptr<Turns>(turns)] {
            if (const std::shared_ptr<Turns> alive = weak.lock()) takeTurn(alive, false);
        },
        Qt::QueuedConnection);
}

// One turn of the owner's thread: hands over the oldest mail, after asking for the next
// turn when more waits (so a handler that runs a nested event loop still gets them in order).
// While the hold gate must wait, the turn waits there instead, behind what fell due before
// it; the mail stays in the mailbox, where its bound keeps the newest. Only this one turn
// waits: the mailbox asks for no other until one has taken mail.
void takeTurn(const std::shared_ptr<Turns>& turns, bool fromGate) {
    if (!fromGate && turns->gate && turns->gate->mustWait()) {
        turns->gate->defer([weak = std::weak_ptr<Turns>(turns)] {
            if (const std::shared_ptr<Turns> alive = weak.lock()) takeTurn(alive, true);
        });
        return;
    }
    serialdetail::Shared& shared = *turns->shared;
    bool more = false;
    std::optional<serialdetail::Mail> mail = shared.mailbox.take(more);
    if (more) askTurn(turns);
    if (!mail) return;
    if (mail->lost) {
        // Not once the port is closed, nor for an earlier open.
        if (!shared.lineLost || shared.generation != mail->generation) return;
        if (turns->tell) turns->tell(QStringLiteral("%1: %2; the port is no longer read").arg(turns->device, mail->reason));
        const SerialBackend::LineLostSink handler = turns->lostSink;  // the handler may replace the sink
        if (handler) handler(mail->reason);
        return;
    }
    if (turns->tell && !turns->overflowTold && shared.mailbox.droppedBytes() > turns->droppedBeforeOpen) {
        turns->overflowTold = true;
        turns->tell(QStringLiteral("%1: more than %2 bytes received and not yet handled; the oldest are dropped")
                        .arg(turns->device)
                        .arg(MaxWaitingBytes));
    }
    const SerialBackend::DeliverySink handler = turns->sink;  // the handler may replace the sink
    if (handler) handler(mail->bytes);
}

}  // namespace

ThreadedSerial::ThreadedSerial(DevicePathFn devicePath)
    : devicePath_(std::move(devicePath)),
      turns_(std::make_shared<Turns>()),
      shared_(std::make_shared<serialdetail::Shared>()) {
    turns_->shared = shared_;
}

ThreadedSerial::~ThreadedSerial() { close(); }

void ThreadedSerial::setTeller(TellFn tell) { turns_->tell = std::move(tell); }

void ThreadedSerial::setGate(std::shared_ptr<HoldGate> gate) { turns_->gate = std::move(gate); }

void ThreadedSerial::setDeliverySink(DeliverySink sink) { turns_->sink = std::move(sink); }

void ThreadedSerial::setLineLostSink(LineLostSink sink) { turns_->lostSink = std::move(sink); }

bool ThreadedSerial::lineLost() const { return thread_ && shared_->lineLost.load(); }

QString ThreadedSerial::lineLostReason() const {
    if (!lineLost()) return {};
    std::lock_guard lock(shared_->handleMutex);
    return shared_->lostReason;
}

qint64 ThreadedSerial::waitingBytes() const { return shared_->mailbox.waitingBytes(); }

qint64 ThreadedSerial::droppedBytes() const { return shared_->mailbox.droppedBytes() - turns_->droppedBeforeOpen; }

bool ThreadedSerial::open(int comNumber) {
    if (isOpen()) return false;
    if (comNumber == FirstComNumber) told_.fill(false);  // a new scan tells again
    const QString port = QStringLiteral("COM%1").arg(comNumber);
    const QString device = devicePath_ ? devicePath_(comNumber) : devicePathForCom(comNumber);
    device_ = device;
    turns_->device = device;
    turns_->overflowTold = false;
    turns_->droppedBeforeOpen = shared_->mailbox.droppedBytes();

    SerialError failure;
    if (isNetAddress(device)) {
        kind_ = Kind::Net;
        QString error;
        const std::optional<NetAddress> address = parseNetAddress(device, &error);
        failure = address ? openNet(port, device, *address)
                          : SerialError{QSerialPort::UnknownError, QStringLiteral("%1: %2").arg(port, error), error};
    } else if (device.isEmpty()) {
        kind_ = Kind::Local;
        const QString reason =
            comNumber >= FirstComNumber && comNumber <= LastComNumber
                ? QStringLiteral("no device on this system; set %1 to the device's path").arg(portVariableName(comNumber))
                : QStringLiteral("no such port (COM%1 to COM%2)").arg(FirstComNumber).arg(LastComNumber);
        failure = {QSerialPort::DeviceNotFoundError, QStringLiteral("%1: %2").arg(port, reason), reason};
    } else {
        kind_ = Kind::Local;
        failure = openLocal(port, device);
    }
    openError_ = failure;
    if (failure.text.isEmpty()) {
        told_.fill(false);
        return true;
    }
    bool& told = told_[std::size_t(std::clamp(comNumber, 0, int(told_.size()) - 1))];
    if (turns_->tell && !told) {
        told = true;
        turns_->tell(failure.text);
    }
    return false;
}

SerialError ThreadedSerial::startPort(const QString& name, PortWorker* worker, std::function<SerialError()> openPort,
                                      int waitMs) {
    auto post = [weak = std::weak_ptr<Turns>(turns_), shared = shared_](serialdetail::Mail mail) {
        if (!shared->mailbox.post(std::move(mail)).wake) return;
        if (const std::shared_ptr<Turns> turns = weak.lock()) askTurn(turns);
    };
    shared_->lineLost = false;
    worker->attach(shared_, std::move(post), ++shared_->generation);
    thread_ = std::make_unique<QThread>();
    thread_->setObjectName(name);
    worker_ = worker;
    worker_->moveToThread(thread_.get());
    thread_->start();

    // The answer outlives this call: an open that is given up on still returns some day.
    struct Answer {
        QSemaphore given;
        SerialError error;
    };
    auto answer = std::make_shared<Answer>();
    QMetaObject::invokeMethod(
        worker_,
        [answer, openPort = std::move(openPort)] {
            answer->error = openPort();
            answer->given.release();
        },
        Qt::QueuedConnection);
    if (waitMs <= 0) {
        answer->given.acquire();
    } else if (!answer->given.tryAcquire(1, waitMs)) {
        leaveThread();
        return {QSerialPort::TimeoutError, {},
                QStringLiteral("did not answer its open within %1 s").arg(QString::number(waitMs / 1000.0))};
    }
    const SerialError failure = answer->error;
    if (!failure.reason.isEmpty()) stopThread();
    return failure;
}

namespace {
// After whatever the port's thread has queued: the port ends, then the thread.
void queueShutdown(PortWorker* worker) {
    QMetaObject::invokeMethod(
        worker,
        [worker] {
            worker->shutdown();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
}
}  // namespace

void ThreadedSerial::leaveThread() {
    PortWorker* worker = worker_;
    QThread* thread = thread_.release();
    worker_ = nullptr;
    // Behind the open in the thread's queue: what it opened is closed, and the thread ends.
    queueShutdown(worker);
    // Freed on this thread once it has ended (while this thread still runs its events).
    QObject::connect(thread, &QThread::finished, thread, [worker, thread] {
        delete worker;
        thread->deleteLater();
    });
    // The left worker keeps the state it was given; ours starts afresh, so a handle it may
    // still publish never reaches a later open.
    shared_ = std::make_shared<serialdetail::Shared>();
    turns_->shared = shared_;
}

void ThreadedSerial::close() { stopThread(); }

void ThreadedSerial::stopThread() {
    if (!thread_) return;
    queueShutdown(worker_);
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

void ThreadedSerial::write(const QByteArray& bytes) {
    if (!thread_ || shared_->lineLost || bytes.isEmpty()) return;
    const qsizetype direct = kind_ == Kind::Local ? writeToDriver(bytes) : 0;
    if (direct == bytes.size()) return;
    const QByteArray rest = direct > 0 ? bytes.mid(direct) : bytes;
    shared_->queued += rest.size();
    PortWorker* worker = worker_;
    QMetaObject::invokeMethod(worker, [worker, rest] { worker->write(rest); }, Qt::QueuedConnection);
}

void ThreadedSerial::onPort(Wait wait, void (PortWorker::*call)()) {
    if (!thread_) return;
    PortWorker* worker = worker_;
    QMetaObject::invokeMethod(worker, [worker, call] { (worker->*call)(); },
                              wait == Wait::Yes ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

void ThreadedSerial::purgeInput() {
    if (!isOpen()) return;
    if (kind_ == Kind::Local) {
        purgeLocalInput();
        return;
    }
    // Queued, not waited for: the socket's thread reads every byte as it comes, so what it
    // has read by the time it takes this up is the read under way, as with a local port,
    // and the caller need not wait a turn of that thread.
    onPort(Wait::No, &PortWorker::purgeInput);
}

void ThreadedSerial::purgeOutput() { onPort(Wait::Yes, &PortWorker::purgeOutput); }
qint64 ThreadedSerial::untakenBytes() {
    // Our queue before the port object's buffer, as outQueueCount reads them: a byte moving
    // from one to the other meanwhile is counted twice rather than not at all.
    const qint64 queued = shared_->queued.load();
    return queued + shared_->portBuffer.load();
}

int ThreadedSerial::outQueueCount() {
    // Read in the order the bytes move (our queue, the port object's buffer, the system's),
    // so that a byte moving on meanwhile is counted twice rather than not at all.
    qint64 count = shared_->queued.load();
    count += shared_->portBuffer.load();
    {
        std::lock_guard lock(shared_->handleMutex);
        count += serialos::driverOutQueue(shared_->handle);
    }
    return int(std::min<qint64>(count, INT_MAX));
}

}  // namespace platform
