// The serial component on a network port, served by a thread of its own (see NetSerial.h).
//
//   owner's thread                          socket's thread (NetWorker)
//   open()        -- blocking call -->      connect; RFC 2217: greeting, DO COM-PORT, settings
//   write()       -- queued, in order -->   Telnet-escape, QTcpSocket::write
//   purgeInput()  -- queued, in order -->   drop what the socket has not read; PURGE-DATA 1
//   purgeOutput() -- blocking call -->      PURGE-DATA 2
//                                           readyRead: decode, add to the burst, restart the
//                                           250 ms silence timer; 22048 bytes: hand over
//   sink(bytes)   <-- mailbox, in order --  silence timer fires: hand the burst over
//   lost sink     <-- mailbox, last --      closed or reset: hand the burst over, read and
//                                           send no more
//   close()       -- queued shutdown -->    end the connection (waits <= 1 s for the
//                                           server's end of it); the thread ends
//
// The socket's errors after the open are all final: a TCP connection does not come back.

#include "platform/NetSerial.h"

#include "platform/QtSerial.h"
#include "platform/Rfc2217.h"
#include "platform/SerialOs.h"

#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <mutex>
#include <optional>

namespace platform {

namespace {

constexpr quint8 PurgeTransmitBuffer = 2;
// How long a close waits for the server to end its side of the connection.
constexpr int CloseLingerMs = 1000;

// The connect's failure in words a technician reads.
QString connectFailureText(const QTcpSocket& socket, int timeoutMs) {
    switch (socket.error()) {
    case QAbstractSocket::ConnectionRefusedError: return QStringLiteral("connection refused (is the server running on that port?)");
    case QAbstractSocket::HostNotFoundError: return QStringLiteral("host not found");
    case QAbstractSocket::SocketTimeoutError: return QStringLiteral("no connection within %1 ms").arg(timeoutMs);
    case QAbstractSocket::NetworkError: return QStringLiteral("network unreachable (%1)").arg(socket.errorString());
    default: return socket.errorString();
    }
}

}  // namespace

QString netConnectFailure(const QString& address) {
    QString error;
    const std::optional<NetAddress> parsed = parseNetAddress(address, &error);
    if (!parsed) return error;
    QTcpSocket socket;
    socket.connectToHost(parsed->host, parsed->port);
    if (!socket.waitForConnected(ConnectTimeoutMs)) return connectFailureText(socket, ConnectTimeoutMs);
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState) socket.waitForDisconnected(ConnectTimeoutMs);
    return {};
}

namespace netdetail {

using Mail = SerialMailbox::Mail;

struct Shared {
    std::atomic<qint64> queued{0};        // handed to write(), not yet given to the socket
    std::atomic<qint64> socketBuffer{0};  // QTcpSocket::bytesToWrite(), as last seen
    std::mutex handleMutex;
    qintptr handle = -1;                  // the socket's descriptor, -1 when none
    std::atomic<bool> lineLost{false};
    QString lostReason;  // why, under handleMutex
    std::atomic<int> generation{0};
    SerialMailbox mailbox;
};

struct OpenResult {
    bool ok = false;
    QString reason;
};

// Everything here runs on the socket's thread.
class NetWorker : public QObject {
public:
    using Post = std::function<void(Mail)>;

    NetWorker(std::shared_ptr<Shared> shared, Post post, int generation)
        : shared_(std::move(shared)), post_(std::move(post)), generation_(generation) {}

