// The port's thread, its shared state and the hand-over to the owner's thread, for every
// backend that serves its port on a thread of its own (see ThreadedSerial.h).
//
//   port's thread: bytes -> gather -> burst -> (silence or BurstMaxBytes) -> hand -> mailbox
//                  lose(cause) -> cause kept, nothing more sent -> (queued) takeLast,
//                  handBurst, endLine -> the notice, last, into the mailbox
//   owner's thread: one posted turn takes the oldest mail -> delivery or line-lost sink
//
// The notice of a loss is queued behind the port's own events rather than handed over at
// once, so that what the port read before the loss is delivered first.

#include "serial/ThreadedSerial.h"

#include "serial/SerialOs.h"

#include <QDeadlineTimer>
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

namespace {

// One turn of the owner's thread: hands over the oldest mail, after asking for the next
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

ThreadedSerial::ThreadedSerial(DevicePathFn devicePath)
    : devicePath_(std::move(devicePath)),
      receiver_(std::make_unique<QObject>()),
      sink_(std::make_shared<DeliverySink>()),
      lostSink_(std::make_shared<LineLostSink>()),
      shared_(std::make_shared<serialdetail::Shared>()) {}

ThreadedSerial::~ThreadedSerial() { close(); }

void ThreadedSerial::setDeliverySink(DeliverySink sink) { *sink_ = std::move(sink); }

void ThreadedSerial::setLineLostSink(LineLostSink sink) { *lostSink_ = std::move(sink); }

bool ThreadedSerial::lineLost() const { return thread_ && shared_->lineLost.load(); }

QString ThreadedSerial::lineLostReason() const {
    if (!lineLost()) return {};
    std::lock_guard lock(shared_->handleMutex);
    return shared_->lostReason;
}

qint64 ThreadedSerial::waitingBytes() const { return shared_->mailbox.waitingBytes(); }

qint64 ThreadedSerial::droppedBytes() const { return shared_->mailbox.droppedBytes() - droppedBeforeOpen_; }

QString ThreadedSerial::startPort(const QString& name, PortWorker* worker, const std::function<QString()>& openPort) {
    auto post = [receiver = receiver_.get(), sink = sink_, lostSink = lostSink_,
                 shared = shared_](serialdetail::Mail mail) {
        if (shared->mailbox.post(std::move(mail)).wake) handOverNext(receiver, sink, lostSink, shared);
    };
    droppedBeforeOpen_ = shared_->mailbox.droppedBytes();
    shared_->lineLost = false;
    worker->attach(shared_, std::move(post), ++shared_->generation);
    thread_ = std::make_unique<QThread>();
    thread_->setObjectName(name);
    worker_ = worker;
    worker_->moveToThread(thread_.get());
    thread_->start();

    QString failure;
    QMetaObject::invokeMethod(worker_, [&] { failure = openPort(); }, Qt::BlockingQueuedConnection);
    if (!failure.isEmpty())
        stopThread();
    else
        openError_.clear();
    return failure;
}

void ThreadedSerial::close() { stopThread(); }

void ThreadedSerial::stopThread() {
    if (!thread_) return;
    PortWorker* worker = worker_;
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

qsizetype ThreadedSerial::writeAtOnce(const QByteArray& /*bytes*/) { return 0; }

void ThreadedSerial::write(const QByteArray& bytes) {
    if (!thread_ || shared_->lineLost || bytes.isEmpty()) return;
    const qsizetype direct = writeAtOnce(bytes);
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
