// The network port (ThreadedSerial on a network address) against listeners on 127.0.0.1 that behave, and that misbehave on purpose: a
// QTcpServer on a thread of its own (the port's open holds the test's thread while it
// negotiates), scripted per test. Every failure must be an open error or a lost line with
// its cause, in bounded time and memory, and nothing sent may be cut or altered.

#include "platform/QtCorePlatform.h"
#include "serial/CommPort.h"
#include "serial/NetPort.h"
#include "serial/Rfc2217.h"
#include "serial/ThreadedSerial.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace platform;
namespace tn = platform::telnet;

namespace {

// An upper bound for polling: qWaitFor returns as soon as its condition holds, so only a failing
// test takes this long.
constexpr int WaitLimitMs = 10000;
constexpr int Com = 3;

QByteArray bytes(std::initializer_list<int> values) {
    // Values are given as int so that 255 and the Telnet constants can be listed without narrowing
    // errors; the cast stores 255 as the byte 0xFF.
    QByteArray out;
    for (int v : values) out.append(char(v));
    return out;
}

// A TCP listener on 127.0.0.1 served on its own thread. onConnect and onData run there, with
// the connection's socket; what the client sent is kept in order.
class Listener {
public:
    using OnConnect = std::function<void(QTcpSocket&)>;
    using OnData = std::function<void(QTcpSocket&, const QByteArray&)>;

    explicit Listener(OnConnect onConnect = {}, OnData onData = {})
        : onConnect_(std::move(onConnect)), onData_(std::move(onData)) {
        // The context has no parent, since Qt will not move an object that has one to another
        // thread. Calls posted to it run on the listener's thread.
        context_ = new QObject;
        context_->moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(
            context_,
            [this] {
                // The server is created inside the posted call so that it and its sockets belong
                // to the thread that serves them. The blocking call also means port_ is set before
                // the constructor returns.
                server_ = new QTcpServer(context_);
                // Port 0 lets the system choose a free port, so tests do not compete for a fixed
                // number.
                server_->listen(QHostAddress::LocalHost, 0);
                port_ = server_->serverPort();
                QObject::connect(server_, &QTcpServer::newConnection, context_, [this] { accept(); });
            },
            Qt::BlockingQueuedConnection);
    }
    ~Listener() {
        // The context, with the server and sockets it owns, is deleted on its own thread while the
        // event loop still runs. After quit() nothing would execute this call, and the blocking
        // wait would not end.
        QMetaObject::invokeMethod(context_, [this] { delete context_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // No lock is needed: port_ is written once, before the constructor returns.
    quint16 port() const { return port_; }
    QString address(const char* scheme) const { return QStringLiteral("%1://127.0.0.1:%2").arg(QLatin1String(scheme)).arg(port_); }

    // Returns a copy made under the lock, because the listener's thread may append while the
    // test's thread polls.
    QByteArray received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }
    int connections() const {
        std::lock_guard lock(mutex_);
        return connections_;
    }
    // Runs fn on the listener's thread with the latest connection's socket, and waits for it.
    void act(const std::function<void(QTcpSocket&)>& fn) {
        // Call this from the test's thread only: a blocking call from the listener's own thread
        // would deadlock. If no client has connected yet, fn is skipped without notice.
        QMetaObject::invokeMethod(
            context_, [this, fn] { if (last_) fn(*last_); }, Qt::BlockingQueuedConnection);
    }

private:
    void accept() {
        // One newConnection signal may stand for several waiting connections, so the queue is
        // emptied.
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            socket->setParent(context_);
            // last_ is used on the listener's thread alone, here and in act(), so it stays outside
            // the mutex.
            last_ = socket;
            {
                std::lock_guard lock(mutex_);
                ++connections_;
            }
            QObject::connect(socket, &QTcpSocket::readyRead, context_, [this, socket] {
                const QByteArray got = socket->readAll();
                {
                    std::lock_guard lock(mutex_);
                    received_ += got;
                }
                // The handler runs after the lock is released, so it may call received() without
                // blocking itself. It gets the bytes of one read, which need not match one write
                // of the client.
                if (onData_) onData_(*socket, got);
            });
            if (onConnect_) onConnect_(*socket);
        }
    }

    OnConnect onConnect_;
    OnData onData_;
    QThread thread_;
    QObject* context_ = nullptr;
    QTcpServer* server_ = nullptr;
    QTcpSocket* last_ = nullptr;
    quint16 port_ = 0;
    mutable std::mutex mutex_;
    QByteArray received_;
    int connections_ = 0;
};

// What ser2net says when a client connects: SGA, ECHO refused, BINARY both ways, COM-PORT.
void greetLikeSer2net(QTcpSocket& socket) {
    // These bytes are only sent: nothing here waits for the client's answers or reacts to them.
    socket.write(bytes({tn::IAC, tn::WILL, 3, tn::IAC, tn::DO, 3, tn::IAC, tn::WILL, 1, tn::IAC, tn::DONT, 1, tn::IAC,
                        tn::DO, 0, tn::IAC, tn::WILL, 0, tn::IAC, tn::DO, 44}));
}

// The data a Telnet client sent, with its commands taken out (the listener's view).
QByteArray telnetData(const QByteArray& wire) {
    // Each call starts a new decoder, and announcing BINARY first lets a piece of the stream be
    // read as binary even if the client's own announcement came in an earlier piece. A command cut
    // at the end of one call is not continued in the next.
    tn::TelnetDecoder decoder;
    decoder.feed(bytes({tn::IAC, tn::WILL, 0}));
    return decoder.feed(wire).data;
}

class NetPortTest : public ::testing::Test {
protected:
    std::unique_ptr<ThreadedSerial> makeSerial(const QString& address) {
        auto serial = std::make_unique<ThreadedSerial>([address](int) { return address; });
        serial->setDeliverySink([this](const QByteArray& b) { deliveries_.push_back(b); });
        serial->setLineLostSink([this](const QString& reason) { lost_.push_back(reason); });
        return serial;
    }
    QByteArray delivered() const {
        QByteArray all;
        for (const QByteArray& d : deliveries_) all += d;
        return all;
    }
    static QByteArray pattern(qsizetype size) {
        QByteArray b(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i) b[i] = char((i * 7 + i / 256) & 0xFF);  // every byte value, 255 too
        return b;
    }

