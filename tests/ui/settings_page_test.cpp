// The TA SETTING page in virtual time: its OK buttons, the POTS group's Cancel, the page's
// Cancel, the SPID labels per switch type, the length limits of its boxes (the settings
// table's rooms) and a long value read from the TA written back whole.

#include "support/SettingsFixture.h"

#include "support/ReadBackReplies.h"

#include <QEvent>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <optional>
#include <ostream>

#include <string>
#include <vector>

namespace {

// Chooses an entry the way the user does from the list: the index moves, then the box
// reports the activation.
void chooseEntry(platform::ComboBox* box, int index) {
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
}

class SettingsPageTest : public SettingsFixture {
protected:
    int errorOrWarningBoxes(const QString& text) const {
        int n = 0;
        for (const auto& box : vp.boxes()) n += box.text == text;
        return n;
    }
};

// ---------------------------------------------------------------- SPID labels

TEST_F(SettingsPageTest, SpidLabelsAreGreyedForSwitchTypesWithoutSpids) {
    startIdle();
    TForm1& f = *form;
    struct Step {
        int entry;
        bool labelsEnabled;
    };
    // In this order: each step must also undo the one before.
    const std::vector<Step> steps = {{6, false}, {7, true}, {18, false}, {17, true}, {18, false},
                                     {6, false}, {0, true},  {27, true}};
    for (const Step& step : steps) {
        SCOPED_TRACE("entry " + std::to_string(step.entry));
        chooseEntry(f.CountryType, step.entry);
        EXPECT_EQ(f.Label6->isEnabled(), step.labelsEnabled);
        EXPECT_EQ(f.Label7->isEnabled(), step.labelsEnabled);
        // Only the labels: the boxes stay usable.
        EXPECT_TRUE(f.SPID1->isEnabled());
        EXPECT_TRUE(f.SPID2->isEnabled());
    }
}

TEST_F(SettingsPageTest, TypingANameThatIsNoEntryEnablesTheLabels) {
    startIdle();
    TForm1& f = *form;
    chooseEntry(f.CountryType, 18);
    ASSERT_FALSE(f.Label6->isEnabled());
    f.CountryType->lineEdit()->clear();
    QTest::keyClicks(f.CountryType->lineEdit(), QStringLiteral("Spai"));
    EXPECT_EQ(f.CountryType->ItemIndex(), -1);
    EXPECT_TRUE(f.Label6->isEnabled());
    EXPECT_TRUE(f.Label7->isEnabled());
}

// ---------------------------------------------------------------- OK

TEST_F(SettingsPageTest, OkStartsTheWriteOnThePortOfThePortBox) {
    ScriptedDevice& d = attachScripted();
    TForm1& f = startIdle();
    f.SetPots->click();
    ASSERT_FALSE(f.PotsSet->isHidden());

    f.Button2->click();  // the POTS group's OK starts the same write
    EXPECT_EQ(f.Session.job(), Job::SettingsWrite);
    EXPECT_EQ(f.Session.step(), Step::Start);
    EXPECT_TRUE(f.PotsSet->isHidden());
    EXPECT_FALSE(f.Button4->isHidden());
    EXPECT_TRUE(vp.isPortOpen(Com));
    // The first tick comes after the interval Timer1 had: the scan tick's 100 ms.
    vp.advance(99);
    EXPECT_TRUE(d.lines().isEmpty());
    vp.advance(10);
    ASSERT_EQ(d.lines().size(), 1);
    EXPECT_TRUE(d.lines()[0].startsWith("ATP="));
}

TEST_F(SettingsPageTest, OkWhileTheReadBackRunsOnlyWarns) {
    auto ta = attachTa(Com);
    TForm1& f = start();
    // The read-back is under way: its third query is out.
    runUntil([&] { return f.Session.job() == Job::ReadBack && ta->received().contains("ATSPID1?\r"); }, 60000);
    f.SetPots->click();

    f.Button3->click();

    ASSERT_EQ(errorOrWarningBoxes(slotText(f, BoxMessage::ModemError)), 1);
    EXPECT_EQ(vp.boxes().back().kind, platform::BoxKind::Warning);
    EXPECT_EQ(f.Session.job(), Job::ReadBack) << "the read-back goes on";
    EXPECT_TRUE(f.Button4->isHidden());
    EXPECT_FALSE(f.PotsSet->isHidden());
    runUntil(readBackOver(), 60000);
    EXPECT_FALSE(ta->received().contains("ATP="));
    EXPECT_FALSE(ta->received().contains("AT&W0&W1"));
    EXPECT_FALSE(vp.isPortOpen(Com));
}

TEST_F(SettingsPageTest, OkOnAPortThatDoesNotOpenWarnsAndCanBePressedAgain) {
    ScriptedDevice& d = attachScripted();
    vp.setUnopenable(Com, true);
    TForm1& f = startIdle();
    f.SetPots->click();

    f.Button2->click();

    ASSERT_EQ(errorOrWarningBoxes(slotText(f, BoxMessage::ModemError)), 1);
    EXPECT_EQ(vp.boxes().back().kind, platform::BoxKind::Warning);
    EXPECT_NE(f.Session.job(), Job::SettingsWrite);
    EXPECT_FALSE(f.PotsSet->isHidden());
    EXPECT_TRUE(f.Button4->isHidden());
    vp.advance(3000);
    EXPECT_TRUE(d.lines().isEmpty());

    vp.setUnopenable(Com, false);
    f.Button2->click();
    EXPECT_EQ(f.Session.job(), Job::SettingsWrite);
    EXPECT_TRUE(f.PotsSet->isHidden());
    runUntil([this] { return writeOver(); }, WriteLimitMs);
    EXPECT_EQ(d.lines().size(), 12);
    EXPECT_EQ(errorOrWarningBoxes(slotText(f, BoxMessage::ModemError)), 1);
}

// ---------------------------------------------------------------- POTS Cancel

TEST_F(SettingsPageTest, PotsCancelBeforeAnyReadBackGivesTheFirstEntriesAndEmptyBoxes) {
    attachScripted();
    TForm1& f = startIdle();
    PageValues v;
    v.country = 9;
    v.spid1 = "11";
    v.spid2 = "22";
    v.dialText = "12";
    v.codec = 1;
    v.callType = 1;
    v.msn = {"1", "2", "3", "4"};
    v.sad = {"5", "6", "7", "8"};
    fillPage(v);
    f.SetPots->click();

    f.Button1->click();

    EXPECT_EQ(f.CodeC->ItemIndex(), 0);
    EXPECT_EQ(f.CodeC->itemText(f.CodeC->ItemIndex()), QStringLiteral("A-Law"));
    EXPECT_EQ(f.CallC->ItemIndex(), 0);
    EXPECT_EQ(f.CallC->itemText(f.CallC->ItemIndex()), QStringLiteral("Speech"));
    EXPECT_EQ(f.DialS->Text(), QStringLiteral("3"));
    for (platform::EditBox* box : {f.MSN1, f.MSN2, f.MSN3, f.MSN4, f.SAD1, f.SAD2, f.SAD3, f.SAD4})
        EXPECT_TRUE(box->text().isEmpty()) << box->objectName().toStdString();
    EXPECT_TRUE(f.PotsSet->isHidden());
    // The page itself is not the group's: untouched. Nothing goes to the TA.
    EXPECT_EQ(f.CountryType->ItemIndex(), 9);
    EXPECT_EQ(f.SPID1->text(), QStringLiteral("11"));
    EXPECT_EQ(f.SPID2->text(), QStringLiteral("22"));
    EXPECT_EQ(vp.openCount(Com), 0);
}

TEST_F(SettingsPageTest, PotsCancelRestoresTheValuesOfTheLastReadBack) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    sim::TaSettings held;
    held.standbySeconds = 6;
    held.muLaw = true;
    held.audio31k = true;
    held.msn[1] = {"42", "4"};
    held.msn[2] = {"", "9"};
    sim::TaOptions options;
    options.stateFile = dir.filePath(QStringLiteral("ta-state.txt")).toStdString();
    ASSERT_TRUE(sim::saveSettings(options.stateFile, held));
    attachTa(Com, options);
    TForm1& f = start();
    runUntil(readBackOver(), 60000);
    ASSERT_EQ(f.DialS->Text(), QStringLiteral("6"));
    const int writesAfterReadBack = int(vp.written(Com).size());

