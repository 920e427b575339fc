// The window's holds in real time (Qt's offscreen platform): while the window's thread is
// held, the window paints and answers queries, and no handler of the program runs; input,
// timer ticks and serial deliveries that came meanwhile run after the hold, in the order
// they came. Serial lines are pseudo-terminals whose master side the test holds.

#include "platform/QtPlatform.h"
#include "platform/Timer.h"
#include "serial/CommPort.h"
#include "serial/ThreadedSerial.h"
#include "ui/TForm1.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace platform;

constexpr int WaitLimitMs = 10000;  // generous: the tests run under sanitizers on 2 cores
constexpr int HoldMs = 600;
constexpr int PtyCom = 3;

// What ran, in order, and whether the window's thread was held meanwhile.
struct Journal {
    std::vector<std::string> entries;
    int insideHold = 0;  // handlers that ran while a hold was under way

    void note(const QtPlatform& p, const std::string& what) {
        entries.push_back(what);
        if (p.holding()) ++insideHold;
    }
    bool has(const std::string& what) const { return std::find(entries.begin(), entries.end(), what) != entries.end(); }
};

// A widget that notes its input handlers and tells when it paints.
class Probe : public QWidget {
public:
    Probe(QtPlatform& p, Journal& journal) : p_(p), journal_(journal) { resize(200, 100); }
    int paints = 0;
    int paintsWhileHeld = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        if (p_.holding()) ++paintsWhileHeld;
        QPainter(this).fillRect(rect(), Qt::white);
    }
    void mousePressEvent(QMouseEvent*) override { journal_.note(p_, "press"); }
    void mouseReleaseEvent(QMouseEvent*) override { journal_.note(p_, "release"); }
    void keyPressEvent(QKeyEvent* e) override { journal_.note(p_, "key " + e->text().toStdString()); }
    void closeEvent(QCloseEvent* e) override {
        journal_.note(p_, "close");
        e->ignore();  // the test's window stays
    }

private:
    QtPlatform& p_;
    Journal& journal_;
};

class NotingTimer : public Timer {
public:
    NotingTimer(QtPlatform& p, Journal& journal, std::string name, int intervalMs)
        : Timer(p, intervalMs, false), p_(p), journal_(journal), name_(std::move(name)) {}
    std::function<void()> onTick;
    int ticks = 0;

protected:
    void tick() override {
        ++ticks;
        journal_.note(p_, name_);
        if (onTick) onTick();
    }

private:
    QtPlatform& p_;
    Journal& journal_;
    std::string name_;
};