    // One entry per delivery, kept apart so a test can count bursts; delivered() joins them when
    // only the content matters.
    std::vector<QByteArray> deliveries_;
    std::vector<QString> lost_;
};

// A port nothing listens on: bound, then let go.
quint16 closedPort() {
    // The number was free a moment ago, so a connect to it is refused unless another program takes
    // it in between.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

}  // namespace

TEST_F(NetPortTest, AddressesThatCannotBeReachedAreOpenErrorsWithTheirCause) {
    struct Case {
        QString address;
        const char* reason;
    };
    const Case cases[] = {
        {QStringLiteral("socket://127.0.0.1:%1").arg(closedPort()), "connection refused"},
        {QStringLiteral("rfc2217://127.0.0.1:%1").arg(closedPort()), "connection refused"},
        {QStringLiteral("socket://no-such-host.invalid:4001"), "host not found"},
        {QStringLiteral("rfc2217://127.0.0.1"), "no port: write HOST:PORT"},
    };
    for (const Case& c : cases) {
        auto serial = makeSerial(c.address);
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(serial->open(Com)) << c.address.toStdString();
        EXPECT_FALSE(serial->isOpen());
        EXPECT_TRUE(serial->openError().text.startsWith(QLatin1String("COM3"))) << serial->openError().text.toStdString();
        EXPECT_TRUE(serial->openError().text.contains(QLatin1String(c.reason))) << serial->openError().text.toStdString();
        EXPECT_EQ(netConnectFailure(c.address).isEmpty(), false) << c.address.toStdString();
        // A connection that cannot be made is the system's unknown error, its reason the
        // trial connect's.
        EXPECT_EQ(serial->openError().code, QSerialPort::UnknownError);
        EXPECT_EQ(serial->openError().reason, netConnectFailure(c.address));
    }
}

TEST_F(NetPortTest, AConnectThatIsNeverAnsweredEndsAtItsTimeLimit) {
    // A listener whose backlog is full: the system drops further SYNs, so a connect hangs.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 0), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    const QString address = QStringLiteral("socket://127.0.0.1:%1").arg(ntohs(addr.sin_port));
    std::vector<std::unique_ptr<QTcpSocket>> fillers;
    for (int i = 0; i < 4; ++i) {
        fillers.push_back(std::make_unique<QTcpSocket>());
        fillers.back()->connectToHost(QHostAddress::LocalHost, ntohs(addr.sin_port));
        fillers.back()->waitForConnected(300);
    }
    auto serial = makeSerial(address);
    if (serial->open(Com)) {
        ::close(fd);
        GTEST_SKIP() << "this system accepts beyond a full backlog";
    }
    EXPECT_TRUE(serial->openError().text.contains(QStringLiteral("no connection within %1 ms").arg(ConnectTimeoutMs)))
        << serial->openError().text.toStdString();
    ::close(fd);
}

TEST_F(NetPortTest, RawTcpCarriesEveryByteUnchangedBothWaysInBursts) {
    Listener listener;
    auto serial = makeSerial(listener.address("socket"));
    ASSERT_TRUE(serial->open(Com)) << serial->openError().text.toStdString();
    const QByteArray data = pattern(70000);
    for (qsizetype at = 0; at < data.size(); at += 1000) serial->write(data.mid(at, 1000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.received().size() >= data.size(); }, WaitLimitMs));
    EXPECT_EQ(listener.received(), data);
    EXPECT_TRUE(QTest::qWaitFor([&] { return serial->outQueueCount() == 0; }, WaitLimitMs));