    PageValues v;
    v.country = 3;
    v.spid1 = "typed";
    v.dialIndex = 7;
    v.msn = {"a", "b", "c", "d"};
    v.sad = {"e", "f", "g", "h"};
    fillPage(v);
    f.SetPots->click();
    f.Button1->click();

    EXPECT_EQ(f.DialS->Text(), QStringLiteral("6"));
    EXPECT_EQ(f.CodeC->ItemIndex(), 1);
    EXPECT_EQ(f.CallC->ItemIndex(), 1);
    EXPECT_EQ(f.MSN1->text(), QString());
    EXPECT_EQ(f.SAD1->text(), QString());
    EXPECT_EQ(f.MSN2->text(), QStringLiteral("42"));
    EXPECT_EQ(f.SAD2->text(), QStringLiteral("4"));
    EXPECT_EQ(f.MSN3->text(), QString());
    EXPECT_EQ(f.SAD3->text(), QStringLiteral("9"));
    EXPECT_EQ(f.MSN4->text(), QString());
    EXPECT_EQ(f.SAD4->text(), QString());
    EXPECT_TRUE(f.PotsSet->isHidden());
    EXPECT_EQ(f.CountryType->ItemIndex(), 3);
    EXPECT_EQ(f.SPID1->text(), QStringLiteral("typed"));
    EXPECT_EQ(int(vp.written(Com).size()), writesAfterReadBack);
}

