// The platform layer on the virtual backend: timers, the dispatch point, holding the
// window's thread, and the serial component Comm1 on a virtual line; and the console's
// line model, which needs no widget.

#include "platform/ConsoleText.h"
#include "platform/Timer.h"
#include "platform/VirtualPlatform.h"
#include "serial/CommPort.h"
#include "support/ScriptedDevice.h"

#include <QPaintEvent>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

using platform::BoxKind;
using platform::CommPort;
using platform::VirtualPlatform;

namespace {

// Records the virtual time of each tick and then hands control to a handler the test supplies, so
// one class serves the timer, dispatch, hold and box tests. It keeps a reference to the platform,
// so the platform must outlive it; the tests declare the platform first for that reason.
class CountingTimer : public platform::Timer {
public:
    CountingTimer(VirtualPlatform& vp, int intervalMs, bool enabled)
        : Timer(vp, intervalMs, enabled), vp_(vp) {}

    std::vector<qint64> ticks;  // the virtual time of each tick
    // Optional: with no handler set, a tick is just recorded. The handler gets the timer itself,
    // so a captureless lambda in a case table can change it.
    std::function<void(CountingTimer&)> onTick;

protected:
    void tick() override {
        // The time is stored before the handler runs. A handler that throws still leaves its tick
        // in the list, and a handler that reads ticks.size() finds the current tick counted.
        ticks.push_back(vp_.nowMs());
        if (onTick) onTick(*this);
    }

private:
    VirtualPlatform& vp_;
};

// first, first + step, ... up to last.
std::vector<qint64> every(qint64 first, qint64 step, qint64 last) {
    std::vector<qint64> times;
    for (qint64 t = first; t <= last; t += step) times.push_back(t);
    return times;
}

// ---------------------------------------------------------------- timers

TEST(VirtualTimer, FirstTickAfterTheIntervalThenEveryIntervalUntilDisabled) {
    VirtualPlatform vp;
    CountingTimer timer(vp, 100, true);
    // One millisecond short of the interval, so a timer that fired on start or a tick early would
    // show here. The next advance goes to 350, past the third tick and short of the fourth.
    vp.advance(99);
    EXPECT_TRUE(timer.ticks.empty());
    vp.advance(251);
    EXPECT_EQ(timer.ticks, (std::vector<qint64>{100, 200, 300}));
    timer.setEnabled(false);
    vp.advance(1000);
    EXPECT_EQ(timer.ticks.size(), 3u);
    // 99 + 251 + 1000: the clock moves on by the full amount even when no event is left to run.
    EXPECT_EQ(vp.nowMs(), 1350);
}

TEST(VirtualTimer, ADisabledTimerDoesNotFire) {
    VirtualPlatform vp;
    CountingTimer timer(vp, 100, false);
    vp.advance(1000);
    EXPECT_TRUE(timer.ticks.empty());
}

// A timer of 100 ms enabled at 0; at 60 ms the case does something to it.
TEST(VirtualTimer, ChangesWhileEnabledRestartOrKeepThePhase) {
    struct Case {
        const char* name;
        std::function<void(CountingTimer&)> at60;
        std::vector<qint64> ticks;  // up to 330 ms
    };
    // The count restarts from the moment of the change, not from the last tick. An interval of 50
    // set at 60 gives 110 first, an interval of 200 gives 260 and then 460, which is outside the
    // window, and off and on again gives 160. The two changes that set what is already set must
    // leave the first tick at 100.
    const Case cases[] = {
        {"same interval keeps the phase", [](CountingTimer& t) { t.setInterval(100); }, {100, 200, 300}},
        {"enabling an enabled timer keeps the phase", [](CountingTimer& t) { t.setEnabled(true); }, {100, 200, 300}},
        {"different interval restarts the count", [](CountingTimer& t) { t.setInterval(50); }, every(110, 50, 330)},
        {"longer interval restarts the count", [](CountingTimer& t) { t.setInterval(200); }, {260}},
        {"disable then enable restarts the count",
         [](CountingTimer& t) {
             t.setEnabled(false);
             t.setEnabled(true);
         },
         {160, 260}},
        {"disable stops it", [](CountingTimer& t) { t.setEnabled(false); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualPlatform vp;
        CountingTimer timer(vp, 100, true);
        vp.advance(60);
        c.at60(timer);
        // 60 + 270 = 330, the end of the window that the expected lists are cut to.
        vp.advance(270);
        EXPECT_EQ(timer.ticks, c.ticks);
    }
}

TEST(VirtualTimer, IntervalSetWhileDisabledAppliesFromTheNextStart) {
    VirtualPlatform vp;
    CountingTimer timer(vp, 100, false);
    vp.advance(50);
    // The clock is at 50 and the timer is off, so this must not start it. It is enabled at 150 and
    // ticks at 180 and 210 before the clock stops at 215; with the interval it was built with, the
    // first tick would be at 250 and the list would be empty.
    timer.setInterval(30);
    vp.advance(100);
    EXPECT_TRUE(timer.ticks.empty());
    timer.setEnabled(true);
    vp.advance(65);
    EXPECT_EQ(timer.ticks, (std::vector<qint64>{180, 210}));
}

// What a tick handler does to its own timer (the window's handlers all do this).
TEST(VirtualTimer, HandlerActingOnItsOwnTimer) {
    struct Case {
        const char* name;
        std::function<void(CountingTimer&)> handler;
        std::vector<qint64> ticks;  // up to 350 ms
    };
    // The handler runs in the middle of a tick, so a restart counts from that tick's time. The
    // risk checked here is a second pending tick: if re-enabling queued one beside the regular
    // next tick, times would appear twice. With an interval of 2 the expected list is 100, 102,
    // ... 350, which is 126 ticks; setting 2 again on each later tick changes nothing.
    const Case cases[] = {
        {"disables itself: no further tick", [](CountingTimer& t) { t.setEnabled(false); }, {100}},
        {"disables and re-enables itself: one tick per interval",
         [](CountingTimer& t) {
             t.setEnabled(false);
             t.setEnabled(true);
         },
         {100, 200, 300}},
        {"sets a short interval on itself, then the same again",
         [](CountingTimer& t) { t.setInterval(2); }, every(100, 2, 350)},
        {"disables itself, shortens the interval, enables itself",
         [](CountingTimer& t) {
             t.setEnabled(false);
             t.setInterval(2);
             t.setEnabled(true);
         },
         every(100, 2, 350)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualPlatform vp;
        CountingTimer timer(vp, 100, true);
        timer.onTick = c.handler;
        vp.advance(350);
        EXPECT_EQ(timer.ticks, c.ticks);
    }
}

TEST(VirtualTimer, DestroyedTimerLeavesNoTickBehind) {
    VirtualPlatform vp;
    // Held by pointer so that it can be destroyed at 50, while its first tick is still pending for
    // 100 and the platform lives on.
    auto timer = std::make_unique<CountingTimer>(vp, 100, true);
    vp.advance(50);
    timer.reset();
    vp.advance(500);  // would touch the freed timer if its tick were still queued
    EXPECT_EQ(vp.nowMs(), 550);
}

// ---------------------------------------------------------------- the dispatch point

TEST(DispatchPoint, AnExceptionInATickBecomesOneErrorBoxAndEndsTheHandler) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        // Left empty for the thrown int, so the exact comparison is skipped and the test asks
        // merely that the box says something.
        QString text;  // empty: any text
    };
    const Case cases[] = {
        {"run-time error", [] { throw platform::Error(QStringLiteral("'12a' is not a valid integer value")); },
         QStringLiteral("'12a' is not a valid integer value")},
        {"standard exception", [] { throw std::out_of_range("List index out of bounds (3)"); },
         QStringLiteral("List index out of bounds (3)")},
        {"anything thrown", [] { throw 42; }, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualPlatform vp;
        CountingTimer timer(vp, 100, true);
        // Set after the throwing call, so it stays false as long as the exception really cuts the
        // handler short.
        bool ranOn = false;
        timer.onTick = [&](CountingTimer&) {
            c.fail();
            ranOn = true;
        };
        vp.advance(150);
        // A fatal assertion, because the lines after it index boxes()[0].
        ASSERT_EQ(vp.boxes().size(), 1u);
        EXPECT_EQ(vp.boxes()[0].kind, BoxKind::Error);
        EXPECT_EQ(vp.boxes()[0].atMs, 100);
        if (!c.text.isEmpty()) {
            EXPECT_EQ(vp.boxes()[0].text, c.text);
        }
        EXPECT_FALSE(vp.boxes()[0].text.isEmpty());
        EXPECT_FALSE(ranOn);
        // The timer keeps its state: still enabled, it goes on ticking (and failing).
        EXPECT_TRUE(timer.enabled());
        // The clock goes from 150 to 250, which takes in the tick at 200. Its failure gives a
        // second box, so errors are not merged or shown just once.
        vp.advance(100);
        EXPECT_EQ(timer.ticks, (std::vector<qint64>{100, 200}));
        EXPECT_EQ(vp.boxes().size(), 2u);
    }
}

TEST(DispatchPoint, AHandlerThatStoppedItsTimerBeforeFailingStaysStopped) {
    VirtualPlatform vp;
    CountingTimer timer(vp, 100, true);
    // The change made before the throw is not rolled back. With the timer left enabled, 1000 ms
    // would bring ten ticks and ten boxes instead of one of each.
    timer.onTick = [](CountingTimer& t) {
        t.setEnabled(false);
        throw platform::Error(QStringLiteral("Cannot open file"));
    };
    vp.advance(1000);
    EXPECT_EQ(timer.ticks.size(), 1u);
    EXPECT_FALSE(timer.enabled());
    ASSERT_EQ(vp.boxes().size(), 1u);
    EXPECT_EQ(vp.boxes()[0].text, QStringLiteral("Cannot open file"));
}

// ---------------------------------------------------------------- driving virtual time

TEST(VirtualClock, RunUntilStopsAtTheEventThatMakesTheConditionHold) {
    VirtualPlatform vp;
    CountingTimer timer(vp, 100, true);
    // The condition is tested again as events run, so the clock halts at 200, the time of the
    // second tick, and not at the limit of 1000.
    EXPECT_TRUE(vp.runUntil([&] { return timer.ticks.size() == 2; }, 1000));
    EXPECT_EQ(vp.nowMs(), 200);

    // Checked before the first event: nothing runs.
    EXPECT_TRUE(vp.runUntil([] { return true; }, 1000));
    EXPECT_EQ(vp.nowMs(), 200);
    EXPECT_EQ(timer.ticks.size(), 2u);

    // Never holds: the whole limit passes, every event in it runs.
    EXPECT_FALSE(vp.runUntil([] { return false; }, 350));
    EXPECT_EQ(vp.nowMs(), 550);
    EXPECT_EQ(timer.ticks, every(100, 100, 500));
}

// ---------------------------------------------------------------- the serial component

struct Delivery {
    QByteArray bytes;
    qint64 atMs;
    bool operator==(const Delivery& other) const { return bytes == other.bytes && atMs == other.atMs; }
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to stay in
// the same namespace as Delivery. It prints the full size but at most 40 bytes of content, since
// one case compares deliveries of thousands of bytes.
void PrintTo(const Delivery& d, std::ostream* os) {
    *os << "{" << d.bytes.size() << " bytes \"" << d.bytes.left(40).toStdString()
        << (d.bytes.size() > 40 ? "..." : "") << "\" at " << d.atMs << " ms}";
}

// "ATI0\r" is 5 bytes: 0.43 ms on the wire, so the device has it at 1 ms.
constexpr qint64 ProbeOnWireMs = 1;
constexpr qint64 SilenceMs = VirtualPlatform::BurstSilenceMs;

// One component on port 3 with a scripted device at the other end. The port is set up but left
// closed, so each test chooses when to open it. comm is built from vp and is declared after it, so
// it is destroyed first, while the platform still exists.
class VirtualSerialTest : public ::testing::Test {
protected:
    void SetUp() override {
        vp.attach(3, device);
        comm.Port = 3;
        // Called when the platform delivers a burst, not when bytes reach the port, so the time
        // stored is the delivery time. The bytes are copied with their length, which keeps zero
        // bytes.
        comm.setReceiveHandler([this](const char* buffer, int length) {
            deliveries.push_back({QByteArray(buffer, length), vp.nowMs()});
        });
    }

    // Passes on WriteData's result, false when the port takes nothing. A string literal given here
    // is turned into a QByteArray up to its first zero byte.
    bool write(const QByteArray& bytes) { return comm.WriteData(bytes.constData(), int(bytes.size())); }

    VirtualPlatform vp;
    std::shared_ptr<ScriptedDevice> device = std::make_shared<ScriptedDevice>();
    CommPort comm{vp};
    std::vector<Delivery> deliveries;
};

TEST(VirtualSerial, OpenPortFailsWhenTheDeviceCannotBeOpened) {
    struct Case {
        const char* name;
        // Prepares port 4 in a fresh platform. other is a second component which the last case
        // uses to occupy the port; in the other cases it stays closed.
        std::function<void(VirtualPlatform&, CommPort& other)> setup;
        const char* reason;
    };
    const Case cases[] = {
        {"nothing attached", [](VirtualPlatform&, CommPort&) {}, "COM4: nothing is attached to this virtual port"},
        {"detached", [](VirtualPlatform& vp, CommPort&) {
             vp.attach(4, std::make_shared<ScriptedDevice>());
             vp.detach(4);
         }, "COM4: nothing is attached to this virtual port"},
        {"unopenable", [](VirtualPlatform& vp, CommPort&) {
             vp.attach(4, std::make_shared<ScriptedDevice>());
             vp.setUnopenable(4, true);
         }, "COM4 cannot be opened: the virtual device refuses it"},
        {"held by another component", [](VirtualPlatform& vp, CommPort& other) {
             vp.attach(4, std::make_shared<ScriptedDevice>());
             other.Port = 4;
             // ASSERT_TRUE needs a function returning void, which this lambda is. A failure leaves
             // the lambda, not the test around it.
             ASSERT_TRUE(other.OpenPort());
         }, "COM4 cannot be opened: another component holds it open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualPlatform world;
        CommPort other(world);
        CommPort port(world);
        c.setup(world, other);
        // Taken after the setup, because in the last case other has already opened the port once.
        // The failed attempt must leave the count where it was.
        const int opensBefore = world.openCount(4);
        port.Port = 4;
        EXPECT_FALSE(port.OpenPort());
        EXPECT_FALSE(port.IsOpen());
        EXPECT_EQ(port.OpenError(), QString::fromLatin1(c.reason));
        EXPECT_EQ(world.openCount(4), opensBefore);
        // Port 4 is open in the last case alone, held by other; the failed attempt must neither
        // open it nor take it away.
        EXPECT_EQ(world.isPortOpen(4), other.IsOpen());

        // Once the port opens, the reason is gone.
        other.ClosePort();
        world.setUnopenable(4, false);
        world.attach(4, std::make_shared<ScriptedDevice>());
        EXPECT_TRUE(port.OpenPort());
        EXPECT_EQ(port.OpenError(), QString());
    }
}

TEST_F(VirtualSerialTest, OpenPortOnAnOpenPortFailsAndLeavesItOpen) {
    ASSERT_TRUE(comm.OpenPort());
    // The second open must be a plain refusal. Closing and opening again behind the scenes would
    // also leave the port open, which is why the device's counts are checked: one open, no close.
    EXPECT_FALSE(comm.OpenPort());
    EXPECT_TRUE(comm.IsOpen());
    EXPECT_TRUE(vp.isPortOpen(3));
    EXPECT_EQ(vp.openCount(3), 1);
    EXPECT_EQ(device->openedCount(), 1);
    EXPECT_EQ(device->closedCount(), 0);
}

TEST_F(VirtualSerialTest, ClosePortOnAClosedPortDoesNothingAndThePortOpensAgain) {
    // Closing a port that was never opened must not reach the device, and of the two closes
    // further down just the first may. openCount adds up over the platform's life, so it is 2
    // after the second open.
    comm.ClosePort();
    EXPECT_EQ(device->closedCount(), 0);
    ASSERT_TRUE(comm.OpenPort());
    comm.ClosePort();
    comm.ClosePort();
    EXPECT_EQ(device->closedCount(), 1);
    EXPECT_FALSE(vp.isPortOpen(3));

    ASSERT_TRUE(comm.OpenPort());
    EXPECT_EQ(vp.openCount(3), 2);
    // Released by one component, the port can be taken by another.
    comm.ClosePort();
    CommPort other(vp);
    other.Port = 3;
    EXPECT_TRUE(other.OpenPort());
}

TEST_F(VirtualSerialTest, WriteDataOnAClosedPortSendsNothing) {
    // The refused bytes must not be kept for later either: the port is then opened and given 100
    // ms, far longer than 5 bytes need, and still nothing has been written or received.
    EXPECT_FALSE(write("ATI0\r"));
    ASSERT_TRUE(comm.OpenPort());
    vp.advance(100);
    EXPECT_TRUE(vp.written(3).isEmpty());
    EXPECT_TRUE(device->received().isEmpty());
}

// Three writes make two command lines. The nine bytes take under 1 ms at 11.52 bytes per ms, so
// all are there by 10 ms. The device has an answer for the first line alone, hence the single
// delivery.
TEST_F(VirtualSerialTest, SuccessiveWritesReachTheDeviceWholeAndInCallOrder) {
    device->on("ATI0\r", "OK\r\n", 20);
    ASSERT_TRUE(comm.OpenPort());
    EXPECT_TRUE(write("AT"));
    EXPECT_TRUE(write("I0\r"));
    EXPECT_TRUE(write("ATZ\r"));
    vp.advance(10);
    EXPECT_EQ(vp.written(3), QByteArray("ATI0\rATZ\r"));
    EXPECT_EQ(device->received(), QByteArray("ATI0\rATZ\r"));
    // A command split over two writes is still one command line to the device.
    EXPECT_EQ(device->lines(), (QByteArrayList{"ATI0\r", "ATZ\r"}));
    vp.advance(1000);
    EXPECT_EQ(deliveries.size(), 1u);
}

TEST_F(VirtualSerialTest, BytesReachTheDeviceAtTheLineRateAfterThoseAheadOfThem) {
    ASSERT_TRUE(comm.OpenPort());
    // The rate is 11.52 bytes per ms, so 1152 bytes take 100 ms. A write reaches the device as a
    // whole when its last byte is out: nothing is there at 99 ms. The second write waits behind
    // the first and ends at 100.17, which is reported as 101.
    write(QByteArray(1152, 'a'));  // 100 ms on the wire
    write("X\r");                  // 0.17 ms more
    vp.advance(99);
    EXPECT_TRUE(device->received().isEmpty());
    vp.advance(10);
    EXPECT_EQ(device->arrivals(), (std::vector<qint64>{100, 101}));
    EXPECT_EQ(device->received(), QByteArray(1152, 'a') + "X\r");
}

// Bytes from the device are gathered until 250 ms pass without a new one or the buffer is full;
// the handler then gets them in one call. In the first case the probe arrives at 1 and the answer
// at 21, so the delivery comes at 271. A full buffer goes out at once, without waiting for
// silence.
TEST(VirtualSerial, RepliesAreDeliveredInBurstsEndedBySilenceOrAFullBuffer) {
    struct Reply {
        QByteArray bytes;
        qint64 delayMs;
    };
    struct Case {
        const char* name;
        std::vector<Reply> replies;  // answers to "ATI0\r", delays from its arrival
        std::vector<Delivery> expected;
    };
    const QByteArray big(30000, 'x');
    // The length is given because the text holds zero bytes; taken as a C string it would end
    // after the A.
    const QByteArray withZeros("A\0B\0\r\n", 6);
    const qint64 at = ProbeOnWireMs;
    // With a gap of 249 ms, A arrives at 21 and B at 270, one millisecond before the silence would
    // have ended at 271; the wait starts anew and both go out at 520. With 300 ms, A leaves at 271
    // and B, arriving at 321, leaves at 571. Of the 30000 bytes, 22048 go out at 21 and the
    // remaining 7952 at 271.
    const Case cases[] = {
        {"one burst is one delivery, 250 ms after its last byte",
         {{"ATI0\r\r\nISDN TA V1\r\n\r\nOK\r\n", 20}},
         {{"ATI0\r\r\nISDN TA V1\r\n\r\nOK\r\n", at + 20 + SilenceMs}}},
        {"a gap under 250 ms joins two replies", {{"A", 20}, {"B", 20 + 249}}, {{"AB", at + 20 + 249 + SilenceMs}}},
        {"replies 300 ms apart are two deliveries",
         {{"A", 20}, {"B", 20 + 300}},
         {{"A", at + 20 + SilenceMs}, {"B", at + 20 + 300 + SilenceMs}}},
        {"30000 bytes in one go come as 22048 at once and the rest after the silence",
         {{big, 20}},
         {{big.left(VirtualPlatform::BurstMaxBytes), at + 20}, {big.mid(VirtualPlatform::BurstMaxBytes), at + 20 + SilenceMs}}},
        {"zero bytes inside a delivery are kept", {{withZeros, 20}}, {{withZeros, at + 20 + SilenceMs}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualPlatform world;
        auto ta = std::make_shared<ScriptedDevice>();
        // Several answers to the same command are all sent, each at its own delay from the
        // command's arrival, not from the answer before it.
        for (const Reply& r : c.replies) ta->on("ATI0\r", r.bytes, r.delayMs);
        world.attach(1, ta);
        // Port is not set here, so the test leans on a new component naming port 1, where the
        // device is attached.
        CommPort port(world);
        std::vector<Delivery> got;
        bool zeroAfter = true;
        port.setReceiveHandler([&](const char* buffer, int length) {
            got.push_back({QByteArray(buffer, length), world.nowMs()});
            // Reads one byte past the counted ones, which the component must provide. Once false
            // the flag stays false, so a single bad delivery among several is enough to fail the
            // case.
            zeroAfter = zeroAfter && buffer[length] == '\0';
        });
        ASSERT_TRUE(port.OpenPort());
        port.WriteData("ATI0\r", 5);
        world.advance(2000);
        EXPECT_EQ(got, c.expected);
        EXPECT_TRUE(zeroAfter) << "Buffer must hold a zero byte after the counted bytes";
    }
}

// A purge drops only what the driver holds; the port's reader takes every byte as it
// arrives, so the burst it is gathering (the read under way) is kept and delivered after
// its own silence, with whatever joins it before that.
TEST(VirtualSerial, PurgeInputKeepsTheReadUnderWay) {
    struct Reply {
        QByteArray bytes;
        qint64 delayMs;
    };
    struct Case {
        const char* name;
        std::vector<Reply> replies;  // answers to "ATI0\r", delays from its arrival
        // -1 picks the other way of purging below: many purges during a hold instead of one at a
        // set time.
        qint64 purgeAtMs;            // after the probe is on the wire
        std::vector<Delivery> expected;
    };
    const qint64 at = ProbeOnWireMs;
    // The single purge comes at 81 or 11 ms. In the first case "old" arrived at 21 and still goes
    // out at 271, while "new" arrives at 301, too late to join, and goes out at 551. In the second
    // "new" arrives at 201, inside the silence, so both go out together at 451. In the last,
    // purges fall between bytes arriving at 11, 31 and 51.
    const Case cases[] = {
        {"the burst gathered before the purge ends on its own silence",
         {{"old", 20}, {"new", 300}},
         80,
         {{"old", at + 20 + SilenceMs}, {"new", at + 300 + SilenceMs}}},
        {"bytes within its silence join it", {{"old", 20}, {"new", 200}}, 80, {{"oldnew", at + 200 + SilenceMs}}},
        {"a purge before the first byte changes nothing", {{"OK\r\n", 20}}, 10, {{"OK\r\n", at + 20 + SilenceMs}}},
        {"purges after every byte of a stream change nothing",
         {{"a", 10}, {"b", 30}, {"c", 50}},
         -1,
         {{"abc", at + 50 + SilenceMs}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualPlatform world;
        auto ta = std::make_shared<ScriptedDevice>();
        for (const Reply& r : c.replies) ta->on("ATI0\r", r.bytes, r.delayMs);
        world.attach(1, ta);
        CommPort port(world);
        std::vector<Delivery> got;
        port.setReceiveHandler([&](const char* buffer, int length) { got.push_back({QByteArray(buffer, length), world.nowMs()}); });
        ASSERT_TRUE(port.OpenPort());
        port.WriteData("ATI0\r", 5);
        if (c.purgeAtMs >= 0) {
            world.advance(at + c.purgeAtMs);
            port.PurgeInput();
        } else {
            // As a transfer does: the window's thread held, a purge every few milliseconds.
            for (int i = 0; i < 40; ++i) {
                // 40 holds of 2 ms cover the first 80 ms, past the last byte at 51. The burst ends
                // at 301, after the hold is over, so the delivery is not put off by it.
                world.holdMs(2);
                port.PurgeInput();
            }
        }
        world.advance(2000);
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(VirtualSerialTest, PurgeInputLeavesDeliveriesAlreadyWaitingForTheWindow) {
    device->on("ATI0\r", "OK\r\n", 20);
    ASSERT_TRUE(comm.OpenPort());
    write("ATI0\r");
    vp.holdMs(400);  // the burst ends at 271 while the window's thread is held
    // At 400 the burst is complete and queued for the window, no longer input in the port, so the
    // purge has no hold on it.
    comm.PurgeInput();
    // Advancing by 0 runs what is already due without moving the clock, so the delivery is stamped
    // 400, the end of the hold, and not 271, when the burst ended.
    vp.advance(0);
    EXPECT_EQ(deliveries, (std::vector<Delivery>{{"OK\r\n", 400}}));
}

TEST_F(VirtualSerialTest, AHangUpHandsOverWhatCameThenSaysTheLineIsLostAndSendsNothingMore) {
    device->on("ATI0\r", "OK\r\n", 20);
    std::vector<std::pair<QString, qint64>> lost;
    comm.setLineLostHandler([&](const QString& reason) { lost.emplace_back(reason, vp.nowMs()); });
    ASSERT_TRUE(comm.OpenPort());
    write("ATI0\r");
    vp.advance(100);  // "OK" has arrived, its burst is not over
    // The hang-up ends the burst at once: it is delivered at 100 instead of 271. LineLost()
    // answers true right away, but the handlers run in the advance that follows.
    vp.hangUp(3);
    EXPECT_TRUE(comm.LineLost());
    EXPECT_FALSE(write("AT&W0\r"));
    vp.advance(1000);
    EXPECT_EQ(deliveries, (std::vector<Delivery>{{"OK\r\n", 100}}));
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].second, 100);
    // The refused "AT&W0\r" must not show up in the record of what was written.
    EXPECT_EQ(vp.written(3), "ATI0\r");

    comm.ClosePort();  // a new open has a live line again
    EXPECT_FALSE(comm.LineLost());
    ASSERT_TRUE(comm.OpenPort());
    EXPECT_TRUE(write("ATI0\r"));
    // Closing, reopening and writing on the fresh line must not report the old loss a second time.
    EXPECT_EQ(lost.size(), 1u);
}

TEST_F(VirtualSerialTest, OutQueueCountFallsAtTheLineRate) {
    ASSERT_TRUE(comm.OpenPort());
    write(QByteArray(1152, 'a'));
    write(QByteArray(1152, 'b'));
    // Two writes of 1152 bytes drain at 11.52 bytes per ms as one queue: after 25 ms 288 are gone
    // and 2016 remain. At 199 ms 11.52 bytes remain and the count is 12, so a byte that is partly
    // out still counts as unsent.
    const struct {
        qint64 atMs;
        int unsent;
    } steps[] = {{0, 2304}, {25, 2016}, {50, 1728}, {100, 1152}, {150, 576}, {199, 12}, {200, 0}, {300, 0}};
    for (const auto& step : steps) {
        // The table holds absolute times and advance() takes a distance, so the steps must stay in
        // ascending order.
        vp.advance(step.atMs - vp.nowMs());
        EXPECT_EQ(comm.OutQueueCount(), step.unsent) << "at " << step.atMs << " ms";
    }
}

// PurgeOutput and ClosePort both drop what is not yet on the wire; what already went out
// still reaches the device.
TEST(VirtualSerial, UnsentBytesAreDropped) {
    struct Case {
        const char* name;
        std::function<void(CommPort&)> drop;
    };
    const Case cases[] = {
        {"PurgeOutput", [](CommPort& c) { c.PurgeOutput(); }},
        {"ClosePort", [](CommPort& c) { c.ClosePort(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualPlatform world;
        auto ta = std::make_shared<ScriptedDevice>();
        world.attach(1, ta);
        CommPort port(world);
        ASSERT_TRUE(port.OpenPort());
        // The temporary array is gone once this statement ends, yet its bytes travel for 100 ms
        // afterwards, so they have to be taken during the call.
        port.WriteData(QByteArray(1152, 'a').constData(), 1152);
        port.WriteData("ATZ\r", 4);
        world.advance(50);
        c.drop(port);
        EXPECT_EQ(port.OutQueueCount(), 0);
        world.advance(1000);
        // The drop comes at 50 ms, when half of the first write is out: 50 * 11.52 = 576 bytes.
        // Those arrive; the rest and the whole second write do not.
        EXPECT_EQ(ta->received(), QByteArray(576, 'a'));
        // written() records what the component accepted, so the dropped bytes are still in it. Use
        // received() to learn what got through.
        EXPECT_EQ(world.written(1), QByteArray(1152, 'a') + "ATZ\r");
    }
}

TEST_F(VirtualSerialTest, AfterPurgeOutputTheLineIsFreeAtOnce) {
    ASSERT_TRUE(comm.OpenPort());
    write(QByteArray(1152, 'a'));
    vp.advance(50);
    comm.PurgeOutput();
    write("ATI0\r");
    vp.advance(10);
    // The 576 bytes already out arrive at the moment of the purge, and the new command follows at
    // 51. If the line still counted as busy with the dropped bytes, it would arrive at 101.
    EXPECT_EQ(device->arrivals(), (std::vector<qint64>{50, 51}));
    EXPECT_EQ(device->received(), QByteArray(576, 'a') + "ATI0\r");
}

TEST_F(VirtualSerialTest, AClosedPortReceivesNothing) {
    device->on("ATI0\r", "OK\r\n", 20);
    ASSERT_TRUE(comm.OpenPort());
    write("ATI0\r");
    vp.advance(10);
    // The device got the command at 1 and answers at 21, when nobody has the port open. That
    // answer is lost, not stored for the next open.
    comm.ClosePort();
    vp.advance(1000);
    ASSERT_TRUE(comm.OpenPort());
    vp.advance(1000);
    EXPECT_TRUE(deliveries.empty());
}

TEST_F(VirtualSerialTest, ClosePortDropsTheBurstBeingGathered) {
    device->on("ATI0\r", "OK\r\n", 20);
    ASSERT_TRUE(comm.OpenPort());
    write("ATI0\r");
    vp.advance(100);
    // "OK" arrived at 21 and its burst would end at 271. Closing at 100 discards it, and reopening
    // at once must not let the old burst finish in the new session.
    comm.ClosePort();
    ASSERT_TRUE(comm.OpenPort());
    vp.advance(1000);
    EXPECT_TRUE(deliveries.empty());
}

TEST_F(VirtualSerialTest, DeliveriesWaitingForTheWindowStillArriveAfterClosePort) {
    device->on("ATI0\r", "OK\r\n", 20);
    ASSERT_TRUE(comm.OpenPort());
    write("ATI0\r");
    // The hold runs past 271, where the burst ends, so the bytes are already queued for the window
    // when the port closes. That is the difference from a burst still being gathered, which a
    // close throws away.
    vp.holdMs(400);
    comm.ClosePort();
    vp.advance(0);
    EXPECT_EQ(deliveries, (std::vector<Delivery>{{"OK\r\n", 400}}));
}

TEST_F(VirtualSerialTest, ADestroyedComponentGetsNoDeliveryLeftWaiting) {
    device->on("ATI0\r", "OK\r\n", 20);
    auto port = std::make_unique<CommPort>(vp);
    int calls = 0;
    port->Port = 3;
    port->setReceiveHandler([&](const char*, int) { ++calls; });
    ASSERT_TRUE(port->OpenPort());
    port->WriteData("ATI0\r", 5);
    vp.holdMs(400);
    // The delivery is queued and due at this point. Destroying the component must withdraw it,
    // since the handler it would call goes with the component, and must also release the port.
    port.reset();
    vp.advance(1000);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(vp.isPortOpen(3));
}

// ---------------------------------------------------------------- holding the window's thread

TEST_F(VirtualSerialTest, HoldRunsOnlyLineTrafficAndLeavesWindowEventsForAfterwards) {
    std::vector<std::string> log;
    CountingTimer fast(vp, 100, true);
    CountingTimer slow(vp, 350, true);
    fast.onTick = [&](CountingTimer& t) {
        t.setEnabled(false);
        log.push_back("fast tick at " + std::to_string(vp.nowMs()));
    };
    slow.onTick = [&](CountingTimer& t) {
        t.setEnabled(false);
        log.push_back("slow tick at " + std::to_string(vp.nowMs()));
    };
    comm.setReceiveHandler([&](const char* buffer, int length) {
        log.push_back("delivery " + std::string(buffer, size_t(length)) + " at " + std::to_string(vp.nowMs()));
    });
    device->on("ATI0\r", "ISDN", 49);  // at the port at 50, its burst ends at 300
    ASSERT_TRUE(comm.OpenPort());
    write("ATI0\r");

    vp.holdMs(500);
    EXPECT_EQ(vp.nowMs(), 500);
    // Nothing of the window may have run yet, even though three events are overdue.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(device->received(), QByteArray("ATI0\r"));  // the line ran during the hold

    vp.advance(0);
    EXPECT_EQ(log, (std::vector<std::string>{"fast tick at 500", "delivery ISDN at 500", "slow tick at 500"}));
}

TEST_F(VirtualSerialTest, ATimerThatFellDueDuringAHoldTicksOnceThenKeepsItsInterval) {
    CountingTimer timer(vp, 100, true);
    // Ticks at 100 to 500 would have been due during the hold. They shrink to a single one at 550,
    // and the interval counts on from there.
    vp.holdMs(550);
    vp.advance(250);
    EXPECT_EQ(timer.ticks, (std::vector<qint64>{550, 650, 750}));
}

// The port scan's way: a tick handler writes, waits with the thread held, writes again.
TEST_F(VirtualSerialTest, DeliveriesThatFallDueWhileAHandlerWaitsFollowItInOrder) {
    device->on("ATE1\r", "ATE1\r\r\nOK\r\n", 20);
    device->on("ATI0\r", "ATI0\r\r\nISDN TA V1\r\n", 20);
    ASSERT_TRUE(comm.OpenPort());
    CountingTimer probe(vp, 100, true);
    // The first command arrives at 101 and its answer's burst ends at 371; the second arrives at
    // 401 and its burst ends at 671. Both ends fall inside the waits, so the deliveries queue up
    // separately and are not joined.
    probe.onTick = [&](CountingTimer& t) {
        t.setEnabled(false);
        write("ATE1\r");
        comm.WaitMs(300);
        write("ATI0\r");
        comm.WaitMs(300);
        EXPECT_TRUE(deliveries.empty()) << "no delivery while the handler holds the thread";
    };
    vp.advance(100);
    // advance(100) was asked to stop at 100, but the tick at that time held the thread for 600 ms,
    // so the clock is further on when it returns.
    EXPECT_EQ(vp.nowMs(), 700);
    EXPECT_EQ(device->arrivals(), (std::vector<qint64>{101, 401}));
    vp.advance(0);
    EXPECT_EQ(deliveries,
              (std::vector<Delivery>{{"ATE1\r\r\nOK\r\n", 700}, {"ATI0\r\r\nISDN TA V1\r\n", 700}}));
}

// ---------------------------------------------------------------- line errors

TEST(LineErrorText, NamesTheErrorBitsInOrder) {
    const struct {
        quint32 word;
        const char* text;
    } cases[] = {
        {0, "Comm Event: NULL Error, EvtMask = 0"},
        {8, "Comm Event: CE_FRAME, EvtMask = 8"},
        {2, "Comm Event: CE_OVERRUN, EvtMask = 2"},
        {4, "Comm Event: CE_RXPARITY, EvtMask = 4"},
        {10, "Comm Event: CE_FRAME and CE_OVERRUN, EvtMask = 10"},
        {14, "Comm Event: CE_FRAME and CE_OVERRUN and CE_RXPARITY, EvtMask = 14"},
        {1, "Comm Event: EV_ERR Unknown EvtMask, EvtMask = 1"},
        {24, "Comm Event: CE_FRAME and EV_ERR Unknown EvtMask, EvtMask = 24"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::lineErrorText(c.word), QByteArray(c.text)) << c.word;
}

// ---------------------------------------------------------------- what the window showed

class PaintCounter : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

TEST(VirtualPlatformRecords, BoxesStatusTextsAndRepaintsInOrder) {
    VirtualPlatform vp;
    vp.advance(40);
    // No holding of boxes is set, so the call records the box and returns with the clock still at
    // 40.
    vp.showMessage(BoxKind::Warning, QStringLiteral("File not found ?!"));
    vp.statusShown(QStringLiteral("Erasing ......."));
    vp.advance(60);
    vp.showMessage(BoxKind::Error, QStringLiteral("      Modem detect error\rClick [COM PORT] to detect again."));
    vp.statusShown(QStringLiteral("UPGRADE ERROR."));

    ASSERT_EQ(vp.boxes().size(), 2u);
    EXPECT_EQ(vp.boxes()[0].kind, BoxKind::Warning);
    EXPECT_EQ(vp.boxes()[0].text, QStringLiteral("File not found ?!"));
    EXPECT_EQ(vp.boxes()[0].atMs, 40);
    EXPECT_EQ(vp.boxes()[1].kind, BoxKind::Error);
    EXPECT_EQ(vp.boxes()[1].atMs, 100);
    EXPECT_EQ(vp.statusTexts(), (QStringList{"Erasing .......", "UPGRADE ERROR."}));

    PaintCounter widget;
    widget.resize(50, 20);
    widget.show();
    // Qt paints a widget on repaint() when it is visible, and showing it brings paints of its own.
    // Waiting here gets those in before the starting count is taken.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    const int before = widget.paints;
    // -1 cannot equal a paint count, so the check also fails if the callback is never run.
    int paintsWhenPaintReturned = -1;
    vp.repaintNow([&] {
        widget.repaint();
        paintsWhenPaintReturned = widget.paints;
    });
    EXPECT_EQ(vp.repaintCount(), 1);
    EXPECT_EQ(paintsWhenPaintReturned, before + 1) << "the repaint must happen at once";
    EXPECT_EQ(widget.paints, before + 1) << "and only once";
    // The count goes up per call, whether or not the callback paints anything.
    vp.repaintNow([] {});
    EXPECT_EQ(vp.repaintCount(), 2);
}

// A box held open is a modal box a user reads: its loop runs the timers and the port's
// deliveries until OK, as the real box's event loop does; a box its handler opens on top
// is held in turn. Answered at once, nothing runs inside it.
TEST(VirtualPlatformRecords, AHeldBoxRunsTheTimersUntilItIsAnswered) {
    // Both ways of answering run the same script: 0 answers a box at once, 30000 keeps it open for
    // 30 seconds of virtual time.
    for (const qint64 holdMs : {qint64(0), qint64(30000)}) {
        SCOPED_TRACE(holdMs);
        VirtualPlatform vp;
        auto device = std::make_shared<ScriptedDevice>();
        vp.attach(2, device);
        CommPort port(vp);
        port.Port = 2;
        ASSERT_TRUE(port.OpenPort());
        CountingTimer timer(vp, 1000, true);
        timer.onTick = [&](CountingTimer& t) {
            // The write comes before the box, so the third tick's 3 bytes belong to the first
            // box's time and not to that of the box on top.
            port.WriteData("AT\r", 3);
            // Just the third tick opens a box. Its handler then stays inside showMessage while
            // later ticks run, so the timer must be able to tick again before the handler has
            // returned.
            if (t.ticks.size() == 3) vp.showMessage(BoxKind::Error, QStringLiteral("on top"));
        };
        vp.holdBoxesOpen(holdMs);
        vp.advance(500);
        vp.showMessage(BoxKind::Warning, QStringLiteral("read me"));

        ASSERT_EQ(vp.boxes().size(), holdMs > 0 ? 2u : 1u);
        const platform::RecordedBox& box = vp.boxes()[0];
        EXPECT_EQ(box.text, QStringLiteral("read me"));
        EXPECT_EQ(box.atMs, 500);
        EXPECT_EQ(box.writtenBefore, 0);
        // Ticks at 1000, 2000 and 3000 ms; the third opens a box on top, which is held in
        // turn, the ticks going on behind both; the first can be answered only once the
        // one on top is.
        const qint64 ticksWhileOpen = holdMs > 0 ? 3 + holdMs / 1000 : 0;
        EXPECT_EQ(box.closedAtMs, holdMs > 0 ? 3000 + holdMs : 500);
        EXPECT_EQ(qint64(timer.ticks.size()), ticksWhileOpen);
        EXPECT_EQ(box.writtenWhileOpen, 3 * ticksWhileOpen);
        EXPECT_EQ(vp.writtenTotal(), 3 * ticksWhileOpen);
        if (holdMs > 0) {
            EXPECT_EQ(vp.boxes()[1].atMs, 3000);
            EXPECT_EQ(vp.boxes()[1].closedAtMs, 3000 + holdMs);
            // The 30 ticks from 4000 to 33000 write 90 bytes behind the box on top.
            EXPECT_EQ(vp.boxes()[1].writtenWhileOpen, 3 * (holdMs / 1000));
        }
        // Once answered, the timer goes on as before.
        vp.advance(1000);
        EXPECT_EQ(qint64(timer.ticks.size()), ticksWhileOpen + 1);
    }
}

// Each run of the dialog takes the next queued answer, and std::nullopt in the queue stands for a
// user who cancels. An empty queue also gives a cancel, so a dialog nobody planned for does not
// block. The settings are recorded for all four runs, the cancelled ones included.
TEST(VirtualPlatformRecords, OpenDialogAnswersInOrderThenCancels) {
    VirtualPlatform vp;
    vp.queueDialogAnswer(QStringLiteral("/tmp/ta.bin"));
    vp.queueDialogAnswer(std::nullopt);
    vp.queueDialogAnswer(QStringLiteral("/tmp/init.bin"));
    platform::OpenDialogSettings settings;
    settings.filter = QStringLiteral("Upgrade file|*.bin|All files|*.*");
    settings.filterIndex = 2;
    settings.title = QStringLiteral("Open");

    EXPECT_EQ(vp.runOpenDialog(settings), std::optional<QString>(QStringLiteral("/tmp/ta.bin")));
    EXPECT_EQ(vp.runOpenDialog(settings), std::nullopt);
    EXPECT_EQ(vp.runOpenDialog(settings), std::optional<QString>(QStringLiteral("/tmp/init.bin")));
    EXPECT_EQ(vp.runOpenDialog(settings), std::nullopt);  // nothing queued: cancel
    ASSERT_EQ(vp.dialogsShown().size(), 4u);
    EXPECT_EQ(vp.dialogsShown()[0].filter, settings.filter);
    EXPECT_EQ(vp.dialogsShown()[0].filterIndex, 2);
    EXPECT_EQ(vp.dialogsShown()[0].title, QStringLiteral("Open"));
}

// ---------------------------------------------------------------- the console's line model

using platform::ConsoleText;

struct ConsoleAddCase {
    const char* what;
    QStringList adds;
    QString text;  // held, breaks as LF
    QStringList lines;
    // Counts a break as two characters, though text() holds it as one: "Memo1\n" has 6 characters
    // and a length of 7.
    int textLength;
};

TEST(ConsoleText, AddedTextBecomesLinesWithEveryBreakKindAsOne) {
    // Add() closes its text with a break, and a CR, LF, CR LF or CR CR LF counts as one break. CRs
    // before that closing group stand for themselves, so CR CR CR LF is two breaks. The final
    // break ends the last line and does not open another: "Memo1\n" is one line, while "OK\r\n"
    // plus the closing break gives "OK" and an empty one.
    const std::vector<ConsoleAddCase> cases = {
        {"nothing added", {}, "", {}, 0},
        {"one line", {"Memo1"}, "Memo1\n", {"Memo1"}, 7},
        {"each add is a line", {"ATI0", "OK"}, "ATI0\nOK\n", {"ATI0", "OK"}, 10},
        {"CR LF", {"A\r\nB"}, "A\nB\n", {"A", "B"}, 6},
        {"lone CR", {"A\rB"}, "A\nB\n", {"A", "B"}, 6},
        {"lone LF", {"A\nB"}, "A\nB\n", {"A", "B"}, 6},
        {"CR CR LF is one break", {"A\r\r\nB"}, "A\nB\n", {"A", "B"}, 6},
        {"CR CR is two breaks", {"A\r\rB"}, "A\n\nB\n", {"A", "", "B"}, 8},
        {"LF CR is two breaks", {"A\n\rB"}, "A\n\nB\n", {"A", "", "B"}, 8},
        {"LF LF is two breaks", {"A\n\nB"}, "A\n\nB\n", {"A", "", "B"}, 8},
        {"CR CR CR LF is two breaks", {"A\r\r\r\nB"}, "A\n\nB\n", {"A", "", "B"}, 8},
        {"empty line kept", {"A\r\n\r\nB"}, "A\n\nB\n", {"A", "", "B"}, 8},
        {"trailing break gives an empty line", {"OK\r\n"}, "OK\n\n", {"OK", ""}, 6},
        {"trailing CR joins the closing break", {"ATI0\r"}, "ATI0\n", {"ATI0"}, 6},
        {"leading break is an empty line", {"\r\nOK"}, "\nOK\n", {"", "OK"}, 6},
        {"empty add is an empty line", {""}, "\n", {""}, 2},
        {"characters kept as received",
         {QString::fromLatin1("A\xA0\tB\x01")},
         QString::fromLatin1("A\xA0\tB\x01\n"),
         {QString::fromLatin1("A\xA0\tB\x01")},
         7},
        // The echo's CR joins the break that ends its line.
        {"echo then answer",
         {"ATI0\r", "\r\nISDN TA 2.27\r\n\r\nOK\r\n"},
         "ATI0\n\nISDN TA 2.27\n\nOK\n\n",
         {"ATI0", "", "ISDN TA 2.27", "", "OK", ""},
         4 + 12 + 2 + 6 * 2},
    };
    for (const ConsoleAddCase& c : cases) {
        SCOPED_TRACE(c.what);
        ConsoleText console;
        for (const QString& text : c.adds) console.Add(text);
        EXPECT_EQ(console.text(), c.text);
        EXPECT_EQ(console.Lines(), c.lines);
        EXPECT_EQ(console.TextLength(), c.textLength);
        // A cleared console must equal a new one, with no line at all rather than one empty line.
        console.Clear();
        EXPECT_EQ(console.text(), QString());
        EXPECT_TRUE(console.Lines().isEmpty());
        EXPECT_EQ(console.TextLength(), 0);
    }
}

struct ConsoleWrapCase {
    const char* what;
    QString line;
    QStringList lines;
    int textLength;
};

TEST(ConsoleText, LinesLongerThan56CharactersWrapInPiecesOf56) {
    // The rows below are built from the number 56, so a different width has to stop the test here
    // instead of failing row by row.
    ASSERT_EQ(ConsoleText::WrapColumns, 56);
    const QString s55(55, 'a');
    const QString s56(56, 'a');
    const QString s112 = QString(56, 'c') + QString(56, 'd');
    // An exact multiple of 56 gives no empty piece at the end: 112 characters are two lines, 120
    // are 56 + 56 + 8. The length stays that of the text plus 2 for the closing break, so 120
    // characters give 122.
    const std::vector<ConsoleWrapCase> cases = {
        {"55 fit", s55, {s55}, 57},
        {"56 fit", s56, {s56}, 58},
        {"57 wrap", s56 + "b", {s56, "b"}, 59},
        {"112 are two full pieces", s112, {QString(56, 'c'), QString(56, 'd')}, 114},
        {"120 are three", QString(112, 'c') + "12345678", {QString(56, 'c'), QString(56, 'c'), "12345678"}, 122},
        {"each line wraps on its own", s56 + "x\r\n" + s56 + "y", {s56, "x", s56, "y"}, 57 + 2 + 57 + 2},
    };
    for (const ConsoleWrapCase& c : cases) {
        SCOPED_TRACE(c.what);
        ConsoleText console;
        console.Add(c.line);
        EXPECT_EQ(console.Lines(), c.lines);
        // Wrapping only shows a line in pieces; it adds no break to what is held.
        EXPECT_EQ(console.TextLength(), c.textLength);
    }
}

struct ConsoleTypeCase {
    const char* what;
    QStringList addsFirst;
    // Bytes rather than text, since Type() takes one key at a time; '\r' is Enter and '\b' is
    // Backspace.
    QByteArray keys;
    QString text;
    QStringList lines;
    int textLength;
};

TEST(ConsoleText, TypedKeysGoOntoTheOpenLine) {
    // Typed text has no closing break until Enter, so "ATZ" has length 3 and "ATZ\r" has 5.
    // Backspace works on the open line and stops at a break. A typed LF is ignored, unlike an LF
    // inside added text. Bytes such as 0x85 are dropped as control codes, while 0xA0 and 0xE9 are
    // kept as Latin-1 characters.
    const std::vector<ConsoleTypeCase> cases = {
        {"letters", {}, "ATZ", "ATZ", {"ATZ"}, 3},
        {"Enter ends the line", {}, "ATZ\r", "ATZ\n", {"ATZ"}, 5},
        {"after Enter a new line opens", {}, "AT\rOK", "AT\nOK", {"AT", "OK"}, 6},
        {"Enter alone is an empty line", {}, "\r", "\n", {""}, 2},
        {"Backspace takes back the last character", {}, "ATX\b", "AT", {"AT"}, 2},
        {"Backspace on an empty console", {}, "\b\b", "", {}, 0},
        {"Backspace stops at the line's start", {}, "A\b\b", "", {}, 0},
        {"Backspace does not reach back over a break", {}, "AT\r\bO", "AT\nO", {"AT", "O"}, 5},
        {"Backspace after an added line", {"OK"}, "\b", "OK\n", {"OK"}, 4},
        {"typing after an added line opens a new one", {"OK"}, "AT", "OK\nAT", {"OK", "AT"}, 6},
        {"Latin-1 letter and no-break space", {}, "\xE9\xA0", QString::fromLatin1("\xE9\xA0"),
         {QString::fromLatin1("\xE9\xA0")}, 2},
        {"space is printable", {}, "A B", "A B", {"A B"}, 3},
        {"control bytes change nothing", {}, QByteArray("A\x01\t\n\x1B\x7F\x85\0B", 9), "AB", {"AB"}, 2},
        {"typed line wraps at 56", {}, QByteArray(57, 'k'), QString(57, 'k'), {QString(56, 'k'), "k"}, 57},
    };
    for (const ConsoleTypeCase& c : cases) {
        SCOPED_TRACE(c.what);
        ConsoleText console;
        for (const QString& text : c.addsFirst) console.Add(text);
        // Where char is signed, bytes above 0x7F arrive as negative numbers; the Latin-1 row shows
        // that they must still map to their characters.
        for (const char key : c.keys) console.Type(key);
        EXPECT_EQ(console.text(), c.text);
        EXPECT_EQ(console.Lines(), c.lines);
        EXPECT_EQ(console.TextLength(), c.textLength);
    }
}

TEST(ConsoleText, BackspaceTakesACharacterBeyond16BitsWhole) {
    // The second character takes two UTF-16 units in a QString. Removing one unit per Backspace
    // would leave half of it behind after the A.
    ConsoleText console = ConsoleText::holding(QStringLiteral("A") + QString::fromUcs4(U"\U0001F600"));
    console.Type(8);
    EXPECT_EQ(console.text(), QStringLiteral("A"));
}

// Add() looks at how the text ends. After an open line it puts the break in front and leaves its
// own line open; after a break it appends the line and closes it. Both ways give the same Lines(),
// so text() and the length are what tell them apart.
TEST(ConsoleText, AnUnfinishedTypedLineIsEndedBeforeTheAddedLine) {
    ConsoleText console;
    for (const char key : QByteArray("AT")) console.Type(key);
    console.Add("OK");
    EXPECT_EQ(console.Lines(), (QStringList{"AT", "OK"}));
    // From then on each added line puts its break first, so the last one stays open.
    console.Add("X");
    EXPECT_EQ(console.text(), QStringLiteral("AT\nOK\nX"));
    EXPECT_EQ(console.Lines(), (QStringList{"AT", "OK", "X"}));
    // Three pieces of 2, 2 and 1 characters with two breaks of 2 each make 9; there is no break
    // after the X.
    EXPECT_EQ(console.TextLength(), 2 + 2 + 2 + 2 + 1);
    // With a break typed first the added line follows without an empty one.
    console.Clear();
    for (const char key : QByteArray("AT\r")) console.Type(key);
    console.Add("OK");
    EXPECT_EQ(console.Lines(), (QStringList{"AT", "OK"}));
}

TEST(ConsoleText, HoldingTakesTheTextAsItStands) {
    // Only LF breaks a held line; the console widget's document has no other break.
    const ConsoleText console = ConsoleText::holding(QStringLiteral("A\rB\nC\n"));
    EXPECT_EQ(console.text(), QStringLiteral("A\rB\nC\n"));
    EXPECT_EQ(console.Lines(), (QStringList{"A\rB", "C"}));
    EXPECT_EQ(console.TextLength(), 8);
}

}  // namespace