    // Two writes close together are one burst; a pause longer than 250 ms ends it.
    listener.act([](QTcpSocket& s) { s.write("ATI0\r\r\n"); });
    QTest::qWait(50);
    listener.act([](QTcpSocket& s) { s.write(bytes({255, 0, 13, 10})); });
    QTest::qWait(600);
    listener.act([](QTcpSocket& s) { s.write("OK\r\n"); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return deliveries_.size() >= 2; }, WaitLimitMs));
    QTest::qWait(300);
    ASSERT_EQ(deliveries_.size(), 2u);
    EXPECT_EQ(deliveries_[0], QByteArray("ATI0\r\r\n") + bytes({255, 0, 13, 10}));
    EXPECT_EQ(deliveries_[1], "OK\r\n");
    EXPECT_TRUE(lost_.empty());
}

TEST_F(NetPortTest, Rfc2217NegotiatesTheLineAndEscapesIacsBothWays) {
    Listener listener(greetLikeSer2net);
    auto serial = makeSerial(listener.address("rfc2217"));
    ASSERT_TRUE(serial->open(Com)) << serial->openError().text.toStdString();
    serial->purgeInput();
    const QByteArray data = pattern(5000);
    serial->write(data);
    ASSERT_TRUE(QTest::qWaitFor([&] { return telnetData(listener.received()).size() >= data.size(); }, WaitLimitMs));
    const QByteArray wire = listener.received();
    // The client's own words: the greeting, then 115200 8N1 without flow control, then the purge.
    EXPECT_TRUE(wire.startsWith(tn::greeting())) << wire.toHex().toStdString();
    const qsizetype setup = wire.indexOf(tn::lineSetup(115200));
    const qsizetype purge = wire.indexOf(tn::purgeReceive());
    EXPECT_GT(setup, 0);
    EXPECT_GT(purge, setup);
    EXPECT_TRUE(wire.contains(bytes({tn::IAC, tn::DONT, 1})));  // ECHO refused
    EXPECT_EQ(telnetData(wire), data);  // every 255 went doubled and arrived as one

    // The server's doubled IAC, split between two sends, is one byte of data.
    listener.act([](QTcpSocket& s) {
        s.write(bytes({'A', tn::IAC}));
        s.flush();
    });
    QTest::qWait(30);
    listener.act([](QTcpSocket& s) { s.write(bytes({tn::IAC, 'B', tn::IAC, tn::SB, 44, 107, 0, tn::IAC, tn::SE, 'C'})); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivered().size() >= 4; }, WaitLimitMs));
    QTest::qWait(300);
    EXPECT_EQ(delivered(), bytes({'A', 255, 'B', 'C'}));
    EXPECT_TRUE(lost_.empty());
}

TEST_F(NetPortTest, AnRfc2217ServerThatAnswersNoSettingDoesNotStallTheLine) {
    // Agrees to the option and echoes data, but answers none of the settings or purges.
    Listener listener(greetLikeSer2net, [](QTcpSocket& s, const QByteArray& got) {
        const QByteArray data = telnetData(got);
        if (!data.isEmpty()) s.write(tn::escape(data));
    });
    auto serial = makeSerial(listener.address("rfc2217"));
    ASSERT_TRUE(serial->open(Com)) << serial->openError().text.toStdString();
    serial->purgeOutput();
    serial->purgeInput();
    serial->write("ATI0\r");
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivered() == "ATI0\r"; }, WaitLimitMs)) << delivered().toStdString();
}