void postClick(QWidget& w) {
    const QPointF at(10, 10);
    QCoreApplication::postEvent(&w, new QMouseEvent(QEvent::MouseButtonPress, at, w.mapToGlobal(at), Qt::LeftButton,
                                                    Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(&w, new QMouseEvent(QEvent::MouseButtonRelease, at, w.mapToGlobal(at), Qt::LeftButton,
                                                    Qt::NoButton, Qt::NoModifier));
}

void postKey(QWidget& w, char c) {
    QCoreApplication::postEvent(&w, new QKeyEvent(QEvent::KeyPress, Qt::Key_A + (c - 'a'), Qt::NoModifier,
                                                  QString(QLatin1Char(c))));
}

// A pseudo-terminal whose slave side is COM3 of the platforms made while it lives.
class Pty {
public:
    Pty() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
            ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
            return;
        }
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        saved_ = qgetenv("ISDN_TA_COM3");
        qputenv("ISDN_TA_COM3", ::ptsname(master_));
    }
    ~Pty() {
        qputenv("ISDN_TA_COM3", saved_);
        stopDraining();
        if (master_ >= 0) ::close(master_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    // As the TA would answer: the bytes reach the port's thread at once.
    void send(const QByteArray& bytes) {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(master_, bytes.constData() + done, size_t(bytes.size() - done));
            if (n > 0) {
                done += n;
            } else {
                pollfd fd{master_, POLLOUT, 0};
                ::poll(&fd, 1, 50);
            }
        }
    }

    // Reads and drops what the program sends, on a thread of its own.
    void drain() {
        draining_ = true;
        drainer_ = std::thread([this] {
            char buffer[4096];
            while (draining_) {
                pollfd fd{master_, POLLIN, 0};
                if (::poll(&fd, 1, 20) > 0) received_ += qint64(std::max<ssize_t>(0, ::read(master_, buffer, sizeof buffer)));
            }
        });
    }
    void stopDraining() {
        draining_ = false;
        if (drainer_.joinable()) drainer_.join();
    }
    qint64 received() const { return received_; }

private:
    int master_ = -1;
    QByteArray saved_;
    std::thread drainer_;
    std::atomic<bool> draining_{false};
    std::atomic<qint64> received_{0};
};

// Asks a widget's accessible text from another thread, as a screen reader's query reaches
// the window's thread; notes whether the answer came while the thread was held.
class Reader {
public:
    Reader(QtPlatform& p, QWidget& widget) {
        thread_ = std::thread([this, &p, &widget] {
            QMetaObject::invokeMethod(
                &widget,
                [&] {
                    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&widget);
                    text_ = iface ? iface->text(QAccessible::Name) : QString();
                    whileHeld_ = p.holding();
                },
                Qt::BlockingQueuedConnection);
            answered_ = true;
        });
    }
    ~Reader() { thread_.join(); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    bool answered() const { return answered_; }
    bool whileHeld() const { return whileHeld_; }
    QString text() const { return text_; }

private:
    std::thread thread_;
    std::atomic<bool> answered_{false};
    QString text_;
    bool whileHeld_ = false;
};

void showAndSettle(QWidget& w) {
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();
}

// ---------------------------------------------------------------- a hold alone

// The hold of the design's busy waits: during it the window paints what was asked of it
// and answers a query; the click, the key, the window manager's close, the timer's tick and
// the delivery that came meanwhile run afterwards, in the order they came, and none while
// held.
TEST(WindowHoldTest, TheWindowPaintsAndAnswersDuringAHoldWhileNoHandlerRuns) {
    Pty pty;
    QtPlatform p;
    Journal journal;
    Probe window(p, journal);
    auto* label = new QLabel(QStringLiteral("Loading ...1/4000"), &window);
    showAndSettle(window);

    NotingTimer timer(p, journal, "tick", 50);
    CommPort port(p);
    port.Port = PtyCom;
    ASSERT_TRUE(port.OpenPort());
    QByteArray delivered;
    port.setReceiveHandler([&](const char* bytes, int count) {
        delivered.append(bytes, count);
        journal.note(p, "delivery");
    });

    // What the handler asked before it holds, and what the user and the TA do meanwhile.
    label->setText(QStringLiteral("Loading ...2/4000"));
    window.paints = window.paintsWhileHeld = 0;
    window.update();
    postClick(window);
    postKey(window, 'x');
    QCoreApplication::postEvent(&window, new QCloseEvent);
    timer.setEnabled(true);
    pty.send("ISDN TA V2.27\r\n");  // handed over after 250 ms of silence: within the hold
    Reader reader(p, *label);

    const qint64 before = p.nowMs();
    p.holdMs(HoldMs);
    EXPECT_GE(p.nowMs() - before, HoldMs);

    EXPECT_GE(window.paintsWhileHeld, 1) << "the window did not paint during the hold";
    EXPECT_TRUE(reader.answered()) << "the query was not answered during the hold";
    EXPECT_TRUE(reader.whileHeld());
    EXPECT_EQ(reader.text(), QStringLiteral("Loading ...2/4000"));
    EXPECT_TRUE(journal.entries.empty()) << "ran before the hold's handler returned: " << journal.entries.front();

    // Back in the event loop: all of it, in order, once each (the timer fell due twelve
    // times; it ticks once, as after a busy wait, and then on).
    ASSERT_TRUE(QTest::qWaitFor([&] { return journal.has("delivery") && timer.ticks >= 2; }, WaitLimitMs));
    timer.setEnabled(false);
    const std::vector<std::string> first(journal.entries.begin(), journal.entries.begin() + 6);
    EXPECT_EQ(first, (std::vector<std::string>{"press", "release", "key x", "close", "tick", "delivery"}));
    EXPECT_EQ(delivered, QByteArray("ISDN TA V2.27\r\n"));
    EXPECT_EQ(journal.insideHold, 0);
}

// A handler that holds keeps every other handler out until it returns, whatever falls due
// meanwhile: the other timer's tick and the deliveries (three of them, of one long burst)
// run after it, the deliveries in order, with nothing lost.
TEST(WindowHoldTest, AHandlerThatHoldsRunsNoOtherHandlerInsideItsHold) {
    Pty pty;
    QtPlatform p;
    Journal journal;
    NotingTimer holder(p, journal, "holder", 5);
    NotingTimer other(p, journal, "other", 30);
    CommPort port(p);
    port.Port = PtyCom;
    ASSERT_TRUE(port.OpenPort());
    QByteArray delivered;
    int deliveries = 0;
    QByteArray burst(50000, Qt::Uninitialized);
    for (qsizetype i = 0; i < burst.size(); ++i) burst[i] = char('A' + i % 26);

    bool holderInside = false;
    holder.onTick = [&] {
        holder.setEnabled(false);
        holderInside = true;
        pty.send(burst);  // handed over in pieces of at most 22048 bytes, during the hold
        other.setEnabled(true);
        p.holdMs(HoldMs);
        journal.note(p, "holder done");
        holderInside = false;
    };
    other.onTick = [&] { EXPECT_FALSE(holderInside) << "a tick ran inside another handler's hold"; };
    port.setReceiveHandler([&](const char* bytes, int count) {
        EXPECT_FALSE(holderInside) << "a delivery ran inside another handler's hold";
        delivered.append(bytes, count);
        ++deliveries;
        journal.note(p, "delivery");
    });
    holder.setEnabled(true);

    ASSERT_TRUE(QTest::qWaitFor([&] { return delivered.size() == burst.size() && other.ticks >= 1; }, WaitLimitMs));
    other.setEnabled(false);
    EXPECT_EQ(delivered, burst);
    EXPECT_EQ(deliveries, 3);
    ASSERT_GE(journal.entries.size(), 2u);
    EXPECT_EQ(journal.entries[0], "holder");
    EXPECT_EQ(journal.entries[1], "holder done");
    EXPECT_EQ(journal.insideHold, 0);
}

// A tick that fell due during a hold is the timer's as it stands when the hold's handler
// returns: a timer stopped or restarted meanwhile does not tick at once, one left alone or
// given its own interval again does.
TEST(WindowHoldTest, ATickThatWaitsFollowsWhatTheHandlerDidToItsTimer) {
    struct Case {
        const char* name;
        std::function<void(Timer&)> afterHold;
        bool ticksAtOnce;
    };
    const Case cases[] = {
        {"left alone", [](Timer&) {}, true},
        {"same interval again", [](Timer& t) { t.setInterval(20); }, true},
        {"stopped", [](Timer& t) { t.setEnabled(false); }, false},
        {"stopped and started", [](Timer& t) { t.setEnabled(false), t.setEnabled(true); }, false},
        {"a new interval", [](Timer& t) { t.setInterval(60000); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QtPlatform p;
        Journal journal;
        NotingTimer timer(p, journal, "tick", 20);
        timer.setEnabled(true);
        p.holdMs(100);
        c.afterHold(timer);
        // One turn of the event loop runs what waited (nothing else is due within it).
        QCoreApplication::processEvents();
        EXPECT_EQ(timer.ticks, c.ticksAtOnce ? 1 : 0);
        timer.setEnabled(false);
    }
}

// A socket notifier of the program's own objects (the automation channel reads its
// commands so) is not told during a hold; it is afterwards.
TEST(WindowHoldTest, TheProgramsOwnSocketNotifiersWaitForTheHoldsEnd) {
    QtPlatform p;
    Journal journal;
    Probe window(p, journal);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    auto* notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&] {
        char c;
        if (::read(fds[0], &c, 1) == 1) journal.note(p, "command");
    });
    ASSERT_EQ(::write(fds[1], "x", 1), 1);

    p.holdMs(100);
    EXPECT_TRUE(journal.entries.empty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return journal.has("command"); }, WaitLimitMs));
    EXPECT_EQ(journal.insideHold, 0);
    delete notifier;
    ::close(fds[0]);
    ::close(fds[1]);
}

