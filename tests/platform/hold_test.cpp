// The Qt backend's holds in real time (Qt's offscreen platform): while the window's thread
// is held, its widgets paint and answer queries, and no handler of the program runs; input,
// timer ticks and serial deliveries that came meanwhile run after the hold, in the order
// they came. Serial lines are pseudo-terminals whose master side the test holds. The
// window itself held by a transfer is tests/ui/window_hold_test.cpp.

#include "platform/Timer.h"
#include "serial/CommPort.h"
#include "serial/ThreadedSerial.h"
#include "support/HoldProbes.h"
#include "widgets/QtPlatform.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSocketNotifier>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace platform;

constexpr int HoldMs = 600;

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

void postClick(QWidget& w) {
    const QPointF at(10, 10);
    QCoreApplication::postEvent(&w, new QMouseEvent(QEvent::MouseButtonPress, at, w.mapToGlobal(at), Qt::LeftButton,
                                                    Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(&w, new QMouseEvent(QEvent::MouseButtonRelease, at, w.mapToGlobal(at), Qt::LeftButton,
                                                    Qt::NoButton, Qt::NoModifier));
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