TEST_F(NetPortTest, Rfc2217ServersThatWillNotSpeakTheOptionAreOpenErrors) {
    struct Case {
        const char* what;
        Listener::OnConnect onConnect;
        const char* reason;
    };
    const Case cases[] = {
        {"accepts and never answers", {}, "no answer to the COM port option"},
        {"refuses the option", [](QTcpSocket& s) { s.write(bytes({tn::IAC, tn::DONT, 44})); }, "refuses the COM port option"},
        {"busy, says so and closes",
         [](QTcpSocket& s) {
             s.write("Port already in use\r\n");
             s.disconnectFromHost();
         },
         "the server closed the connection: \"Port already in use\""},
    };
    for (const Case& c : cases) {
        Listener listener(c.onConnect);
        auto serial = makeSerial(listener.address("rfc2217"));
        EXPECT_FALSE(serial->open(Com)) << c.what;
        EXPECT_TRUE(serial->openError().text.contains(QLatin1String(c.reason))) << c.what << ": " << serial->openError().text.toStdString();
        // Connected, but not to a serial port: told apart from a connection that failed.
        EXPECT_EQ(serial->openError().code, QSerialPort::UnsupportedOperationError) << c.what;
        EXPECT_FALSE(serial->isOpen());
    }
}

// A server that floods data and never answers the option: the open fails at its time limit,
// and what it said meanwhile is held no more than any port's bounded input (it was once
// kept whole for the refusal's words: half a gigabyte in two seconds).
TEST_F(NetPortTest, AServerThatFloodsBeforeTheOptionIsBoundedAndRefused) {
    const QByteArray chunk(64 * 1024, 'x');
    Listener listener([&chunk](QTcpSocket& s) {
        // Only as fast as the client reads: the flood costs this side no memory.
        QObject::connect(&s, &QTcpSocket::bytesWritten, &s, [&s, &chunk] {
            if (s.bytesToWrite() < chunk.size()) s.write(chunk);
        });
        s.write(chunk);
    });
    rusage before {};
    ::getrusage(RUSAGE_SELF, &before);
    auto serial = makeSerial(listener.address("rfc2217"));
    EXPECT_FALSE(serial->open(Com));
    EXPECT_TRUE(serial->openError().text.contains(QLatin1String("no answer to the COM port option")))
        << serial->openError().text.toStdString();
    rusage after {};
    ::getrusage(RUSAGE_SELF, &after);
    const long grownMb = (after.ru_maxrss - before.ru_maxrss) / 1024;  // Linux counts in kB
    // AddressSanitizer keeps what is freed in a quarantine of up to 256 MB before reusing it.
#if defined(__SANITIZE_ADDRESS__)
    constexpr long MostMb = 200 + 256;
#else
    constexpr long MostMb = 200;
#endif
    EXPECT_LT(grownMb, MostMb) << "the open held " << grownMb << " MB of the flood";
}