// ---------------------------------------------------------------- during a transfer

// The window during a whole SEND3 transfer, the one step of a run of a given script (the
// window's thread held by its 4 ms line pauses and the 3000 ms after the file): a query of
// the status line is answered with the progress as it stands, and the end-of-transfer
// text, set just before the 3000 ms, is painted during them rather than after; a key typed
// into the file box and a timer's tick, both due from the transfer's first line on, wait
// until the transfer has returned (3000 ms after that text).
TEST(WindowHoldTest, DuringATransferTheWindowRepaintsAndAnswersWhileNoHandlerRuns) {
    Pty pty;
    pty.drain();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("fw.s37"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        for (int i = 0; i < 100; ++i) out.write(QByteArray("S1130000") + QByteArray::number(i) + "\r\n");
    }
    QtPlatform p;
    Journal journal;
    TForm1 w(p, {QStringLiteral("AUTOOFF")});
    showAndSettle(w);
    w.Session.Close();  // no scan tick in the way
    NotingTimer timer(p, journal, "tick", 10);
    const QString before = w.Edit1->text();
    const QString loading = QString::fromUtf8(w.StatusLanguage().status.MsgLoading);
    const QString over = QString::fromUtf8(w.StatusLanguage().status.MsgUpgradeOver);

    // The status line's paints, with what it showed and whether the thread was held; the
    // query goes out at its first progress paint, so it comes in during the transfer, and
    // so do the key and the timer.
    struct StatusPaint {
        QString text;
        bool whileHeld;
        qint64 atMs;
    };
    std::vector<StatusPaint> paints;
    std::unique_ptr<Reader> reader;
    struct Watch : QObject {
        std::function<void()> painted;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) painted();
            return false;
        }
    } watch;
    qint64 overPaintedAt = -1;
    watch.painted = [&] {
        paints.push_back({w.Panel14->text(), p.holding(), p.nowMs()});
        if (overPaintedAt < 0 && w.Panel14->text() == over) overPaintedAt = p.nowMs();
        if (!reader && w.Panel14->text().startsWith(loading)) {
            reader = std::make_unique<Reader>(p, *w.Panel14);
            timer.setEnabled(true);
            postKey(*w.Edit1, 'q');
        }
    };
    w.Panel14->installEventFilter(&watch);
    // When the key and the first tick were handled.
    qint64 keyAt = -1, firstTickAt = -1;
    QObject::connect(w.Edit1, &QLineEdit::textChanged, [&] {
        if (keyAt < 0) keyAt = p.nowMs();
    });
    timer.onTick = [&] {
        if (firstTickAt < 0) firstTickAt = p.nowMs();
    };

    w.Session.setUpgradeFile(file);
    w.Session.RunScript(PtyCom, {QStringLiteral("SEND3;1;NO;")});
    ASSERT_EQ(w.Session.job(), Job::UpgradeRun);
    EXPECT_TRUE(QTest::qWaitFor([&] { return keyAt >= 0 && firstTickAt >= 0; }, WaitLimitMs + 5000));
    w.Panel14->removeEventFilter(&watch);
    timer.setEnabled(false);

    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader->answered()) << "the query was not answered during the transfer";
    EXPECT_TRUE(reader->whileHeld());
    EXPECT_TRUE(reader->text().startsWith(loading)) << reader->text().toStdString();
    bool overPaintedWhileHeld = false;
    for (const StatusPaint& paint : paints) overPaintedWhileHeld |= paint.whileHeld && paint.text == over;
    EXPECT_TRUE(overPaintedWhileHeld) << "the end of the transfer was not painted during the 3000 ms";
    ASSERT_GE(overPaintedAt, 0);
    // The 3000 ms are held whole after the end text; a little slack for its paint.
    constexpr qint64 PauseMs = 3000, PaintSlackMs = 100;
    EXPECT_GE(keyAt, overPaintedAt + PauseMs - PaintSlackMs) << "a key was handled inside the transfer";
    EXPECT_GE(firstTickAt, overPaintedAt + PauseMs - PaintSlackMs) << "a tick ran inside the transfer";
    EXPECT_EQ(w.Edit1->text(), before + QLatin1Char('q'));
    w.Session.Close();
    EXPECT_GT(pty.received(), 0);
    EXPECT_EQ(journal.insideHold, 0);
}