    OpenResult open(const NetAddress& address) {
        telnet_ = address.protocol == NetAddress::Protocol::Rfc2217;
        socket_ = new QTcpSocket(this);
        socket_->connectToHost(address.host, address.port);
        if (!socket_->waitForConnected(ConnectTimeoutMs)) return failed(connectFailureText(*socket_, ConnectTimeoutMs));
        // Each write goes at once, as on a serial line: no Nagle delay for a short command.
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        socket_->setSocketOption(QAbstractSocket::KeepAliveOption, 1);

        silence_ = new QTimer(this);
        silence_->setSingleShot(true);
        silence_->setTimerType(Qt::PreciseTimer);
        silence_->setInterval(BurstSilenceMs);
        connect(silence_, &QTimer::timeout, this, [this] { handBurst(); });

        if (telnet_) {
            socket_->write(telnet::greeting());
            const QDeadlineTimer answer(OptionAnswerMs);
            while (decoder_.comPort() == telnet::TelnetDecoder::ComPort::Pending && !answer.hasExpired()) {
                if (socket_->bytesAvailable() == 0 && !socket_->waitForReadyRead(int(answer.remainingTime()))) {
                    if (socket_->state() != QAbstractSocket::ConnectedState) break;
                    continue;
                }
                take(socket_->readAll());
            }
            if (decoder_.comPort() != telnet::TelnetDecoder::ComPort::Agreed) {
                if (socket_->state() != QAbstractSocket::ConnectedState) {
                    const QByteArray said = burst_.trimmed().left(80);
                    return failed(said.isEmpty() ? QStringLiteral("the server closed the connection")
                                                 : QStringLiteral("the server closed the connection: \"%1\"")
                                                       .arg(QString::fromLatin1(said)));
                }
                return failed(decoder_.comPort() == telnet::TelnetDecoder::ComPort::Refused
                                  ? QStringLiteral("the server refuses the COM port option (RFC 2217); for a raw TCP port use socket://")
                                  : QStringLiteral("no answer to the COM port option (RFC 2217) within %1 ms; for a raw TCP port use socket://")
                                        .arg(OptionAnswerMs));
            }
            // The server's answers to the settings are not awaited: some leave them
            // unanswered (ser2net on a pseudo-terminal, for one), and the line works anyway.
            socket_->write(telnet::lineSetup(LineBaudRate));
        }
        connect(socket_, &QTcpSocket::readyRead, this, [this] { readIn(); });
        connect(socket_, &QTcpSocket::bytesWritten, this, [this] { noteSocketBuffer(); });
        connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) { onError(error); });
        connect(socket_, &QTcpSocket::disconnected, this, [this] { lose(QStringLiteral("the server closed the connection")); });
        {
            std::lock_guard lock(shared_->handleMutex);
            shared_->handle = socket_->socketDescriptor();
        }
        if (!burst_.isEmpty()) silence_->start();
        return {true, {}};
    }

    void write(const QByteArray& bytes) {
        if (lineUp()) socket_->write(encode(bytes));
        noteSocketBuffer();
        shared_->queued -= bytes.size();
    }

    // What the socket holds unread is dropped; what it has read belongs to the read under way.
    void purgeInput() {
        if (!lineUp()) return;
        if (telnet_) socket_->write(telnet::purgeReceive());
        if (socket_->bytesAvailable() > 0) take(socket_->readAll());
        // Bytes the system holds for the socket: read now and dropped (Telnet commands among
        // them are still answered).
        dropping_ = true;
        if (socket_->waitForReadyRead(0)) take(socket_->readAll());
        dropping_ = false;
    }

    void purgeOutput() {
        if (lineUp() && telnet_)
            socket_->write(telnet::comPortCommand(telnet::ComPortCommand::PurgeData, QByteArray(1, char(PurgeTransmitBuffer))));
    }

    void shutdown() {
        if (silence_) silence_->stop();
        burst_.clear();
        // A server that takes one client at a time (ser2net) frees the port when it has seen
        // this connection end: the next open, right after, must not find it still busy.
        if (lineUp()) {
            socket_->disconnect(this);
            socket_->disconnectFromHost();
            if (socket_->state() != QAbstractSocket::UnconnectedState) socket_->waitForDisconnected(CloseLingerMs);
        }
        closeSocket();
        delete socket_;
        socket_ = nullptr;
        delete silence_;
        silence_ = nullptr;
    }

