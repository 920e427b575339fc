// A network port, served by the port's thread (see NetPort.h and ThreadedSerial.h).
//
//   owner's thread                          socket's thread (NetWorker, on ThreadedSerial's PortWorker)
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

#include "serial/NetPort.h"

#include "serial/Rfc2217.h"

#include <QDeadlineTimer>
#include <QTcpSocket>

#include <cerrno>
#include <optional>

namespace platform {

namespace {

constexpr quint8 PurgeTransmitBuffer = 2;
// How long a close waits for the server to end its side of the connection.
constexpr int CloseLingerMs = 1000;
// What a refusal quotes of the server's greeting is its first 80 characters.
constexpr qsizetype GreetingKeptBytes = 80;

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

namespace {

// Everything here runs on the socket's thread.
class NetWorker : public serialdetail::PortWorker {
public:
    // Why the port did not open (an UnknownError with its reason), NoError when it did.
    SerialError open(const NetAddress& address) {
        telnet_ = address.protocol == NetAddress::Protocol::Rfc2217;
        socket_ = new QTcpSocket(this);
        socket_->connectToHost(address.host, address.port);
        if (!socket_->waitForConnected(ConnectTimeoutMs)) return refuse(connectFailureText(*socket_, ConnectTimeoutMs));
        // Each write goes at once, as on a serial line: no Nagle delay for a short command.
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        socket_->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
        if (telnet_) {
            // Connected, but not to a serial port: told apart from a connection that failed.
            const QString refused = agreeComPort();
            if (!refused.isEmpty()) return refuse(refused, QSerialPort::UnsupportedOperationError);
        }
        connect(socket_, &QTcpSocket::readyRead, this, [this] { readIn(); });
        connect(socket_, &QTcpSocket::bytesWritten, this, [this] { notePortBuffer(); });
        connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) { onError(error); });
        connect(socket_, &QTcpSocket::disconnected, this, [this] { loseLine(QStringLiteral("the server closed the connection")); });
        publishHandle(socket_->socketDescriptor());
        opening_ = false;
        startSilenceTimer();
        return {};
    }

    // What the socket holds unread is dropped; what it has read belongs to the read under way.
    void purgeInput() override {
        if (!lineUp()) return;
        if (telnet_) socket_->write(telnet::purgeReceive());
        if (socket_->bytesAvailable() > 0) take(socket_->readAll());
        // Bytes the system holds for the socket: read now and dropped (Telnet commands among
        // them are still answered).
        dropping_ = true;
        if (socket_->waitForReadyRead(0)) take(socket_->readAll());
        dropping_ = false;
    }

    void purgeOutput() override {
        if (lineUp() && telnet_)
            socket_->write(telnet::comPortCommand(telnet::ComPortCommand::PurgeData, QByteArray(1, char(PurgeTransmitBuffer))));
    }

protected:
    void send(const QByteArray& bytes) override {
        if (lineUp()) socket_->write(encode(bytes));
    }

    qint64 unsentBytes() const override { return lineUp() ? socket_->bytesToWrite() : 0; }

    void closeDevice() override {
        // A server that takes one client at a time (ser2net) frees the port when it has seen
        // this connection end: the next open, right after, must not find it still busy.
        if (lineUp()) {
            socket_->disconnect(this);
            socket_->disconnectFromHost();
            if (socket_->state() != QAbstractSocket::UnconnectedState) socket_->waitForDisconnected(CloseLingerMs);
        }
        endLine();
        delete socket_;
        socket_ = nullptr;
    }

    bool takeLast() override {
        if (socket_ && socket_->bytesAvailable() > 0) take(socket_->readAll());
        return true;
    }

    void endLine() override {
        publishHandle(-1);
        if (socket_) {
            socket_->disconnect(this);
            socket_->abort();  // unsent output is dropped
        }
        shared().portBuffer = 0;
    }

private:
    // The greeting, the server's DO COM-PORT and the line settings; why the server would
    // not have the option, empty when it agreed.
    QString agreeComPort() {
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
                const QByteArray said = greetingText_.trimmed().left(80);
                return said.isEmpty() ? QStringLiteral("the server closed the connection")
                                      : QStringLiteral("the server closed the connection: \"%1\"").arg(QString::fromLatin1(said));
            }
            return decoder_.comPort() == telnet::TelnetDecoder::ComPort::Refused
                       ? QStringLiteral("the server refuses the COM port option (RFC 2217); for a raw TCP port use socket://")
                       : QStringLiteral("no answer to the COM port option (RFC 2217) within %1 ms; for a raw TCP port use socket://")
                             .arg(OptionAnswerMs);
        }
        // The server's answers to the settings are not awaited: some leave them
        // unanswered (ser2net on a pseudo-terminal, for one), and the line works anyway.
        socket_->write(telnet::lineSetup(LineBaudRate));
        return {};
    }

    SerialError refuse(const QString& reason, QSerialPort::SerialPortError code = QSerialPort::UnknownError) {
        endLine();
        return {code, {}, reason};
    }

    bool lineUp() const { return socket_ && !failed() && socket_->state() == QAbstractSocket::ConnectedState; }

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
        // What the server said while opening is kept for a refusal's words, no more: a
        // server that floods before it answers the option must not fill the memory.
        if (opening_ && greetingText_.size() < GreetingKeptBytes)
            greetingText_ += data.left(GreetingKeptBytes - greetingText_.size());
        gather(data);
    }

    void onError(QAbstractSocket::SocketError error) {
        // A reset reads as an end of stream to Qt; the system's word tells them apart.
        const bool reset = errno == ECONNRESET;
        if (error == QAbstractSocket::SocketTimeoutError) return;  // a wait of ours ran out
        if (error == QAbstractSocket::RemoteHostClosedError)
            loseLine(reset ? QStringLiteral("the connection was reset") : QStringLiteral("the server closed the connection"));
        else
            loseLine(socket_->errorString());
    }

    void loseLine(const QString& cause) {
        if (socket_) lose(cause);
    }

    bool telnet_ = false;
    telnet::TelnetDecoder decoder_;
    QTcpSocket* socket_ = nullptr;
    QByteArray greetingText_;  // what the server said while opening, for a refusal's text
    bool opening_ = true;
    bool dropping_ = false;
};

}  // namespace

SerialError ThreadedSerial::openNet(const QString& port, const QString& device, const NetAddress& address) {
    auto* worker = new NetWorker;
    // A connect has its own bound (ConnectTimeoutMs).
    SerialError error = startPort(port, worker, [worker, address] { return worker->open(address); }, 0);
    if (error.reason.isEmpty()) return {};
    error.text = QStringLiteral("%1 (%2) cannot be opened: %3").arg(port, device, error.reason);
    return error;
}

}  // namespace platform
