// The receive side: both receive handlers, the reply matcher across deliveries, the
// console log rule, WaitString and ClearBuffer.

#include "support/WindowFixture.h"
#include "support/ScriptedDevice.h"
#include "support/SerialPrinters.h"

#include <string>
#include <vector>

namespace {

using Handler = TaSession::ReceiveHandler;
// The logging handler writes each delivery from position 0 of RxBuf and adds its text to the
// console.
const Handler Logging = SessionInternals::LoggingHandler;
// The quiet handler writes on from RxCount and leaves the console alone. The difference in
// position decides whether a match can span two deliveries.
const Handler Quiet = SessionInternals::QuietHandler;

// Starts the window for each test and hands bytes straight to a handler, so no port or timing
// takes part.
class ReceiveTest : public WindowFixture {
protected:
    void SetUp() override { start(); }

    // Calls the handler named by the test, whichever one the session has installed. The size is
    // passed along, so zero bytes inside a delivery count as data.
    void deliver(Handler handler, const QByteArray& bytes) { (form->Session.*handler)(bytes.constData(), int(bytes.size())); }

    // RxBuf read as a NUL-terminated text from position 0.
    QByteArray rxText() const { return QByteArray(inside(form->Session).RxBuf.data()); }
};

// ---- the matcher

struct MatchCase {
    const char* name;
    Handler handler;
    const char* expected;
    // Each element is one call of the handler, so {"O", "K"} and {"OK"} are different inputs.
    std::vector<QByteArray> deliveries;
    int rxCountBefore;  // where the quiet handler starts writing
    bool matched;
};

// Found by GoogleTest through the argument type; a failure then names the case instead of dumping
// the bytes of the struct.
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class MatcherTest : public ReceiveTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(MatcherTest, CompletesOnlyOnTheAwaitedText) {
    const MatchCase& c = GetParam();
    const int intervalBefore = inside(form->Session).Timer1.interval();
    // A match sets the interval to 2. If it were 2 already, the check at the end could not tell a
    // match from a miss.
    ASSERT_NE(intervalBefore, 2);
    inside(form->Session).WaitString(c.expected);
    inside(form->Session).RxCount = c.rxCountBefore;

    for (const QByteArray& bytes : c.deliveries) deliver(c.handler, bytes);

    EXPECT_EQ(inside(form->Session).GotData, c.matched ? 1 : 0);
    EXPECT_EQ(inside(form->Session).Timer1.interval(), c.matched ? 2 : intervalBefore);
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
    inside(form->Session).WaitString("OK");
    deliver(Logging, "\r\nOK\r\n");
    ASSERT_EQ(inside(form->Session).GotData, 1);

    deliver(Logging, "more text");
    EXPECT_EQ(inside(form->Session).GotData, 1) << "a later byte must not clear GotData";
    // "more text" has no capital O, so no new partial match begins.
    EXPECT_EQ(inside(form->Session).LinePos, 0);

    // Only this call takes GotData back to 0, so a caller must wait anew before each reply it
    // wants to detect.
    inside(form->Session).WaitString("OK");
    EXPECT_EQ(inside(form->Session).GotData, 0);
    EXPECT_EQ(QByteArray(inside(form->Session).LineBuf.data()), "OK");
}

// Arming the matcher neither moves the write position nor erases bytes, so text received earlier
// can still be read after it.
TEST_F(ReceiveTest, WaitStringLeavesTheReceiveAreaAlone) {
    deliver(Quiet, "abc");
    inside(form->Session).WaitString("driver");
    EXPECT_EQ(inside(form->Session).RxCount, 3);
    EXPECT_EQ(rxText().left(3), "abc");
}

TEST_F(ReceiveTest, MatchGoesOnFromLoggingIntoQuietDelivery) {
    // The quiet handler writes on at the next position, the direct successor.
    inside(form->Session).WaitString("OK");
    // This leaves RxCount at 1, so the quiet K goes to position 1, right behind the O at 0.
    deliver(Logging, "O");
    deliver(Quiet, "K");
    EXPECT_EQ(inside(form->Session).GotData, 1);
}

// ---- where the bytes go

TEST_F(ReceiveTest, LoggingHandlerWritesFromPositionZeroWithoutTerminator) {
    deliver(Logging, "ABCDEFGH");
    // Only positions 0 and 1 are overwritten and no zero is added, so the tail of the longer
    // delivery stays readable. RxCount is the length of the latest delivery, 2, not the sum 10.
    deliver(Logging, "xy");
    EXPECT_EQ(inside(form->Session).RxCount, 2);
    EXPECT_EQ(rxText(), "xyCDEFGH");
}

TEST_F(ReceiveTest, QuietHandlerWritesOnAndWrapsAfter9999) {
    // Three bytes from 9998 fill 9998, 9999 and 0, which leaves 1 as the next position. Position
    // 10000 takes no data and stays zero, so a text read from any position ends there at the
    // latest.
    inside(form->Session).RxCount = 9998;
    deliver(Quiet, "ABC");
    EXPECT_EQ(inside(form->Session).RxBuf[9998], 'A');
    EXPECT_EQ(inside(form->Session).RxBuf[9999], 'B');
    EXPECT_EQ(inside(form->Session).RxBuf[0], 'C');
    EXPECT_EQ(inside(form->Session).RxBuf[10000], '\0');
    EXPECT_EQ(inside(form->Session).RxCount, 1);
}

TEST_F(ReceiveTest, QuietHandlerShowsNothing) {
    inside(form->Session).consoleClear();
    deliver(Quiet, "ISDN TA\r\n");
    EXPECT_EQ(form->Memo1->TextLength(), 0);
}

TEST_F(ReceiveTest, ZeroByteEndsTheConsoleTextButNotTheReceivedBytes) {
    inside(form->Session).consoleClear();
    // The explicit 5 keeps "CD"; without it the array would end at the zero and the test would
    // prove nothing.
    const QByteArray bytes("AB\0CD", 5);
    deliver(Logging, bytes);

    EXPECT_EQ(form->Memo1->Lines(), QStringList{"AB"});
    EXPECT_EQ(QByteArray(inside(form->Session).RxBuf.data(), 5), bytes);
    EXPECT_EQ(inside(form->Session).RxCount, 5);
}

TEST_F(ReceiveTest, EachDeliveryIsANewConsoleLine) {
    inside(form->Session).consoleClear();
    deliver(Logging, "ATI0\r");
    // The CR LF in front of the version makes the empty second line; the lone CR that ended the
    // first delivery adds none.
    deliver(Logging, "\r\nISDN TA V1\r\n");
    // The break that ends the second delivery and the one the console adds make an empty line.
    EXPECT_EQ(form->Memo1->Lines(), (QStringList{"ATI0", "", "ISDN TA V1", ""}));
}

struct ConsoleCase {
    const char* name;
    int heldChars;  // TextLength of the console before the delivery
    bool emptied;
};

void PrintTo(const ConsoleCase& c, std::ostream* os) { *os << c.name; }

class ConsoleLimitTest : public ReceiveTest, public ::testing::WithParamInterface<ConsoleCase> {};

// The length is tested before the new text is added: with 1000 held, "NEW" takes the console past
// the limit and the old line still stays, while 1001 empties it first.
TEST_P(ConsoleLimitTest, EmptiedOnlyAboveOneThousandCharacters) {
    const ConsoleCase& c = GetParam();
    inside(form->Session).consoleClear();
    // One line and its break, which counts as two characters.
    inside(form->Session).consoleAdd(QString(c.heldChars - 2, QLatin1Char('x')));
    // Guards the sum above: 998 letters and a break of two make 1000.
    ASSERT_EQ(form->Memo1->TextLength(), c.heldChars);

    deliver(Logging, "NEW");

    const QStringList lines = form->Memo1->Lines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), "NEW");
    // "NEW" is the last line either way; it is also the first only when the old line is gone.
    EXPECT_EQ(lines.first() == "NEW", c.emptied);
}