private:
    OpenResult failed(const QString& reason) {
        closeSocket();
        return {false, reason};
    }

    bool lineUp() const { return socket_ && !failed_ && socket_->state() == QAbstractSocket::ConnectedState; }

    void noteSocketBuffer() { shared_->socketBuffer = lineUp() ? socket_->bytesToWrite() : 0; }

    QByteArray encode(const QByteArray& bytes) const {
        if (!telnet_) return bytes;
        return telnet::escape(decoder_.clientBinary() ? bytes : telnet::toNetworkVirtualTerminal(bytes));
    }

    void readIn() {
        if (!lineUp()) return;
        take(socket_->readAll());
    }

    // Received bytes: decoded (Telnet), answered, and added to the burst.
    void take(const QByteArray& bytes) {
        if (bytes.isEmpty()) return;
        QByteArray data = bytes;
        if (telnet_) {
            telnet::TelnetDecoder::Output out = decoder_.feed(bytes);
            if (!out.replies.isEmpty()) socket_->write(out.replies);
            data = std::move(out.data);
        }
        if (dropping_ || data.isEmpty()) return;
        burst_ += data;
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

    void handBurst() {
        for (qsizetype from = 0; from < burst_.size(); from += BurstMaxBytes) hand(burst_.mid(from, BurstMaxBytes));
        burst_.clear();
    }

    void hand(QByteArray bytes) { post_(Mail{std::move(bytes), false, {}, generation_}); }

    void onError(QAbstractSocket::SocketError error) {
        // A reset reads as an end of stream to Qt; the system's word tells them apart.
        const bool reset = errno == ECONNRESET;
        if (error == QAbstractSocket::SocketTimeoutError) return;  // a wait of ours ran out
        if (error == QAbstractSocket::RemoteHostClosedError)
            lose(reset ? QStringLiteral("the connection was reset") : QStringLiteral("the server closed the connection"));
        else
            lose(socket_->errorString());
    }

    void lose(const QString& reason) {
        if (failed_ || !socket_) return;
        failed_ = true;
        {
            std::lock_guard lock(shared_->handleMutex);
            shared_->lostReason = reason;
        }
        shared_->lineLost = true;  // nothing more is sent from now on
        QMetaObject::invokeMethod(this, [this, reason] { dropLine(reason); }, Qt::QueuedConnection);
    }

    void dropLine(const QString& reason) {
        if (silence_) silence_->stop();
        if (socket_ && socket_->bytesAvailable() > 0) take(socket_->readAll());
        handBurst();  // what came before the end is still handed over, before the notice
        closeSocket();
        post_(Mail{{}, true, reason, generation_});
    }

    void closeSocket() {
        {
            std::lock_guard lock(shared_->handleMutex);
            shared_->handle = -1;
        }
        if (socket_) {
            socket_->disconnect(this);
            socket_->abort();  // unsent output is dropped
        }
        shared_->socketBuffer = 0;
    }

    std::shared_ptr<Shared> shared_;
    Post post_;
    int generation_;
    bool telnet_ = false;
    telnet::TelnetDecoder decoder_;
    QTcpSocket* socket_ = nullptr;
    QTimer* silence_ = nullptr;
    QByteArray burst_;
    bool failed_ = false;
    bool dropping_ = false;
};

}  // namespace netdetail

using netdetail::NetWorker;

namespace {

void handOverNext(QObject* receiver, const std::shared_ptr<SerialBackend::DeliverySink>& sink,
                  const std::shared_ptr<SerialBackend::LineLostSink>& lostSink,
                  const std::shared_ptr<netdetail::Shared>& shared) {
    QMetaObject::invokeMethod(
        receiver,
        [receiver, sink, lostSink, shared] {
            bool more = false;
            std::optional<netdetail::Mail> mail = shared->mailbox.take(more);
            if (more) handOverNext(receiver, sink, lostSink, shared);
            if (!mail) return;
            if (mail->lost) {
                const SerialBackend::LineLostSink handler = *lostSink;
                if (handler && shared->lineLost && shared->generation == mail->generation) handler(mail->reason);
            } else {
                const SerialBackend::DeliverySink handler = *sink;
                if (handler) handler(mail->bytes);
            }
        },
        Qt::QueuedConnection);
}

}  // namespace

NetSerial::NetSerial(DevicePathFn devicePath)
    : devicePath_(std::move(devicePath)),
      receiver_(std::make_unique<QObject>()),
      sink_(std::make_shared<DeliverySink>()),
      lostSink_(std::make_shared<LineLostSink>()),
      shared_(std::make_shared<netdetail::Shared>()) {}

