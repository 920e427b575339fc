// The widget adapters: the rules the window relies on that Qt does not have of itself
// (combo box index and change events, radio group index, gauge range check, the
// console's line model and typed keys), and that user events run through the dispatch
// point, so that a handler's failure ends in an error box.

#include "platform/VirtualPlatform.h"
#include "widgets/Controls.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace platform;

namespace {

// Eight items, so valid indexes run from 0 to 7 and an item's index is its port number less one:
// "COM5" is index 4. The tests below use 8 as the first index past the end and as the item count
// that typing must not change.
const QStringList Ports = {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8"};

// A key whose text is not plain ASCII (QTest's helpers send Latin-1 only).
void typeText(QWidget* widget, const QString& text) {
    // The key code says nothing about the character, so a widget can only take it from the event's
    // text. sendEvent delivers at once and does not take ownership, which is why both events can
    // live on the stack.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

// right() and bottom() of a QRect are the last column and row inside it, hence the <= in both
// loops: a 70 by 19 area tests 1330 pixels. The area must lie within the image, and each match
// adds 1 because the bool converts to int.
int countPixels(const QImage& image, const QRect& area, const std::function<bool(const QColor&)>& match) {
    int n = 0;
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y) n += match(QColor(image.pixel(x, y)));
    return n;
}

class ControlsTest : public ::testing::Test {
protected:
    ControlsTest() {
        host.resize(600, 400);
        host.show();
    }

    // Declared before host so that it is destroyed after it: widgets built on vp and left as
    // children of host are deleted while vp still exists.
    VirtualPlatform vp;
    QWidget host;
};

// ------------------------------------------------------------------ ComboBox

class ComboBoxTest : public ControlsTest {
protected:
    // The handler is set last, so filling the box and selecting "COM2" (index 1) cannot reach the
    // counters. The box belongs to host, and its handler writes to the fixture, so several boxes
    // made in one test share the same counters.
    ComboBox* makeCombo(bool editable = true) {
        auto* box = new ComboBox(vp, &host, editable);
        box->addItems(Ports);
        box->setText("COM2");
        box->OnChange = [this, box] {
            ++changes;
            indexSeen << box->ItemIndex();
        };
        return box;
    }

    int changes = 0;
    QList<int> indexSeen;  // ItemIndex as the handler saw it, one per change
};

struct ProgramSet {
    const char* what;
    std::function<void(ComboBox&)> set;
    int index;
    QString text;
};

TEST_F(ComboBoxTest, ChangesFromTheProgramFireNothingAndFollowTheIndexRules) {
    // The cases run in this order on one box, each starting from what the one before left.
    // Matching is exact, so "com3" selects nothing; an editable box still keeps such text, whereas
    // an index of -1 or 8 leaves both the selection and the text empty.
    const std::vector<ProgramSet> cases = {
        {"index of an item", [](ComboBox& b) { b.setItemIndex(2); }, 2, "COM3"},
        {"text of an item", [](ComboBox& b) { b.setText("COM5"); }, 4, "COM5"},
        {"text of no item", [](ComboBox& b) { b.setText("COM9"); }, -1, "COM9"},
        {"item text in another case", [](ComboBox& b) { b.setText("com3"); }, -1, "com3"},
        {"index -1 empties the text", [](ComboBox& b) { b.setItemIndex(-1); }, -1, ""},
        {"index past the end selects nothing", [](ComboBox& b) { b.setItemIndex(8); }, -1, ""},
        {"last index", [](ComboBox& b) { b.setItemIndex(7); }, 7, "COM8"},
    };
    ComboBox* box = makeCombo();
    for (const ProgramSet& c : cases) {
        SCOPED_TRACE(c.what);
        c.set(*box);
        EXPECT_EQ(box->ItemIndex(), c.index);
        EXPECT_EQ(box->Text(), c.text);
    }
    // Counted once after all the cases: no setter call may have reached OnChange, whether or not
    // it moved the index.
    EXPECT_EQ(changes, 0);
}

TEST_F(ComboBoxTest, TypingFiresOnChangePerKeyAndTheIndexNamesTheItemTypedExactly) {
    ComboBox* box = makeCombo();
    box->setText("");
    QTest::keyClicks(box->lineEdit(), "COM3");
    EXPECT_EQ(box->Text(), "COM3");
    EXPECT_EQ(changes, 4);
    // The index must already be up to date when the handler runs. "C", "CO" and "COM" name no item
    // and give -1; the fourth key completes "COM3" and gives 2.
    EXPECT_EQ(indexSeen, (QList<int>{-1, -1, -1, 2}));

    // Deleting counts as typing too: "COM" is left, which is the fifth change, and the index falls
    // back from 2 to -1.
    QTest::keyClick(box->lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(changes, 5);
    EXPECT_EQ(box->ItemIndex(), -1);
    QTest::keyClicks(box->lineEdit(), "3x");
    EXPECT_EQ(box->Text(), "COM3x");
    EXPECT_EQ(box->ItemIndex(), -1);  // only an exact match names an item
}

TEST_F(ComboBoxTest, FinishingATypedItemFiresNoSecondChange) {
    ComboBox* box = makeCombo();
    box->setText("");
    QTest::keyClicks(box->lineEdit(), "COM4");
    const int typed = changes;
    // Return in an editable QComboBox can activate the matching item or insert the text as a new
    // one. The change was already reported while typing, so neither Return nor the loss of focus
    // may report it again.
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    box->clearFocus();
    EXPECT_EQ(changes, typed);
    EXPECT_EQ(box->ItemIndex(), 3);
    EXPECT_EQ(box->count(), 8);  // the typed text is no new item
}

TEST_F(ComboBoxTest, ChoosingFromTheListFiresOnce) {
    for (const bool editable : {true, false}) {
        SCOPED_TRACE(editable ? "editable" : "fixed list");
        // Both passes use the same fixture, and the box of the first pass stays alive under host,
        // so the counters are set back by hand.
        changes = 0;
        indexSeen.clear();
        ComboBox* box = makeCombo(editable);
        ASSERT_EQ(box->ItemIndex(), 1);
        QTest::keyClick(box, Qt::Key_Down);
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(indexSeen, QList<int>{2});
        EXPECT_EQ(box->Text(), "COM3");
        // Choosing the item that is already shown is no change.
        emit box->activated(2);
        // Qt emits activated even when the user picks the current item again. The adapter
        // therefore has to compare with what was shown before and cannot treat each signal as a
        // change.
        EXPECT_EQ(changes, 1);
    }
}

TEST_F(ComboBoxTest, FixedListAcceptsOnlyItsItems) {
    ComboBox* box = makeCombo(false);
    EXPECT_EQ(box->lineEdit(), nullptr);
    box->setText("COM6");
    EXPECT_EQ(box->ItemIndex(), 5);
    // A fixed list has no line edit to hold foreign text, so an unknown text clears the selection
    // and Text() turns empty. The editable box keeps "COM9" in the same situation.
    box->setText("COM9");
    EXPECT_EQ(box->ItemIndex(), -1);
    EXPECT_EQ(box->Text(), "");
    EXPECT_EQ(changes, 0);
}

TEST_F(ComboBoxTest, AFailingHandlerEndsInAnErrorBox) {
    ComboBox* box = makeCombo();
    // This replaces the counting handler. The throw happens inside Qt's key event handling, so it
    // has to be caught before it reaches Qt; the platform then records it as a box that the test
    // can read.
    box->OnChange = [] { throw Error("'x' is not a valid integer value"); };
    QTest::keyClicks(box->lineEdit(), "x");
    ASSERT_EQ(vp.boxes().size(), 1u);
    EXPECT_EQ(vp.boxes()[0].kind, BoxKind::Error);
    EXPECT_EQ(vp.boxes()[0].text, "'x' is not a valid integer value");
}

// ------------------------------------------------------------------ RadioGroup

TEST_F(ControlsTest, RadioGroupIndexCoversNoneAndEveryItem) {
    // The group lives on the stack although host is its parent. It is destroyed first and removes
    // itself from host's children, so it is not deleted twice.
    RadioGroup group(&host, 2);
    group.setGeometry(10, 10, 209, 49);
    group.setItems({"A-Law", "u-Law"});
    group.show();
    EXPECT_EQ(group.itemCount(), 2);
    EXPECT_EQ(group.ItemIndex(), -1);

    // The order matters, as the sets run on one group: -1 has to clear a checked button, the
    // second 1 has to work after that clearing, and 5, past the two items, has to uncheck the
    // button again.
    const std::vector<std::pair<int, int>> sets = {{0, 0}, {1, 1}, {-1, -1}, {1, 1}, {5, -1}};
    for (const auto& [set, expected] : sets) {
        group.setItemIndex(set);
        EXPECT_EQ(group.ItemIndex(), expected) << "after setItemIndex(" << set << ")";
    }
    // After clearing, one button is still exclusive: checking one unchecks the other.
    group.setItemIndex(0);
    // An exclusive Qt button group does not let its checked button simply be unchecked, so
    // clearing to -1 needs special handling. The click on the second button shows that exclusivity
    // holds again afterwards.
    auto buttons = group.findChildren<QRadioButton*>();
    ASSERT_EQ(buttons.size(), 2);
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    EXPECT_EQ(group.ItemIndex(), 1);
    EXPECT_FALSE(buttons[0]->isChecked());
}

TEST_F(ControlsTest, RadioGroupLaysItemsOutColumnByColumnInsideTheBox) {
    struct Case {
        int columns;
        QStringList items;
        std::vector<QPoint> cells;  // (column, row) of each item
    };
    // Items fill a column from top to bottom before the next one starts. With four items in two
    // columns there are two rows, so item i sits in column i / 2 and row i % 2: "c", item 2, is at
    // (1, 0).
    const std::vector<Case> cases = {
        {2, {"Speech", "3.1K Audio"}, {{0, 0}, {1, 0}}},
        {2, {"a", "b", "c", "d"}, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}},
        {1, {"a", "b", "c"}, {{0, 0}, {0, 1}, {0, 2}}},
    };
    for (const Case& c : cases) {
        RadioGroup group(&host, c.columns);
        group.setGeometry(10, 10, 209, 97);
        group.setItems(c.items);
        group.show();
        auto buttons = group.findChildren<QRadioButton*>();
        ASSERT_EQ(buttons.size(), c.items.size());
        for (int i = 0; i < buttons.size(); ++i) {
            SCOPED_TRACE(c.items[i].toStdString());
            EXPECT_EQ(group.itemText(i), c.items[i]);
            EXPECT_TRUE(group.rect().contains(buttons[i]->geometry())) << "button outside its box";
            for (int j = 0; j < buttons.size(); ++j) {
                // Buttons are compared in pairs, so no pixel position is fixed. For the four
                // items, "a" must be left of "c" at the same height and above "b" in the same
                // column.
                const QPoint a = c.cells[std::size_t(i)], b = c.cells[std::size_t(j)];
                if (a.x() < b.x()) {
                    EXPECT_LT(buttons[i]->x(), buttons[j]->x());
                }
                if (a.x() == b.x() && a.y() < b.y()) {
                    EXPECT_LT(buttons[i]->y(), buttons[j]->y());
                }
                if (a.y() == b.y()) {
                    EXPECT_EQ(buttons[i]->y(), buttons[j]->y());
                }
            }
        }
    }
}

TEST_F(ControlsTest, RadioGroupItemTextsChangeInPlace) {
    RadioGroup group(&host, 2);
    group.setItems({"Speech", "3.1K Audio"});
    // Selected before the renaming, so that a change of text which rebuilt the buttons and lost
    // the checked one would show up as a different index.
    group.setItemIndex(1);
    group.setItemText(0, "Voz");
    group.setItemText(1, "Audio 3.1K");
    EXPECT_EQ(group.itemText(0), "Voz");
    EXPECT_EQ(group.itemText(1), "Audio 3.1K");
    EXPECT_EQ(group.ItemIndex(), 1);
}

// ------------------------------------------------------------------ Gauge

TEST_F(ControlsTest, GaugeRefusesAMaximumBelowItsMinimumAndStaysAsItWas) {
    Gauge gauge(&host);
    gauge.setMaxValue(8);
    gauge.setProgress(3);
    try {
        gauge.setMaxValue(-1);
        // FAIL records the failure and returns from the test; it throws nothing, so the catch
        // below sees only the gauge's own error. The message names the refused value first and the
        // minimum second.
        FAIL() << "no range error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Gauge value out of range (-1 < 0)");
    }
    // The check has to come before any change: had -1 been stored first, the position 3 could have
    // been clamped against it as well.
    EXPECT_EQ(gauge.MaxValue(), 8);
    EXPECT_EQ(gauge.Progress(), 3);
}

TEST_F(ControlsTest, GaugeRangeErrorRaisedInAHandlerEndsInAnErrorBox) {
    Gauge gauge(&host);
    bool after = false;
    // The error unwinds the lambda, so the assignment after the call is skipped, and dispatch
    // catches it and returns normally. That is why the test can go on to look at the boxes.
    vp.dispatch([&] {
        gauge.setMaxValue(-1);
        after = true;
    });
    EXPECT_FALSE(after) << "the handler must end at the error";
    ASSERT_EQ(vp.boxes().size(), 1u);
    EXPECT_EQ(vp.boxes()[0].kind, BoxKind::Error);
    EXPECT_EQ(vp.boxes()[0].text, "Gauge value out of range (-1 < 0)");
}

TEST_F(ControlsTest, GaugeClampsItsPositionAndComputesThePercentage) {
    struct Case {
        int max;
        int set;
        int progress;
        int percent;
    };
    // The percentage is cut off, not rounded: 2 of 3 is 66.7 and gives 66. A maximum of 0 gives 0
    // instead of a division by zero. In the last case 1999999999 * 100 does not fit in 32 bits,
    // and the result stays 99 until the position reaches the maximum.
    const std::vector<Case> cases = {
        {100, 0, 0, 0},  {8, 4, 4, 50},    {8, 12, 8, 100}, {8, -3, 0, 0}, {3, 1, 1, 33},
        {3, 2, 2, 66},   {0, 5, 0, 0},     {1, 1, 1, 100},  {249, 249, 249, 100},
        {2000000000, 1999999999, 1999999999, 99},  // no overflow on long files
    };
    for (const Case& c : cases) {
        Gauge gauge(&host);
        // The maximum goes first because setProgress clamps to the maximum in force at that
        // moment: with 8 set, 12 becomes 8 and -3 becomes 0.
        gauge.setMaxValue(c.max);
        gauge.setProgress(c.set);
        EXPECT_EQ(gauge.Progress(), c.progress) << "max " << c.max << " set " << c.set;
        EXPECT_EQ(gauge.percentDone(), c.percent) << "max " << c.max << " set " << c.set;
    }
    // A smaller maximum pulls the position down with it.
    Gauge gauge(&host);
    gauge.setMaxValue(10);
    gauge.setProgress(9);
    gauge.setMaxValue(4);
    EXPECT_EQ(gauge.Progress(), 4);
    EXPECT_EQ(gauge.MinValue(), 0);
}

TEST_F(ControlsTest, GaugePaintsANavyBarInProportionAndItsPercentage) {
    const QColor navy(0, 0, 128);
    const QColor white(255, 255, 255);
    Gauge gauge(&host);
    // The width fixes the sample points: a quarter of 369 is 92.25, so x = 85 is inside the bar
    // and x = 120 beyond it. Both are left of x = 150, where the area checked for the percentage
    // begins, so the text cannot disturb them.
    gauge.resize(369, 25);
    gauge.setMaxValue(4);

    gauge.setProgress(1);
    QImage quarter = gauge.grab().toImage();
    EXPECT_EQ(QColor(quarter.pixel(5, 12)), navy);     // inside the bar
    EXPECT_EQ(QColor(quarter.pixel(120, 3)), white);   // past its end (a quarter is 92 px)
    EXPECT_EQ(QColor(quarter.pixel(85, 3)), navy);

    gauge.setProgress(0);
    QImage empty = gauge.grab().toImage();
    EXPECT_EQ(QColor(empty.pixel(5, 12)), white);
    // The percentage sits in the middle: drawn on the empty gauge, and readable (in
    // another colour than the bar) on the full one.
    const QRect middle(150, 3, 70, 19);
    EXPECT_GT(countPixels(empty, middle, [&](const QColor& c) { return c != white; }), 10);
    // Nothing may be drawn left of the text at 0, neither a rest of the earlier quarter bar nor a
    // misplaced percentage.
    EXPECT_EQ(countPixels(empty, QRect(10, 3, 100, 19), [&](const QColor& c) { return c != white; }), 0);
    gauge.setProgress(4);
    QImage full = gauge.grab().toImage();
    // More than 10 pixels is a low bound that shows some text is there without depending on a
    // font's exact shapes.
    EXPECT_GT(countPixels(full, middle, [&](const QColor& c) { return c != navy; }), 10);
    EXPECT_EQ(QColor(full.pixel(360, 12)), navy);
}

// ------------------------------------------------------------------ Memo

struct MemoCase {
    const char* what;
    QStringList adds;
    QStringList lines;
    // Two characters are counted for the break that ends each added or broken line, whichever form
    // it arrived in: "ATI0" and "OK" give 4 + 2 + 2 + 2 = 10. A wrap adds nothing, so 57
    // characters count 59 although they show as two lines.
    int textLength;
};

// The results fit an Add that puts CR LF after its text and reads CR CR LF as one break. "ATI0\r"
// thus becomes "ATI0\r\r\n", a single line, while "OK\r\n" becomes "OK\r\n\r\n" and leaves an
// empty line behind it.
TEST_F(ControlsTest, MemoLineModel) {
    const QString s56(56, 'a');
    const QString s57 = s56 + "b";
    const QString s120 = QString(112, 'c') + "12345678";
    const std::vector<MemoCase> cases = {
        {"nothing added", {}, {}, 0},
        {"one line", {"Memo1"}, {"Memo1"}, 7},
        {"each add is a line", {"ATI0", "OK"}, {"ATI0", "OK"}, 10},
        {"CR LF", {"A\r\nB"}, {"A", "B"}, 6},
        {"lone CR", {"A\rB"}, {"A", "B"}, 6},
        {"lone LF", {"A\nB"}, {"A", "B"}, 6},
        {"CR CR LF is one break", {"A\r\r\nB"}, {"A", "B"}, 6},
        {"LF CR is two breaks", {"A\n\rB"}, {"A", "", "B"}, 8},
        {"empty line kept", {"A\r\n\r\nB"}, {"A", "", "B"}, 8},
        {"trailing break gives an empty line", {"OK\r\n"}, {"OK", ""}, 6},
        {"empty add is an empty line", {""}, {""}, 2},
        {"characters kept as received", {QString::fromLatin1("A\xA0\tB")}, {QString::fromLatin1("A\xA0\tB")}, 6},
        // The echo's CR joins the break that ends its line.
        {"echo then answer",
         {"ATI0\r", "\r\nISDN TA 2.27\r\n\r\nOK\r\n"},
         {"ATI0", "", "ISDN TA 2.27", "", "OK", ""},
         4 + 12 + 2 + 6 * 2},
        {"56 characters fit", {s56}, {s56}, 58},
        {"57 wrap", {s57}, {s56, "b"}, 59},
        {"wrap in pieces of 56", {s120}, {QString(56, 'c'), QString(56, 'c'), "12345678"}, 122},
    };
    for (const MemoCase& c : cases) {
        SCOPED_TRACE(c.what);
        Memo memo(vp, &host);
        for (const QString& text : c.adds) memo.Add(text);
        EXPECT_EQ(memo.Lines(), c.lines);
        EXPECT_EQ(memo.TextLength(), c.textLength);
        memo.Clear();
        // A cleared memo has no lines at all. That differs from adding an empty text, which leaves
        // one empty line and a length of 2.
        EXPECT_TRUE(memo.Lines().isEmpty());
        EXPECT_EQ(memo.TextLength(), 0);
    }
}

TEST_F(ControlsTest, MemoTypedTextIsPartOfTheModel) {
    Memo memo(vp, &host);
    QTest::keyClicks(&memo, "AT");
    EXPECT_EQ(memo.Lines(), QStringList{"AT"});
    // The typed line has no break yet, so only its two characters count; an added "AT" would count
    // 4.
    EXPECT_EQ(memo.TextLength(), 2);
    // An unfinished typed line is ended before the added line.
    memo.Add("OK");
    EXPECT_EQ(memo.Lines(), (QStringList{"AT", "OK"}));
    memo.Add("X");
    EXPECT_EQ(memo.Lines(), (QStringList{"AT", "OK", "X"}));
}

TEST_F(ControlsTest, MemoSendsTheByteOfEveryCharacterKeyAndKeepsTheKey) {
    struct Key {
        const char* what;
        std::function<void(QWidget*)> press;
        QByteArray sent;
    };
    // Both Enter keys send CR, not the line feed the text uses. The letter é is U+00E9 and goes
    // out as the single byte E9; the euro sign, U+20AC, does not fit in one Latin-1 byte, so
    // nothing is sent for it, just as for keys without a character.
    const std::vector<Key> keys = {
        {"letters", [](QWidget* w) { QTest::keyClicks(w, "At"); }, "At"},
        {"Enter", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }, "\r"},
        {"keypad Enter", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Enter); }, "\r"},
        {"Backspace", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Backspace); }, "\b"},
        {"Latin-1 letter", [](QWidget* w) { typeText(w, QString::fromUtf8("é")); }, "\xE9"},
        {"arrow", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Left); }, ""},
        {"function key", [](QWidget* w) { QTest::keyClick(w, Qt::Key_F5); }, ""},
        {"no Latin-1 byte", [](QWidget* w) { typeText(w, QString::fromUtf8("€")); }, ""},
    };
    for (const Key& k : keys) {
        SCOPED_TRACE(k.what);
        Memo memo(vp, &host);
        QByteArray sent;
        memo.OnKeyPress = [&sent](char c) { sent += c; };
        k.press(&memo);
        EXPECT_EQ(sent, k.sent);
    }

    Memo memo(vp, &host);
    QByteArray sent;
    memo.OnKeyPress = [&sent](char c) { sent += c; };
    QTest::keyClicks(&memo, "ATZ");
    QTest::keyClick(&memo, Qt::Key_Return);
    QTest::keyClicks(&memo, "AX");
    QTest::keyClick(&memo, Qt::Key_Backspace);
    // Bytes already sent are not taken back: X and the backspace both go out, while the text keeps
    // only "A" on its second line.
    EXPECT_EQ(sent, QByteArray("ATZ\rAX\b"));
    EXPECT_EQ(memo.toPlainText(), "ATZ\nA");  // the keys also edited the text
}