TEST_F(NetPortTest, AClosedOrResetConnectionIsALostLineAfterTheLastDelivery) {
    struct Case {
        const char* what;
        const char* scheme;
        bool reset;
        const char* reason;
    };
    const Case cases[] = {
        {"raw, closed", "socket", false, "the server closed the connection"},
        {"raw, reset", "socket", true, "the connection was reset"},
        {"rfc2217, closed", "rfc2217", false, "the server closed the connection"},
    };
    for (const Case& c : cases) {
        deliveries_.clear();
        lost_.clear();
        Listener listener(std::string(c.scheme) == "rfc2217" ? Listener::OnConnect(greetLikeSer2net) : Listener::OnConnect());
        QtCorePlatform p;
        p.setDevicePathForCom(Com, listener.address(c.scheme));
        CommPort comm(p);
        comm.Port = Com;
        std::vector<QString> events;
        comm.setReceiveHandler([&](const char* b, int n) { events.push_back(QStringLiteral("data ") + QString::fromLatin1(b, n)); });
        comm.setLineLostHandler([&](const QString& reason) { events.push_back(QStringLiteral("lost ") + reason); });
        ASSERT_TRUE(comm.OpenPort()) << comm.OpenError().toStdString();
        // Mid-transfer: the client has been sending when the server goes.
        for (int i = 0; i < 50; ++i) comm.WriteData("S3123456789ABCDEF\r\n", 19);
        ASSERT_TRUE(QTest::qWaitFor([&] { return listener.received().count("S3123456789ABCDEF") == 50; }, WaitLimitMs));
        listener.act([](QTcpSocket& s) { s.write("LAST\r\n"); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return !events.empty(); }, WaitLimitMs));
        const bool reset = c.reset;
        listener.act([reset](QTcpSocket& s) {
            if (reset) {
                const linger hard{1, 0};
                ::setsockopt(int(s.socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            }
            s.close();
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return !events.empty() && events.back().startsWith(QLatin1String("lost")); },
                                    WaitLimitMs))
            << c.what;
        QTest::qWait(100);
        ASSERT_EQ(events.size(), 2u) << c.what;
        EXPECT_EQ(events[0], QStringLiteral("data LAST\r\n")) << c.what;
        EXPECT_EQ(events[1], QStringLiteral("lost ") + QLatin1String(c.reason)) << c.what;
        EXPECT_TRUE(comm.LineLost());
        // The cause is also there for a caller whose thread was held when the line went.
        EXPECT_EQ(comm.LineLostReason(), QLatin1String(c.reason));
        EXPECT_FALSE(comm.WriteData("AT\r", 3));  // nothing is sent after it
        EXPECT_EQ(comm.OutQueueCount(), 0);
        comm.ClosePort();
        EXPECT_FALSE(comm.LineLost());
    }
}

TEST_F(NetPortTest, AFloodOfCommandsAndGarbageStaysBoundedAndKeepsTheData) {
    // The server sends a megabyte of Telnet commands, an endless subnegotiation and
    // binary garbage; what reaches the window is only the data, within the waiting bound.
    Listener listener([](QTcpSocket& s) {
        greetLikeSer2net(s);
        QByteArray flood;
        for (int i = 0; i < 100000; ++i) flood += bytes({tn::IAC, tn::WILL, 100 + i % 50, tn::IAC, 241});
        flood += bytes({tn::IAC, tn::SB, 44, 107}) + QByteArray(200000, 'x') + bytes({tn::IAC, tn::SE});
        flood += "DATA";
        s.write(flood);
    });
    auto serial = makeSerial(listener.address("rfc2217"));
    ASSERT_TRUE(serial->open(Com)) << serial->openError().text.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivered().endsWith("DATA"); }, WaitLimitMs)) << delivered().size();
    EXPECT_EQ(delivered(), "DATA");
    EXPECT_LE(serial->waitingBytes(), MaxWaitingBytes);
    // Each offered option refused once, however often it was offered.
    QByteArray refusals;
    for (int opt = 100; opt < 150; ++opt) refusals += bytes({tn::IAC, tn::DONT, opt});
    EXPECT_TRUE(QTest::qWaitFor([&] { return listener.received().contains(refusals); }, WaitLimitMs));
    EXPECT_EQ(listener.received().count(bytes({tn::IAC, tn::DONT, 100})), 1);
    EXPECT_TRUE(lost_.empty());
}

TEST_F(NetPortTest, TheThreadedSerialOpensTheWorkerTheSlotNames) {
    Listener listener;
    QString device = listener.address("socket");
    ThreadedSerial serial([&device](int) { return device; });
    std::vector<QByteArray> got;
    serial.setDeliverySink([&](const QByteArray& b) { got.push_back(b); });
    ASSERT_TRUE(serial.open(Com)) << serial.openError().text.toStdString();
    EXPECT_EQ(serial.device(), device);
    serial.write("AT\r");
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.received() == "AT\r"; }, WaitLimitMs));
    listener.act([](QTcpSocket& s) { s.write("OK\r\n"); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !got.empty(); }, WaitLimitMs));
    EXPECT_EQ(got.front(), "OK\r\n");
    serial.close();
    // The same slot now names a device path: the local worker opens it (and tells why not).
    device = QStringLiteral("/nonexistent/ttyUSB9");
    EXPECT_FALSE(serial.open(Com));
    EXPECT_TRUE(serial.openError().text.startsWith(QLatin1String("COM3 (/nonexistent/ttyUSB9) cannot be opened")))
        << serial.openError().text.toStdString();
}
