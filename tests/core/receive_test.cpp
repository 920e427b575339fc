// The receive side of the session: the two receive handlers, the reply matcher across
// deliveries, WaitString, ClearBuffer, and the console's rules (a line per delivery, the
// text up to a zero byte, emptied above 1000 characters).
//
// The matcher, its receive area and its awaited text lie below the session's face: no
// job's result tells which byte completed a reply. These tests reach them through
// inside(session) and feed the handlers directly; what the console holds is read through
// the face (Console()) and the observer.

#include "SessionFixture.h"

#include "support/ScriptedDevice.h"

#include <string>
#include <vector>

namespace {

using Handler = TaSession::ReceiveHandler;
const Handler Logging = SessionInternals::LoggingHandler;
const Handler Quiet = SessionInternals::QuietHandler;

class ReceiveTest : public SessionFixture {
protected:
    void deliver(Handler handler, const QByteArray& bytes) { (session.*handler)(bytes.constData(), int(bytes.size())); }

    // The receive area read as a NUL-terminated text from position 0.
    QByteArray rxText() const { return QByteArray(inside(session).RxBuf.data()); }

    QStringList consoleLines() const { return session.Console().Lines(); }
};

// ---------------------------------------------------------------- the matcher

struct MatchCase {
    const char* name;
    Handler handler;
    const char* expected;
    std::vector<QByteArray> deliveries;
    int rxCountBefore;  // where the quiet handler starts writing
    bool matched;
};

void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class MatcherTest : public ReceiveTest, public ::testing::WithParamInterface<MatchCase> {};

// A match sets GotData and shortens Timer1 so that the step waiting on it goes on at once.
TEST_P(MatcherTest, CompletesOnlyOnTheAwaitedText) {
    const MatchCase& c = GetParam();
    const int intervalBefore = inside(session).Timer1.interval();
    ASSERT_NE(intervalBefore, 2);
    inside(session).WaitString(c.expected);
    inside(session).RxCount = c.rxCountBefore;

    for (const QByteArray& bytes : c.deliveries) deliver(c.handler, bytes);

    EXPECT_EQ(inside(session).GotData, c.matched ? 1 : 0);
    EXPECT_EQ(inside(session).Timer1.interval(), c.matched ? 2 : intervalBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Deliveries, MatcherTest,
    ::testing::Values(
        MatchCase{"CrLfOkCrLfLogging", Logging, "OK", {"\r\nOK\r\n"}, 0, true},
        MatchCase{"CrLfOkCrLfQuiet", Quiet, "OK", {"\r\nOK\r\n"}, 0, true},
        MatchCase{"OOKLogging", Logging, "OK", {"OOK"}, 0, false},
        MatchCase{"OOKQuiet", Quiet, "OK", {"OOK"}, 0, false},
        // The breaking byte is not tried again, but a later start is.
        MatchCase{"OOKOK", Logging, "OK", {"OOKOK"}, 0, true},
        MatchCase{"BreakingByteNotRetried", Quiet, "ISDN", {"ISISDN"}, 0, false},
        // The logging handler writes each delivery from position 0: no successor byte.
        MatchCase{"OThenKLogging", Logging, "OK", {"O", "K"}, 0, false},
        MatchCase{"OThenKQuiet", Quiet, "OK", {"O", "K"}, 0, true},
        MatchCase{"SplitWordQuiet", Quiet, "driver", {"load new dri", "ver"}, 0, true},
        MatchCase{"SplitWordLogging", Logging, "driver", {"load new dri", "ver"}, 0, false},
        MatchCase{"CaseSensitive", Logging, "OK", {"ok"}, 0, false},
        MatchCase{"EmptyExpectedLogging", Logging, "", {"OK", QByteArray(1, '\0'), "\r\n"}, 0, false},
        MatchCase{"EmptyExpectedQuiet", Quiet, "", {"OK", QByteArray(1, '\0'), "\r\n"}, 0, false},
        MatchCase{"ZeroByteBefore", Logging, "OK", {QByteArray("A\0OK", 4)}, 0, true},
        MatchCase{"ZeroByteBetween", Logging, "OK", {QByteArray("O\0K", 3)}, 0, false},
        MatchCase{"EndOfWindowQuiet", Quiet, "OK", {"OK"}, 9998, true},
        MatchCase{"WrapInsideDelivery", Quiet, "OK", {"OK"}, 9999, false},
        MatchCase{"WrapBetweenDeliveries", Quiet, "OK", {"O", "K"}, 9999, false}),
    [](const ::testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

TEST_F(ReceiveTest, MatchStaysArmedUntilTheNextWaitString) {
    inside(session).WaitString("OK");
    deliver(Logging, "\r\nOK\r\n");
    ASSERT_EQ(inside(session).GotData, 1);

    deliver(Logging, "more text");
    EXPECT_EQ(inside(session).GotData, 1) << "a later byte must not clear GotData";
    EXPECT_EQ(inside(session).LinePos, 0);

    inside(session).WaitString("OK");
    EXPECT_EQ(inside(session).GotData, 0);
    EXPECT_EQ(QByteArray(inside(session).LineBuf.data()), "OK");
}

TEST_F(ReceiveTest, WaitStringLeavesTheReceiveAreaAlone) {
    deliver(Quiet, "abc");
    inside(session).WaitString("driver");
    EXPECT_EQ(inside(session).RxCount, 3);
    EXPECT_EQ(rxText().left(3), "abc");
}

TEST_F(ReceiveTest, MatchGoesOnFromLoggingIntoQuietDelivery) {
    // The quiet handler writes on at the next position, the direct successor.
    inside(session).WaitString("OK");
    deliver(Logging, "O");
    deliver(Quiet, "K");
    EXPECT_EQ(inside(session).GotData, 1);
}

// ---------------------------------------------------------------- where the bytes go

TEST_F(ReceiveTest, LoggingHandlerWritesFromPositionZeroWithoutTerminator) {
    deliver(Logging, "ABCDEFGH");
    deliver(Logging, "xy");
    EXPECT_EQ(inside(session).RxCount, 2);
    EXPECT_EQ(rxText(), "xyCDEFGH");
}

TEST_F(ReceiveTest, QuietHandlerWritesOnAndWrapsAfter9999) {
    inside(session).RxCount = 9998;
    deliver(Quiet, "ABC");
    EXPECT_EQ(inside(session).RxBuf[9998], 'A');
    EXPECT_EQ(inside(session).RxBuf[9999], 'B');
    EXPECT_EQ(inside(session).RxBuf[0], 'C');
    EXPECT_EQ(inside(session).RxBuf[10000], '\0');
    EXPECT_EQ(inside(session).RxCount, 1);
}

TEST_F(ReceiveTest, QuietHandlerShowsNothing) {
    deliver(Quiet, "ISDN TA\r\n");
    EXPECT_TRUE(consoleLines().isEmpty());
    EXPECT_TRUE(observer.console.isEmpty());
}

TEST_F(ReceiveTest, ZeroByteEndsTheConsoleTextButNotTheReceivedBytes) {
    const QByteArray bytes("AB\0CD", 5);
    deliver(Logging, bytes);

    EXPECT_EQ(consoleLines(), QStringList{"AB"});
    EXPECT_EQ(observer.console, QStringList{"AB"});
    EXPECT_EQ(QByteArray(inside(session).RxBuf.data(), 5), bytes);
    EXPECT_EQ(inside(session).RxCount, 5);
}

TEST_F(ReceiveTest, EachDeliveryIsANewConsoleLine) {
    deliver(Logging, "ATI0\r");
    deliver(Logging, "\r\nISDN TA V1\r\n");
    // The break that ends the second delivery and the one the console adds make an empty line.
    EXPECT_EQ(consoleLines(), (QStringList{"ATI0", "", "ISDN TA V1", ""}));
    EXPECT_EQ(observer.console, (QStringList{"ATI0\r", "\r\nISDN TA V1\r\n"}));
}

struct ConsoleCase {
    const char* name;
    int heldChars;  // the console's length before the delivery
    bool emptied;
};

void PrintTo(const ConsoleCase& c, std::ostream* os) { *os << c.name; }

class ConsoleLimitTest : public ReceiveTest, public ::testing::WithParamInterface<ConsoleCase> {};

TEST_P(ConsoleLimitTest, EmptiedOnlyAboveOneThousandCharacters) {
    const ConsoleCase& c = GetParam();
    // One line and its break, which counts as two characters.
    inside(session).consoleAdd(QString(c.heldChars - 2, QLatin1Char('x')));
    ASSERT_EQ(session.Console().TextLength(), c.heldChars);
    const int clears = observer.consoleClears;

    deliver(Logging, "NEW");

    const QStringList lines = consoleLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), "NEW");
    EXPECT_EQ(lines.first() == "NEW", c.emptied);
    EXPECT_EQ(observer.consoleClears - clears, c.emptied ? 1 : 0) << "the observer is told of the emptying";
}

INSTANTIATE_TEST_SUITE_P(Held, ConsoleLimitTest,
                         ::testing::Values(ConsoleCase{"Exactly1000", 1000, false},
                                           ConsoleCase{"Over1000", 1001, true}),
                         [](const ::testing::TestParamInfo<ConsoleCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- ClearBuffer

TEST_F(ReceiveTest, ClearBufferThenShortDeliveryReadsExactlyIt) {
    deliver(Logging, QByteArray(30, 'o'));
    inside(session).ClearBuffer();
    EXPECT_EQ(rxText(), "");

    deliver(Logging, "ABCD");
    EXPECT_EQ(rxText(), "ABCD");
    for (int i = 4; i <= 10; ++i) EXPECT_EQ(inside(session).RxBuf[size_t(i)], '\0') << "position " << i;
}

TEST_F(ReceiveTest, ClearBufferThenLongDeliveryReadsOnIntoOlderBytes) {
    deliver(Logging, QByteArray(30, 'o'));
    inside(session).ClearBuffer();

    const QByteArray twenty("0123456789abcdefghij");
    deliver(Logging, twenty);
    EXPECT_EQ(rxText(), twenty + QByteArray(10, 'o'));
}

TEST_F(ReceiveTest, ClearBufferKeepsRxCountSoQuietDeliveriesStillReadEmpty) {
    deliver(Quiet, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    inside(session).ClearBuffer();
    EXPECT_EQ(inside(session).RxCount, 26);
    deliver(Quiet, "more");
    EXPECT_EQ(rxText(), "");
}

// ---------------------------------------------------------------- through the serial port

// Bursts further apart than the port's silence come as two deliveries: the logging handler
// shows two lines and, writing each from position 0, cannot match across them; the quiet
// handler can.
class ReceivePortTest : public ReceiveTest {
protected:
    void SetUp() override {
        device = std::make_shared<ScriptedDevice>();
        device->on("GO\r", "O", 10);
        device->on("GO\r", "K", 600);
        vp.attach(5, device);
        inside(session).Comm1.Port = 5;
        ASSERT_TRUE(inside(session).Comm1.OpenPort());
        inside(session).WaitString("OK");
    }

    void sendGo() {
        inside(session).Comm1.WriteData("GO\r", 3);
        vp.advance(2000);
    }

    std::shared_ptr<ScriptedDevice> device;
};

TEST_F(ReceivePortTest, LoggingHandlerSeesTwoDeliveriesAndNoMatch) {
    sendGo();
    EXPECT_EQ(consoleLines(), (QStringList{"O", "K"}));
    EXPECT_EQ(observer.console, (QStringList{"O", "K"}));
    EXPECT_EQ(inside(session).GotData, 0);
}

TEST_F(ReceivePortTest, QuietHandlerMatchesAcrossTheDeliveries) {
    inside(session).setReceiveHandler(Quiet);
    sendGo();
    EXPECT_TRUE(consoleLines().isEmpty());
    EXPECT_EQ(inside(session).GotData, 1);
}

}  // namespace