NetSerial::~NetSerial() { close(); }

void NetSerial::setDeliverySink(DeliverySink sink) { *sink_ = std::move(sink); }

void NetSerial::setLineLostSink(LineLostSink sink) { *lostSink_ = std::move(sink); }

bool NetSerial::lineLost() const { return thread_ && shared_->lineLost.load(); }

QString NetSerial::lineLostReason() const {
    if (!lineLost()) return {};
    std::lock_guard lock(shared_->handleMutex);
    return shared_->lostReason;
}

qint64 NetSerial::waitingBytes() const { return shared_->mailbox.waitingBytes(); }

qint64 NetSerial::droppedBytes() const { return shared_->mailbox.droppedBytes() - droppedBeforeOpen_; }

bool NetSerial::open(int comNumber) {
    if (thread_) return false;
    const QString port = QStringLiteral("COM%1").arg(comNumber);
    device_ = devicePath_ ? devicePath_(comNumber) : QString();
    QString error;
    const std::optional<NetAddress> address = parseNetAddress(device_, &error);
    if (!address) {
        openError_ = QStringLiteral("%1: %2").arg(port, error);
        return false;
    }

    auto post = [receiver = receiver_.get(), sink = sink_, lostSink = lostSink_,
                 shared = shared_](netdetail::Mail mail) {
        if (shared->mailbox.post(std::move(mail)).wake) handOverNext(receiver, sink, lostSink, shared);
    };
    droppedBeforeOpen_ = shared_->mailbox.droppedBytes();
    shared_->lineLost = false;
    const int generation = ++shared_->generation;
    thread_ = std::make_unique<QThread>();
    thread_->setObjectName(port);
    worker_ = new NetWorker(shared_, std::move(post), generation);
    worker_->moveToThread(thread_.get());
    thread_->start();

    netdetail::OpenResult result;
    QMetaObject::invokeMethod(worker_, [&] { result = worker_->open(*address); }, Qt::BlockingQueuedConnection);
    if (!result.ok) {
        stopThread();
        openError_ = QStringLiteral("%1 (%2) cannot be opened: %3").arg(port, device_, result.reason);
        return false;
    }
    openError_.clear();
    return true;
}

void NetSerial::close() { stopThread(); }

void NetSerial::stopThread() {
    if (!thread_) return;
    NetWorker* worker = worker_;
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
        thread_->terminate();
        thread_->wait();
    }
    worker_ = nullptr;
    thread_.reset();
    shared_->queued = 0;
    shared_->socketBuffer = 0;
    shared_->lineLost = false;
    std::lock_guard lock(shared_->handleMutex);
    shared_->handle = -1;
}

void NetSerial::write(const QByteArray& bytes) {
    if (!thread_ || shared_->lineLost || bytes.isEmpty()) return;
    shared_->queued += bytes.size();
    NetWorker* worker = worker_;
    QMetaObject::invokeMethod(worker, [worker, bytes] { worker->write(bytes); }, Qt::QueuedConnection);
}

void NetSerial::purgeInput() {
    if (!thread_) return;
    // Queued, not waited for: the socket's thread reads every byte as it comes, so what it
    // has read by the time it takes this up is the read under way, as with a local port;
    // a transfer purges after every line and need not wait a turn of that thread each time.
    NetWorker* worker = worker_;
    QMetaObject::invokeMethod(worker, [worker] { worker->purgeInput(); }, Qt::QueuedConnection);
}

void NetSerial::purgeOutput() {
    if (!thread_) return;
    NetWorker* worker = worker_;
    QMetaObject::invokeMethod(worker, [worker] { worker->purgeOutput(); }, Qt::BlockingQueuedConnection);
}

int NetSerial::outQueueCount() {
    // In the order the bytes move (our queue, the socket's buffer, the system's), so that a
    // byte moving on meanwhile is counted twice rather than not at all.
    qint64 count = shared_->queued.load();
    count += shared_->socketBuffer.load();
    {
        std::lock_guard lock(shared_->handleMutex);
        count += serialos::driverOutQueue(shared_->handle);
    }
    return int(std::min<qint64>(count, INT_MAX));
}

}  // namespace platform