// A device that talks faster than the line while a transfer holds the window: what waits
// for the hold's end stays within the port's bound, and the newest data arrives whole.
TEST(WindowHoldTest, AFloodDuringAHoldKeepsWhatWaitsBounded) {
    Pty pty;
    QtPlatform p;
    CommPort port(p);
    port.Port = PtyCom;
    ASSERT_TRUE(port.OpenPort());
    QByteArray delivered;
    port.setReceiveHandler([&](const char* bytes, int count) { delivered.append(bytes, count); });

    // Numbered lines, as fast as the pseudo-terminal takes them, for as long as the hold.
    std::atomic<bool> talking{true};
    QByteArray lastLine;
    std::thread talker([&] {
        for (int line = 0; talking; ++line) {
            lastLine = QByteArray::number(line).rightJustified(63, '.') + '\n';
            pty.send(lastLine);
        }
    });
    p.holdMs(4000);  // the window paints meanwhile, and every burst waits
    talking = false;
    talker.join();
    p.holdMs(HoldMs);  // the last burst's silence ends within the hold too

    qint64 last = -1;
    while (QTest::qWaitFor([&] { return delivered.size() != last; }, 1000)) last = delivered.size();
    EXPECT_LE(delivered.size(), 2 * MaxWaitingBytes) << "what waited during the hold was not bounded";
    EXPECT_TRUE(delivered.endsWith(lastLine)) << "the newest data did not arrive";
}

}  // namespace
