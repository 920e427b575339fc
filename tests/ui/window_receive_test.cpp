// What the window adds to the receive side: the console memo Memo1 shows what the session's
// console holds, hidden or not, and nothing of what the TA says while a firmware transfer's
// answers are taken quietly. The handlers, the matcher and the console's rules are tested
// on the session in tests/core/receive_test.cpp.

#include "support/SerialPrinters.h"
#include "support/UpgradeProbe.h"

#include <utility>
#include <vector>

namespace {

class ReceiveTest : public UpgradeFixture {
protected:
    // A TA on COM3 that answers the probe "ATI0" with these bursts, each after its own
    // delay; bursts further apart than the 250 ms of silence that end one are delivered
    // one by one.
    void answerProbe(const std::vector<std::pair<QByteArray, qint64>>& bursts) {
        auto ta = attachScripted();
        for (const auto& [bytes, delayMs] : bursts) ta->on("ATI0\r", bytes, delayMs);
        startIdle(QString());
    }

    // Probes the TA's port and runs until the first part of the wait for the answer is
    // over: the answer is in the console, and the probe's evaluation, which empties it,
    // has not yet come.
    void probeUntilTheAnswerIsIn() {
        form->Session.ProbePort(TaCom);
        runUntil([&] { return form->Session.step() == Step::ProbeWait; }, 5000);
    }
};

TEST_F(ReceiveTest, MemoShowsEachDeliveryAsLinesEvenWhenHidden) {
    answerProbe({{"ATI0\r", 10}, {QByteArray("\r\nISDN TA V1\r\n\0X", 17), 400}});
    ASSERT_FALSE(form->Memo1->isVisible());
    probeUntilTheAnswerIsIn();
    EXPECT_EQ(form->Memo1->Lines(), (QStringList{"ATI0", "", "ISDN TA V1", ""}));
    EXPECT_EQ(form->Memo1->Lines(), form->Session.Console().Lines());
}

TEST_F(ReceiveTest, MemoIsEmptiedWithTheConsoleAboveItsLimit) {
    answerProbe({{QByteArray(999, 'x'), 10}, {"NEW", 400}});
    form->Session.ProbePort(TaCom);
    runUntil([&] { return form->Memo1->TextLength() == 1001; }, 5000);

    runUntil([&] { return form->Session.step() == Step::ProbeWait; }, 5000);
    EXPECT_EQ(form->Memo1->Lines(), QStringList{"NEW"});
}

// From the firmware transfer on until the run's "ATI0", the TA's answers are matched but
// not shown: its answers to the transfer, to "N" and to the bare "AT" never reach the
// memo, though the "OK" to "AT" answers its step.
TEST_F(ReceiveTest, QuietDeliveriesLeaveTheMemoEmpty) {
    auto ta = attachScripted();
    scriptWholeUpgrade(*ta);
    startIdle(writeFile("fw.s37", FirmwareText), {"DEBUG"});
    form->UPGRADE->click();
    ASSERT_EQ(form->Session.job(), Job::UpgradeRun);
    runUntil([&] { return ta->received().endsWith("N\r"); }, 60000);
    const QString shown = form->Memo1->toPlainText();
    EXPECT_TRUE(shown.contains(QLatin1String("Erasing flash"))) << "the answers before the transfer are shown";
    EXPECT_FALSE(shown.contains(QLatin1String("Download complete"))) << shown.toStdString();

    runUntil([&] { return ta->received().endsWith("AT\r"); }, 60000);
    runUntil([&] { return form->Session.step() == Step::CheckReply; }, 1000);
    EXPECT_EQ(form->Memo1->toPlainText(), shown) << "nothing of \"Restarting ...\" or \"OK\"";
    EXPECT_EQ(form->Memo1->Lines(), form->Session.Console().Lines());
    // The step was answered all the same: the run goes on to ATI0 at its step's end.
    runUntil([&] { return ta->received().endsWith("ATI0\r"); }, 13000);
}

}  // namespace
