// The choice of the upgrade and INIT files through the open-file dialog, and typing into
// the debug console, driven by real mouse and key events on the window's widgets.

#include "support/UpgradeProbe.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <functional>

namespace {

// Drives the window's two file boxes and its debug console with synthesised mouse and key events,
// then compares what the virtual platform and the simulated TA recorded with what the user did.
// The file-choice tests put every row of choiceCases through an accepted and a cancelled dialog.
// The console tests that need an open port first let an upgrade run fail, then type into Memo1.
// They take a mark in the recorded traffic before typing and read on from it, which keeps the
// run's own traffic out of the comparison.
class FileChoiceTest : public UpgradeFixture {
protected:
    // Mode 1 (TYPE=2) shows the INIT file row.
    void SetUp() override {
        startIdle(QString(), {"DEBUG", "TYPE=2"});
        form->show();
    }
};

struct ChoiceCase {
    const char* name;
    std::function<void(TForm1&)> open;  // the user's action
    // The box that must receive the chosen path; the accepted-dialog test takes the remaining one
    // as the box that must not change.
    std::function<platform::EditBox*(TForm1&)> box;
    int filterIndex;
    QString title;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failures;
// without it the struct would be dumped as raw bytes.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

const ChoiceCase choiceCases[] = {
    {"upgrade_file_by_double_click", [](TForm1& f) { QTest::mouseDClick(f.Edit1, Qt::LeftButton); },
     [](TForm1& f) { return f.Edit1; }, 3, "Upgrade File"},
    {"upgrade_file_by_speed_button", [](TForm1& f) { f.SpeedButton2->click(); }, [](TForm1& f) { return f.Edit1; },
     3, "Upgrade File"},
    {"init_file_by_double_click", [](TForm1& f) { QTest::mouseDClick(f.Edit2, Qt::LeftButton); },
     [](TForm1& f) { return f.Edit2; }, 2, "Init File"},
};

class FileChoice : public FileChoiceTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(FileChoice, ChosenFileReplacesTheBoxText) {
    const ChoiceCase& c = GetParam();
    platform::EditBox* box = c.box(*form);
    box->setText("typed before");
    // Kept so that a dialog opened for one box is caught if it also writes its path to the other.
    const QString other = (box == form->Edit1 ? form->Edit2 : form->Edit1)->text();
    // Queued before the action, because the dialog is answered while c.open is still running.
    vp.queueDialogAnswer(QStringLiteral("/firmware/new v2.abs"));
    c.open(*form);

    // Fatal, since the next line indexes the first entry.
    ASSERT_EQ(vp.dialogsShown().size(), 1u);
    const platform::OpenDialogSettings& shown = vp.dialogsShown()[0];
    EXPECT_EQ(shown.filterIndex, c.filterIndex);
    EXPECT_EQ(shown.fileName, "*.abs");
    EXPECT_EQ(shown.title, c.title);
    // What the design loaded stays as it was.
    EXPECT_EQ(shown.filter, "Upgrage File|*.abs|All file|*.*| | ");
    EXPECT_EQ(shown.defaultExt, "hex");

    EXPECT_EQ(box->text(), "/firmware/new v2.abs");
    EXPECT_EQ((box == form->Edit1 ? form->Edit2 : form->Edit1)->text(), other);
}

TEST_P(FileChoice, CancelledDialogLeavesTheBox) {
    const ChoiceCase& c = GetParam();
    platform::EditBox* box = c.box(*form);
    box->setText("typed before");
    c.open(*form);  // nothing queued: the user cancels
    ASSERT_EQ(vp.dialogsShown().size(), 1u);
    EXPECT_EQ(box->text(), "typed before");
}

// GoogleTest accepts only letters, digits and underscores in these names, so the rows' names must
// keep to them.
INSTANTIATE_TEST_SUITE_P(Choices, FileChoice, ::testing::ValuesIn(choiceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileChoiceTest, SingleClickOpensNoDialog) {
    QTest::mouseClick(form->Edit1, Qt::LeftButton);
    QTest::mouseClick(form->Edit2, Qt::LeftButton);
    EXPECT_TRUE(vp.dialogsShown().empty());
}

// ---- the debug console

// A key as the window system delivers it, with the text it gives.
void pressKey(QWidget* w, Qt::Key key, Qt::KeyboardModifiers modifiers, const char* text) {
    // sendEvent delivers at once, so both events can live on the stack and their handlers have run
    // when this returns. The Latin-1 decoding turns the byte 0x11 into the character U+0011.
    QKeyEvent press(QEvent::KeyPress, key, modifiers, QString::fromLatin1(text));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, QString::fromLatin1(text));
    QApplication::sendEvent(w, &release);
}

// The console reaches the TA on the port the session holds: the one an upgrade run that
// failed at a step keeps for it. This TA never answers ATUPG.
class ConsoleTest : public UpgradeFixture {
protected:
    void SetUp() override {
        ta = attachTa(taOptions([](sim::TaOptions& o) { o.ignore = {"ATUPG"}; }));
        startIdle(writeFirmware(QStringLiteral("fw.s37"), 4, "ISDN TA KPX7710 V3.01"), {"DEBUG"});
        form->show();
    }