// ---------------------------------------------------------------- page Cancel

class CloseWatch : public QObject {
public:
    int closes = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close) ++closes;
        return QObject::eventFilter(watched, event);
    }
};

struct CancelCase {
    const char* name;
    bool duringWrite;
};

void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }

class PageCancelTest : public SettingsPageTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(PageCancelTest, ClosesTheWindow) {
    attachScripted();
    TForm1& f = startIdle();
    f.show();
    CloseWatch watch;
    f.installEventFilter(&watch);
    if (GetParam().duringWrite) {
        f.Button3->click();
        runUntil([&] { return vp.written(Com).contains("ATSTBY="); }, WriteLimitMs);
    }

    f.Button5->click();

    EXPECT_EQ(watch.closes, 1);
    EXPECT_FALSE(f.isVisible());
    f.removeEventFilter(&watch);
}

INSTANTIATE_TEST_SUITE_P(Settings, PageCancelTest,
                         ::testing::Values(CancelCase{"Idle", false}, CancelCase{"DuringWrite", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- length limits

// Typing stops where the box's command is full beside its CR: 80 - len("ATSPID0=") - 1,
// 80 - len("ATSTBY=") - 1, and an MSN with its SAD within 80 - len("AT&ZI0=*") - 1, however
// the two share it.
struct LimitCase {
    const char* name;
    int limit;
    std::function<QLineEdit*(TForm1&)> box;
    std::function<void(TForm1&)> partner;  // what the other box of the pair holds
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class InputLimitTest : public SettingsPageTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(InputLimitTest, LongerTypingIsNotAccepted) {
    const LimitCase& c = GetParam();
    TForm1& f = startIdle();
    if (c.partner) c.partner(f);
    QLineEdit* box = c.box(f);
    ASSERT_NE(box, nullptr);

    box->clear();
    QTest::keyClicks(box, QString(c.limit + 3, QLatin1Char('5')));
    EXPECT_EQ(box->text(), QString(c.limit, QLatin1Char('5')));
}

auto holds(platform::EditBox* TForm1::*box, int length) {
    return [=](TForm1& f) { (f.*box)->setText(QString(length, QLatin1Char('9'))); };
}

INSTANTIATE_TEST_SUITE_P(
    Settings, InputLimitTest,
    ::testing::Values(LimitCase{"Spid1", 71, [](TForm1& f) -> QLineEdit* { return f.SPID1; }, {}},
                      LimitCase{"Spid2", 71, [](TForm1& f) -> QLineEdit* { return f.SPID2; }, {}},
                      LimitCase{"DialStandby", 72, [](TForm1& f) { return f.DialS->lineEdit(); }, {}},
                      LimitCase{"Msn1AloneTakesThePair", 71, [](TForm1& f) -> QLineEdit* { return f.MSN1; }, {}},
                      LimitCase{"Sad3AloneTakesThePair", 71, [](TForm1& f) -> QLineEdit* { return f.SAD3; }, {}},
                      LimitCase{"Msn4BesideItsSad", 31, [](TForm1& f) -> QLineEdit* { return f.MSN4; },
                                holds(&TForm1::SAD4, 40)},
                      LimitCase{"Sad2BesideItsMsn", 21, [](TForm1& f) -> QLineEdit* { return f.SAD2; },
                                holds(&TForm1::MSN2, 50)},
                      LimitCase{"OtherPairsSadDoesNotCount", 71, [](TForm1& f) -> QLineEdit* { return f.MSN1; },
                                holds(&TForm1::SAD2, 60)}),
    [](const auto& info) { return std::string(info.param.name); });

// The read-back shows a pair whole (a 40-digit MSN beside its SAD), and typing then stops
// where the pair's command is full.
TEST_F(SettingsPageTest, ReadBackPairIsShownWholeAndTypingFillsOnlyTheRoomLeft) {
    const QString msn(40, QLatin1Char('4'));
    ScriptedDevice& d = attachScripted();
    readback::answerAsTa(d, {{"AT&ZI0?", "ZI0=" + msn.toLatin1() + ",SAD=12"}}, true, ReplyDelayMs);
    TForm1& f = start();
    runUntil(readBackOver(), 60000);
    ASSERT_EQ(f.MSN1->text(), msn);
    ASSERT_EQ(f.SAD1->text(), QStringLiteral("12"));

    f.SAD1->end(false);
    QTest::keyClicks(f.SAD1, QString(40, QLatin1Char('7')));
    EXPECT_EQ(f.SAD1->text(), QStringLiteral("12") + QString(29, QLatin1Char('7')));
    EXPECT_EQ(f.MSN1->text(), msn);
}

// A text the program puts in a box beyond what typing may add is kept whole; the user can
// shorten it but not lengthen it, and the caret stays where the user works.
TEST_F(SettingsPageTest, TextBeyondTheTypingLimitIsKeptWholeAndCanOnlyShrink) {
    TForm1& f = startIdle();
    const QString longSpid(74, QLatin1Char('4'));
    f.SetSettingText(f.SPID1, longSpid);
    ASSERT_EQ(f.SPID1->text(), longSpid);

    f.SPID1->end(false);
    QTest::keyClicks(f.SPID1, QStringLiteral("77"));
    EXPECT_EQ(f.SPID1->text(), longSpid) << "nothing added beyond the command's room";
    f.SPID1->setCursorPosition(10);
    QTest::keyClick(f.SPID1, Qt::Key_Backspace);
    EXPECT_EQ(f.SPID1->text(), QString(73, QLatin1Char('4')));
    EXPECT_EQ(f.SPID1->cursorPosition(), 9);
    QTest::keyClicks(f.SPID1, QStringLiteral("7"));
    EXPECT_EQ(f.SPID1->text(), QString(73, QLatin1Char('4'))) << "still longer than typing may make it";
}

// A TA that holds a 40-digit MSN with no SAD: the read-back shows it whole, and a write
// that changes only the codec stores it back unchanged in the TA.
TEST_F(SettingsPageTest, AFortyDigitMsnReadFromTheTaIsStoredBackWhole) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string msn(40, '4');
    sim::TaSettings held;
    held.muLaw = true;
    held.msn[0] = {msn, ""};
    sim::TaOptions options;
    options.stateFile = dir.filePath(QStringLiteral("ta-state.txt")).toStdString();
    ASSERT_TRUE(sim::saveSettings(options.stateFile, held));
    attachTa(Com, options);
    TForm1& f = start();
    runUntil(readBackOver(), 60000);
    ASSERT_EQ(f.MSN1->text().toStdString(), msn);
    ASSERT_EQ(f.SAD1->text(), QString());
    ASSERT_EQ(f.CodeC->ItemIndex(), 1);

    f.CodeC->setItemIndex(0);  // A-Law
    f.Button3->click();
    ASSERT_EQ(f.Session.job(), Job::SettingsWrite) << "the write did not start";
    runUntil([this] { return writeOver(); }, WriteLimitMs);

    const std::optional<sim::TaSettings> stored = sim::loadSettings(options.stateFile);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->msn[0].msn, msn);
    EXPECT_EQ(stored->msn[0].sad, "");
    EXPECT_FALSE(stored->muLaw) << "the change was stored too";
    EXPECT_EQ(errorOrWarningBoxes(slotText(f, BoxMessage::ModemError)), 0);
}

}  // namespace