TEST_F(ControlsTest, MemoKeyHandlerFailureEndsInAnErrorBoxAndTheKeyIsStillShown) {
    Memo memo(vp, &host);
    memo.OnKeyPress = [](char) { throw Error("port write failed"); };
    QTest::keyClicks(&memo, "A");
    ASSERT_EQ(vp.boxes().size(), 1u);
    EXPECT_EQ(vp.boxes()[0].text, "port write failed");
    // The error is dealt with before it can cut the key's handling short, so the memo still
    // inserts the character although sending it failed.
    EXPECT_EQ(memo.toPlainText(), "A");
}

// ------------------------------------------------------------------ clicks

struct ClickCase {
    const char* what;
    // Builds the widget under the given parent and hands it the handler. The caller gets a plain
    // QWidget, so one loop can drive all four kinds.
    std::function<QWidget*(Platform&, QWidget*, Handler)> make;
    std::function<void(QWidget*)> act;
    int fired;
};

TEST_F(ControlsTest, ClicksAndDoubleClicksReachTheirHandlerThroughDispatch) {
    const auto clickLabel = [](Platform& p, QWidget* parent, Handler h) -> QWidget* {
        auto* w = new ClickLabel(p, parent);
        w->setText("COM PORT:");
        w->adjustSize();
        w->OnClick = std::move(h);
        return w;
    };
    const auto editBox = [](Platform& p, QWidget* parent, Handler h) -> QWidget* {
        auto* w = new EditBox(p, parent);
        w->resize(100, 24);
        w->OnDblClick = std::move(h);
        return w;
    };
    const auto speedButton = [](Platform& p, QWidget* parent, Handler h) -> QWidget* {
        auto* w = new SpeedButton(p, parent);
        w->resize(25, 25);
        w->OnClick = std::move(h);
        return w;
    };
    const auto button = [](Platform& p, QWidget* parent, Handler h) -> QWidget* {
        auto* w = new Button(p, parent);
        w->setText("OK");
        w->resize(75, 33);
        w->OnClick = std::move(h);
        return w;
    };
    const auto click = [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); };
    const auto rightClick = [](QWidget* w) { QTest::mouseClick(w, Qt::RightButton); };
    const auto doubleClick = [](QWidget* w) { QTest::mouseDClick(w, Qt::LeftButton); };
    // The release lands 20 pixels beyond the right edge but is still sent to the pressed widget,
    // which must check the position itself. The makers give their widgets a real size first, so
    // that (2, 2) lies inside.
    const auto releaseOutside = [](QWidget* w) {
        QTest::mousePress(w, Qt::LeftButton, {}, QPoint(2, 2));
        QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(w->width() + 20, 2));
    };
    const auto keySpace = [](QWidget* w) { QTest::keyClick(w, Qt::Key_Space); };

    const std::vector<ClickCase> cases = {
        {"label click", clickLabel, click, 1},
        {"label right click", clickLabel, rightClick, 0},
        {"label released elsewhere", clickLabel, releaseOutside, 0},
        {"edit box single click", editBox, click, 0},
        {"edit box double click", editBox, doubleClick, 1},
        {"speed button click", speedButton, click, 1},
        {"button click", button, click, 1},
        {"button by keyboard", button, keySpace, 1},
        {"button released elsewhere", button, releaseOutside, 0},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.what);
        int fired = 0;
        QWidget* w = c.make(vp, &host, [&fired] { ++fired; });
        w->show();
        c.act(w);
        EXPECT_EQ(fired, c.fired);
        // The handler refers to fired, which ends with this pass of the loop, so the widget must
        // go now instead of staying with host.
        delete w;
    }

    // A failing click handler is reported, not thrown through Qt.
    QWidget* failing = button(vp, &host, [] { throw Error("File not found ?!"); });
    failing->show();
    click(failing);
    ASSERT_EQ(vp.boxes().size(), 1u);
    EXPECT_EQ(vp.boxes()[0].text, "File not found ?!");

    // No handler set: nothing happens.
    QWidget* idle = button(vp, &host, Handler());
    idle->show();
    click(idle);
    // Still only the box from the failing button above: an unset handler must be skipped, neither
    // called nor reported as an error.
    EXPECT_EQ(vp.boxes().size(), 1u);
}

// ------------------------------------------------------------------ ListBox

TEST_F(ControlsTest, ListBoxItemsAndOutOfRangeIndex) {
    ListBox list(&host);
    list.addItems({"ATUPG;1;driver;", "Y;1;now;"});
    // Items and index are asked for while the list is hidden, so they must not depend on it being
    // shown.
    list.hide();
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Item(1), "Y;1;now;");
    list.setItemIndex(1);
    EXPECT_EQ(list.ItemIndex(), 1);
    // These are the nearest indexes on either side of the valid range 0 to 1.
    for (const int bad : {-1, 2}) {
        try {
            (void)list.Item(bad);
            // ADD_FAILURE lets the loop go on to the other index, where FAIL would leave the test.
            ADD_FAILURE() << "no error for index " << bad;
        } catch (const Error& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("List index out of bounds (%1)").arg(bad));
        }
    }
}

}  // namespace