    // An ASSERT leaves only the function it stands in, so callers wrap this helper in
    // ASSERT_NO_FATAL_FAILURE to end the test as well.
    void keepThePortAfterAFailedRun() {
        form->UPGRADE->click();
        // The click must already have started the job; otherwise the wait below would find Idle at
        // once and pass without a run.
        ASSERT_EQ(form->Session.job(), Job::UpgradeRun);
        runUntil([&] { return form->Session.job() == Job::Idle; }, 30000);
        ASSERT_TRUE(vp.isPortOpen(TaCom)) << "the failed run keeps its port for the console";
    }

    std::shared_ptr<TaDevice> ta;
};

TEST_F(ConsoleTest, TypedKeysGoToTheTaOneByteEach) {
    ASSERT_NO_FATAL_FAILURE(keepThePortAfterAFailedRun());
    struct Row {
        const char* name;
        std::function<void(QWidget*)> type;
        QByteArray sent;
    } rows[] = {
        {"letters", [](QWidget* w) { QTest::keyClicks(w, "AT"); }, "AT"},
        {"enter", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }, "\r"},
        {"backspace", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Backspace); }, "\b"},
        {"arrows_and_function_keys", [](QWidget* w) {
             QTest::keyClick(w, Qt::Key_Left);
             QTest::keyClick(w, Qt::Key_F5);
         }, ""},
        // Control keys are character keys too.
        {"ctrl_letters", [](QWidget* w) {
             QTest::keyClick(w, Qt::Key_C, Qt::ControlModifier);
             QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
         }, "\x03\x1a"},
        {"ctrl_letter_as_the_window_system_types_it", [](QWidget* w) { pressKey(w, Qt::Key_Q, Qt::ControlModifier, "\x11"); },
         "\x11"},
        {"ctrl_bracket", [](QWidget* w) { QTest::keyClick(w, Qt::Key_BracketLeft, Qt::ControlModifier); }, "\x1b"},
        {"escape", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }, "\x1b"},
        {"tab", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Tab); }, "\t"},
        // AltGr (Ctrl+Alt on some systems) types an ordinary character, sent once.
        {"altgr_character", [](QWidget* w) { pressKey(w, Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier, "@"); }, "@"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Position in the write log before this row's keys, so the failed run's writes and the
        // earlier rows' are left out.
        const size_t mark = vp.writes().size();
        row.type(form->Memo1);
        QByteArrayList expected;
        // Split into single bytes because the grouping matters: "AT" must be written as "A" and
        // then "T", and one write of "AT" would fail.
        for (char byte : row.sent) expected.append(QByteArray(1, byte));
        QByteArrayList written;
        for (const auto& w : vp.writesFrom(mark)) written.append(w.bytes);
        EXPECT_EQ(written, expected);
    }
}

TEST_F(ConsoleTest, TaAnswerToTypedCommandAppearsInTheConsole) {
    ASSERT_NO_FATAL_FAILURE(keepThePortAfterAFailedRun());
    // The version line must be absent beforehand, or finding it later would not prove that the TA
    // answered the typed command.
    ASSERT_FALSE(form->Memo1->Lines().contains("ISDN TA KPX7710 V2.27"));
    const qsizetype mark = ta->received().size();
    QTest::keyClicks(form->Memo1, "ATI0");
    QTest::keyClick(form->Memo1, Qt::Key_Return);
    vp.advance(1000);
    EXPECT_EQ(ta->received().mid(mark), "ATI0\r");
    EXPECT_TRUE(form->Memo1->Lines().contains("ISDN TA KPX7710 V2.27")) << form->Memo1->Lines().join('|').toStdString();
}

TEST_F(ConsoleTest, ClosedPortSendsNothingButTheConsoleShowsTheText) {
    // No upgrade has run in this test, so the session holds no port.
    ASSERT_FALSE(vp.isPortOpen(TaCom));
    ASSERT_FALSE(form->Memo1->toPlainText().contains("AT"));
    QTest::keyClicks(form->Memo1, "AT");
    QTest::keyClick(form->Memo1, Qt::Key_Return);
    // Gives a delayed write time to happen before the checks that nothing was sent.
    vp.advance(1000);
    EXPECT_TRUE(vp.written(TaCom).isEmpty());
    EXPECT_TRUE(ta->received().isEmpty());
    EXPECT_TRUE(form->Memo1->toPlainText().contains("AT"));
    EXPECT_TRUE(vp.boxes().empty());
}

}  // namespace