INSTANTIATE_TEST_SUITE_P(Held, ConsoleLimitTest,
                         ::testing::Values(ConsoleCase{"Exactly1000", 1000, false},
                                           ConsoleCase{"Over1000", 1001, true}),
                         [](const ::testing::TestParamInfo<ConsoleCase>& info) { return std::string(info.param.name); });

TEST_F(ReceiveTest, ConsoleFilledEvenWhenHidden) {
    ASSERT_FALSE(form->Memo1->isVisible());
    inside(form->Session).consoleClear();
    deliver(Logging, "OK");
    EXPECT_EQ(form->Memo1->Lines(), QStringList{"OK"});
}

// ---- ClearBuffer

TEST_F(ReceiveTest, ClearBufferThenShortDeliveryReadsExactlyIt) {
    deliver(Logging, QByteArray(30, 'o'));
    inside(form->Session).ClearBuffer();
    EXPECT_EQ(rxText(), "");

    deliver(Logging, "ABCD");
    EXPECT_EQ(rxText(), "ABCD");
    // The delivery filled 0 to 3. These zeros come from ClearBuffer and end the text, as the
    // handler writes no terminator.
    for (int i = 4; i <= 10; ++i) EXPECT_EQ(inside(form->Session).RxBuf[size_t(i)], '\0') << "position " << i;
}

