// What the window adds to the receive side: the console memo Memo1 shows what the session's
// console holds, hidden or not, and shows nothing of the quiet handler's deliveries. The
// handlers, the matcher and the console's rules are tested on the session in
// tests/core/receive_test.cpp.

#include "support/WindowFixture.h"
#include "support/SerialPrinters.h"

namespace {

class ReceiveTest : public WindowFixture {
protected:
    void SetUp() override { start({"AUTOOFF"}); }

    // A delivery straight into the session's handler: the memo is what is checked here,
    // not the port.
    void deliver(TaSession::ReceiveHandler handler, const QByteArray& bytes) {
        (form->Session.*handler)(bytes.constData(), int(bytes.size()));
    }
};

TEST_F(ReceiveTest, MemoShowsEachDeliveryAsLinesEvenWhenHidden) {
    ASSERT_FALSE(form->Memo1->isVisible());
    inside(form->Session).consoleClear();
    deliver(SessionInternals::LoggingHandler, "ATI0\r");
    deliver(SessionInternals::LoggingHandler, QByteArray("\r\nISDN TA V1\r\n\0X", 17));
    EXPECT_EQ(form->Memo1->Lines(), (QStringList{"ATI0", "", "ISDN TA V1", ""}));
    EXPECT_EQ(form->Memo1->Lines(), form->Session.Console().Lines());
}

TEST_F(ReceiveTest, MemoIsEmptiedWithTheConsoleAboveItsLimit) {
    inside(form->Session).consoleClear();
    inside(form->Session).consoleAdd(QString(999, QLatin1Char('x')));
    ASSERT_EQ(form->Memo1->TextLength(), 1001);

    deliver(SessionInternals::LoggingHandler, "NEW");
    EXPECT_EQ(form->Memo1->Lines(), QStringList{"NEW"});
}

TEST_F(ReceiveTest, QuietDeliveriesLeaveTheMemoEmpty) {
    inside(form->Session).consoleClear();
    deliver(SessionInternals::QuietHandler, "ISDN TA\r\n");
    EXPECT_EQ(form->Memo1->TextLength(), 0);
}

}  // namespace