TEST_F(ReceiveTest, ClearBufferThenLongDeliveryReadsOnIntoOlderBytes) {
    deliver(Logging, QByteArray(30, 'o'));
    inside(form->Session).ClearBuffer();

    const QByteArray twenty("0123456789abcdefghij");
    // Twenty bytes cover all the cleared positions, and ClearBuffer had not reached 20 to 29, so
    // the ten old letters follow on.
    deliver(Logging, twenty);
    EXPECT_EQ(rxText(), twenty + QByteArray(10, 'o'));
}

TEST_F(ReceiveTest, ClearBufferKeepsRxCountSoQuietDeliveriesStillReadEmpty) {
    deliver(Quiet, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    inside(form->Session).ClearBuffer();
    EXPECT_EQ(inside(form->Session).RxCount, 26);
    // These bytes go to 26 to 29, while position 0 is still zero, so a read from the start finds
    // nothing.
    deliver(Quiet, "more");
    EXPECT_EQ(rxText(), "");
}

// ---- through the serial component: bursts apart by more than the silence make two
// deliveries.

class ReceivePortTest : public WindowFixture {
protected:
    void SetUp() override {
        device = std::make_shared<ScriptedDevice>();
        device->on("GO\r", "O", 10);
        // A second reply to the same command, 590 ms after the first; both are sent.
        device->on("GO\r", "K", 600);
        vp.attach(5, device);
        start({"AUTOOFF"});
        runUntil([&] { return !vp.boxes().empty(); }, 1000);  // the scan ended at once
        inside(form->Session).Comm1.Port = 5;
        ASSERT_TRUE(inside(form->Session).Comm1.OpenPort());
        // Start-up may have left text, so the console is emptied and the matcher armed only once
        // the port is open, before anything is sent.
        inside(form->Session).consoleClear();
        inside(form->Session).WaitString("OK");
    }

    void sendGo() {
        inside(form->Session).Comm1.WriteData("GO\r", 3);
        // Virtual time, long enough for the K at 600 ms and the silence that ends its delivery.
        vp.advance(2000);
    }

    std::shared_ptr<ScriptedDevice> device;
};

// Uses the handler in place after start, which is the logging one. K overwrites O at position 0,
// so it is no successor.
TEST_F(ReceivePortTest, LoggingHandlerSeesTwoDeliveriesAndNoMatch) {
    sendGo();
    EXPECT_EQ(form->Memo1->Lines(), (QStringList{"O", "K"}));
    EXPECT_EQ(inside(form->Session).GotData, 0);
}

TEST_F(ReceivePortTest, QuietHandlerMatchesAcrossTheDeliveries) {
    // Must come before sendGo, since the replies arrive while that call advances the time.
    inside(form->Session).setReceiveHandler(SessionInternals::QuietHandler);
    sendGo();
    EXPECT_EQ(form->Memo1->TextLength(), 0);
    EXPECT_EQ(inside(form->Session).GotData, 1);
}

}  // namespace
