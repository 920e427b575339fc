// The window as designed: every control's kind, parent, place, size and visibility, the
// texts and items, the hidden script lists that no call runs, hints, fonts, focus order,
// accessible names and the button pictures.
//
// The design is seen before start-up changes it: a TYPE= value that is no number stops the
// start-up sequence at the command line (with an error box), before the layout, the
// language and the gauge are touched.

#include "support/WindowFixture.h"
#include "ui/Pictures.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTabBar>

#include <functional>
#include <map>
#include <set>

namespace {

using namespace platform;

// These kinds are finer than the widget classes. One ComboBox class gives Combo or FixedCombo by
// whether its text can be edited, and a plain label, a clickable label and a panel are told apart
// although a cast to QLabel fits all three. A new kind needs its own case in isKind().
enum class Kind { Label, ClickLabel, Edit, Combo, FixedCombo, Speed, Button, Gauge, Panel, Memo, List, Group, Radio };

// The checks go by dynamic_cast, which also accepts derived classes, so the broad kinds must rule
// out the narrower ones. Without the exclusions a ClickLabel or a Panel listed as Label would
// pass, and so would a RadioGroup listed as Group.
bool isKind(QWidget* w, Kind kind) {
    switch (kind) {
    case Kind::Label: return dynamic_cast<QLabel*>(w) && !dynamic_cast<ClickLabel*>(w) && !dynamic_cast<Panel*>(w);
    case Kind::ClickLabel: return dynamic_cast<ClickLabel*>(w);
    case Kind::Edit: return dynamic_cast<EditBox*>(w);
    // The static_cast is reached only when the dynamic_cast before it has succeeded, so a widget
    // of another class gives false here. The editable test is what parts ComPort, where text can
    // be typed, from TypeBox, which only offers its items.
    case Kind::Combo: return dynamic_cast<ComboBox*>(w) && static_cast<ComboBox*>(w)->isEditable();
    case Kind::FixedCombo: return dynamic_cast<ComboBox*>(w) && !static_cast<ComboBox*>(w)->isEditable();
    case Kind::Speed: return dynamic_cast<SpeedButton*>(w);
    case Kind::Button: return dynamic_cast<Button*>(w);
    case Kind::Gauge: return dynamic_cast<Gauge*>(w);
    case Kind::Panel: return dynamic_cast<Panel*>(w);
    case Kind::Memo: return dynamic_cast<Memo*>(w);
    case Kind::List: return dynamic_cast<ListBox*>(w);
    case Kind::Group: return dynamic_cast<QGroupBox*>(w) && !dynamic_cast<RadioGroup*>(w);
    case Kind::Radio: return dynamic_cast<RadioGroup*>(w);
    }
    // Reached only by a value outside the enum. The switch has no default on purpose of form: with
    // the usual switch warning on, a compiler can point out a Kind that has no case.
    return false;
}

// The value also stands in x and y of the hidden lists, where it turns the place check off. The
// checks look at x and w alone, so y and h must be Auto together with them: a row with a real x
// and an Auto y would be compared with -1.
constexpr int Auto = -1;  // labels size themselves to their caption

// One row of the table. The control is reached through a function of the window rather than a
// stored pointer, because the table lives until the program ends while each test passes in its own
// window. The parent is an object name, and x and y count from that parent's corner.
struct Control {
    const char* name;
    std::function<QWidget*(TForm1&)> member;
    Kind kind;
    const char* parent;
    int x, y, w, h;
    bool visible;
};

// One token gives both the name string and the member, so a row cannot name one control and fetch
// another; it also means that each object name has to equal its member's name. C(ComPort, Combo,
// Firmware, ...) becomes "ComPort", f.ComPort, Kind::Combo and "Firmware".
#define C(name, kind, parent, x, y, w, h, visible) \
    Control { #name, [](TForm1& f) -> QWidget* { return f.name; }, Kind::kind, #parent, x, y, w, h, visible }

// Every control of the design. The hidden lists at the right edge have no place of note.
const std::vector<Control>& designTable() {
    // Built at the first call and shared by the tests that walk it. The version table's numbers
    // hang together: Panel2 begins at 1 and is 32 high, so Panel3 begins at 33, and Panel4 at 33 +
    // 33 = 66. Panel14 ends at 103 + 33 = 136, one pixel short of Panel1's 137 for the bevel.
    // Panel5 ends at 72 + 390 = 462 in a row 463 wide.
    static const std::vector<Control> table = {
        C(TabUpGrade, Group, Form1, 0, 0, 503, 396, true),  // checked as a notebook below
        C(Button4, Button, Form1, 96, 131, 321, 113, false),
        C(ListBox3, List, Form1, 392, 94, 105, 107, false),
        C(ListBox1, List, Form1, Auto, Auto, 95, 97, false),
        C(ListBox2, List, Form1, Auto, Auto, 95, 97, false),
        C(ResponseList, List, Form1, Auto, Auto, 95, 97, false),
        C(ListBox4, List, Form1, Auto, Auto, 95, 97, false),
        C(ListBox7, List, Form1, Auto, Auto, 95, 97, false),
        // UPGRADE page, within Firmware
        C(Label1, ClickLabel, Firmware, 10, 24, Auto, Auto, true),
        C(ComPort, Combo, Firmware, 104, 20, 129, 24, true),
        C(SpeedButton1, Speed, Firmware, 312, 18, 25, 25, true),
        C(SpeedButton2, Speed, Firmware, 344, 18, 25, 25, true),
        C(Language, Combo, Firmware, 376, 18, 113, 24, true),
        C(Label3, Label, Firmware, 10, 56, Auto, Auto, true),
        C(Edit1, Edit, Firmware, 104, 52, 369, 24, true),
        C(Label2, Label, Firmware, 10, 88, Auto, Auto, true),
        C(Edit2, Edit, Firmware, 104, 84, 369, 24, true),
        C(ICtype, Label, Firmware, 250, 24, Auto, Auto, false),
        C(TypeBox, FixedCombo, Firmware, 314, 84, 63, 24, false),
        C(Label4, Label, Firmware, 10, 126, Auto, Auto, true),
        C(Progress, Gauge, Firmware, 104, 120, 369, 25, true),
        C(Panel1, Panel, Firmware, 8, 160, 465, 137, true),
        C(Memo1, Memo, Firmware, 8, 120, 465, 137, false),
        C(ListBox5, List, Firmware, 6, 62, 95, 97, false),
        C(ListBox6, List, Firmware, 6, 78, 95, 97, false),
        C(UPGRADE, Button, Firmware, 102, 312, 89, 33, true),
        C(Cancel, Button, Firmware, 310, 312, 89, 33, true),
        // The version table: rows inside the panel's 1-pixel bevel, headings 61 wide at
        // the left, values 390 wide at the right, the status line at the bottom.
        C(Panel2, Panel, Panel1, 1, 1, 463, 32, true),
        C(Panel13, Panel, Panel2, 1, 1, 61, 30, true),
        C(Panel5, Panel, Panel2, 72, 1, 390, 30, true),
        C(Panel3, Panel, Panel1, 1, 33, 463, 33, true),
        C(Panel11, Panel, Panel3, 1, 1, 61, 31, true),
        C(Panel7, Panel, Panel3, 72, 1, 390, 31, true),
        C(Panel4, Panel, Panel1, 1, 66, 463, 33, true),
        C(Panel12, Panel, Panel4, 1, 1, 61, 31, true),
        C(Panel9, Panel, Panel4, 72, 1, 390, 31, true),
        C(Panel14, Panel, Panel1, 1, 103, 463, 33, true),
        // TA SETTING page
        C(Label5, Label, PageSetting, 158, 30, Auto, Auto, true),
        C(CountryType, Combo, PageSetting, 152, 58, 193, 24, true),
        C(Label6, Label, PageSetting, 166, 118, Auto, Auto, true),
        C(SPID1, Edit, PageSetting, 160, 138, 161, 24, true),
        C(Label7, Label, PageSetting, 166, 174, Auto, Auto, true),
        C(SPID2, Edit, PageSetting, 160, 194, 161, 24, true),
        C(SetPots, Button, PageSetting, 136, 246, 223, 33, true),
        C(Button3, Button, PageSetting, 138, 312, 75, 33, true),
        C(Button5, Button, PageSetting, 280, 312, 75, 33, true),
        C(PotsSet, Group, PageSetting, 6, 0, 481, 345, false),
        // within PotsSet
        C(Label8, Label, PotsSet, 28, 24, Auto, Auto, true),
        C(DialS, Combo, PotsSet, 146, 20, 53, 24, true),
        C(Label9, Label, PotsSet, 212, 24, Auto, Auto, true),
        C(CodeC, Radio, PotsSet, 24, 48, 209, 49, true),
        C(CallC, Radio, PotsSet, 248, 48, 209, 49, true),
        C(Pots1, Group, PotsSet, 24, 104, 209, 185, true),
        C(Pots2, Group, PotsSet, 248, 104, 209, 185, true),
        C(Button2, Button, PotsSet, 108, 300, 89, 33, true),
        C(Button1, Button, PotsSet, 292, 300, 89, 33, true),
        // the POTS groups
        C(Label20, Label, Pots1, 8, 20, Auto, Auto, true),
        C(Label10, Label, Pots1, 4, 44, Auto, Auto, true),
        C(MSN1, Edit, Pots1, 48, 40, 145, 24, true),
        C(Label11, Label, Pots1, 4, 76, Auto, Auto, true),
        C(SAD1, Edit, Pots1, 48, 72, 145, 24, true),
        C(Label18, Label, Pots1, 8, 100, Auto, Auto, true),
        C(Label14, Label, Pots1, 8, 122, Auto, Auto, true),
        C(MSN3, Edit, Pots1, 48, 120, 145, 24, true),
        C(Label15, Label, Pots1, 8, 154, Auto, Auto, true),
        C(SAD3, Edit, Pots1, 48, 152, 145, 24, true),
        C(Label21, Label, Pots2, 8, 20, Auto, Auto, true),
        C(Label12, Label, Pots2, 4, 44, Auto, Auto, true),
        C(MSN2, Edit, Pots2, 48, 40, 145, 24, true),
        C(Label13, Label, Pots2, 4, 76, Auto, Auto, true),
        C(SAD2, Edit, Pots2, 48, 72, 145, 24, true),
        C(Label19, Label, Pots2, 8, 100, Auto, Auto, true),
        C(Label16, Label, Pots2, 8, 122, Auto, Auto, true),
        C(MSN4, Edit, Pots2, 48, 120, 145, 24, true),
        C(Label17, Label, Pots2, 8, 154, Auto, Auto, true),
        C(SAD4, Edit, Pots2, 48, 152, 145, 24, true),
    };
    return table;
}

#undef C

class WindowDesignTest : public WindowFixture {
protected:
    // Tests that want the untouched design begin here, and those that need the finished start-up
    // call start() without arguments. The box count is an EXPECT because the ASSERT macros need a
    // function returning void; if the premise fails, the test is marked as failed but still runs
    // on.
    TForm1& design() {
        TForm1& w = start({"TYPE=x"});
        // The premise: start-up stopped at the command line.
        EXPECT_EQ(vp.boxes().size(), 1u);
        return w;
    }

    // Gives the one text that a user would read on the control, whatever its class calls it. A
    // widget of no known class yields a marker instead of an empty string, so that it cannot pass
    // for a control whose text is expected to be empty.
    static QString textOf(QWidget* w) {
        if (auto* label = dynamic_cast<QLabel*>(w)) return label->text();
        if (auto* button = dynamic_cast<QAbstractButton*>(w)) return button->text();
        if (auto* edit = dynamic_cast<QLineEdit*>(w)) return edit->text();
        if (auto* combo = dynamic_cast<ComboBox*>(w)) return combo->Text();
        if (auto* group = dynamic_cast<QGroupBox*>(w)) return group->title();
        return QStringLiteral("<no text>");
    }
};

TEST_F(WindowDesignTest, WindowCaptionSizeFontAndPlace) {
    TForm1& w = design();
    EXPECT_EQ(w.objectName(), "Form1");
    EXPECT_EQ(w.windowTitle(), "ISDN  2.27");
    EXPECT_EQ(w.size(), QSize(502, 396));
    EXPECT_EQ(w.font().pixelSize(), 13);
    // "System" is not installed on every platform. Where it is missing, the window is expected to
    // have the application's default family, so the test holds on both kinds of machine.
    const bool haveSystem = QFontDatabase::families().contains("System", Qt::CaseInsensitive);
    EXPECT_EQ(w.font().family(), haveSystem ? QString("System") : QGuiApplication::font().family());
    // Inherited by the controls: the design's font as asked for. (What a font makes of the
    // request is the system's: Windows' "System" is a bitmap font of 16 pixels.)
    EXPECT_EQ(w.Label1->font().pixelSize(), 13);
    EXPECT_EQ(w.Label1->font().family(), w.font().family());

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // One pixel of play allows for whole-number rounding. On a screen 1921 wide, a window of 502
    // with its left edge rounded down to 709 covers 709 to 1210 and has its centre at 959, while
    // the screen's centre is 960.
    const QPoint centre = w.geometry().center();
    EXPECT_LE(std::abs(centre.x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(centre.y() - screen.center().y()), 1);
}

TEST_F(WindowDesignTest, EveryControlHasItsKindParentPlaceSizeAndVisibility) {
    TForm1& w = design();
    // Serves twice: it catches a control listed a second time, and after the loop it tells which
    // named widgets the table covers.
    std::set<QString> names;
    for (const Control& c : designTable()) {
        SCOPED_TRACE(c.name);
        QWidget* control = c.member(w);
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(names.insert(c.name).second) << "listed twice";
        EXPECT_EQ(control->objectName(), c.name);
        // The search by name from the window must lead back to the very widget that the member
        // points to; another widget of the same name met first would come back in its place.
        EXPECT_EQ(w.findChild<QWidget*>(c.name), control) << "object name not unique";
        // No Kind describes a notebook, so the Group in this row is only a filler and is not
        // checked. Place, size, parent and visibility are still compared.
        if (QString(c.name) != "TabUpGrade") {
            EXPECT_TRUE(isKind(control, c.kind));
        }
        // An ASSERT, since the next line reads through the pointer; a control without a parent
        // ends the whole test here.
        ASSERT_NE(control->parentWidget(), nullptr);
        EXPECT_EQ(control->parentWidget()->objectName(), c.parent);
        // pos() counts from the parent's corner, as the table does, so moving a group needs a
        // change in the group's own row and none in the rows of its children.
        if (c.x != Auto) {
            EXPECT_EQ(control->pos(), QPoint(c.x, c.y));
        }
        if (c.w != Auto) {
            EXPECT_EQ(control->size(), QSize(c.w, c.h));
        } else {
            // The width of a caption depends on the fonts of the machine, so no fixed number could
            // hold here. Comparing with sizeHint() still fails for a label that was given a fixed
            // size or kept the size of an earlier caption.
            EXPECT_EQ(control->size(), control->sizeHint()) << "a label sizes itself to its caption";
        }
        // isHidden() reports the control's own flag. isVisible() would be false for every control
        // on a page or in a window that is not on screen, and would make the rows of the second
        // page and of PotsSet fail.
        EXPECT_EQ(!control->isHidden(), c.visible);
    }
    // Nothing of the design is left out of the table: every named widget is listed (the
    // notebook's pages and the group that fills page 1 aside; Qt's own parts are "qt_").
    std::set<QString> unlisted;
    for (QWidget* widget : w.findChildren<QWidget*>()) {
        const QString name = widget->objectName();
        // Qt names some of its inner widgets too. Those without the "qt_" prefix sit directly in a
        // tab bar, such as its scroll buttons, and are known by that parent; the cast of a null
        // parent simply gives null.
        const bool qtPart = name.startsWith("qt_") || dynamic_cast<QTabBar*>(widget->parentWidget());
        if (name.isEmpty() || qtPart || names.count(name)) continue;
        unlisted.insert(name);
    }
    // An exact comparison works both ways: a control added to the window without a row in
    // designTable() shows up here by name, and so does the loss of one of these three containers.
    EXPECT_EQ(unlisted, (std::set<QString>{"PageUpgrade", "PageSetting", "Firmware"}));
}

TEST_F(WindowDesignTest, NotebookPagesAndTheGroupThatFillsPageOne) {
    TForm1& w = design();
    ASSERT_EQ(w.TabUpGrade->count(), 2);
    EXPECT_EQ(w.TabUpGrade->widget(0), w.PageUpgrade);
    EXPECT_EQ(w.TabUpGrade->widget(1), w.PageSetting);
    EXPECT_EQ(w.TabUpGrade->tabText(0), "UPGRADE");
    EXPECT_EQ(w.TabUpGrade->tabText(1), "TA SETTING");
    EXPECT_EQ(w.PageUpgrade->objectName(), "PageUpgrade");
    EXPECT_EQ(w.PageSetting->objectName(), "PageSetting");
    EXPECT_EQ(w.TabUpGrade->tabBar()->font().pixelSize(), 11);
    EXPECT_EQ(w.Firmware->parentWidget(), w.PageUpgrade);
    EXPECT_TRUE(w.Firmware->title().isEmpty());
    EXPECT_TRUE(w.PotsSet->title().isEmpty());

    w.show();
    // A notebook page gets its real size only once it has been shown and laid out, so both pages
    // are brought to the front before anything is measured against them.
    for (int page = 0; page < 2; ++page) {
        w.TabUpGrade->setCurrentIndex(page);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(w.Firmware->geometry(), w.PageUpgrade->rect());
    // Each page is large enough for everything placed on it. (Labels size themselves to
    // the font; a row of dashes may run into its group's edge, which clips it.)
    for (const Control& c : designTable()) {
        QWidget* control = c.member(w);
        QWidget* parent = control->parentWidget();
        // Skips the window's direct children, hidden controls and labels sized by their font. Only
        // the control's own flag counts, so the boxes inside the hidden PotsSet are still measured
        // against their groups: MSN1 ends at 48 + 145 = 193 in Pots1, which is 209 wide.
        if (parent == &w || control->isHidden() || c.w == Auto) continue;
        EXPECT_TRUE(parent->rect().contains(control->geometry()))
            << c.name << " lies outside " << c.parent << " (" << parent->width() << "x" << parent->height() << ")";
    }
    // PotsSet is hidden by design and the loop above passes it over, so it is measured on its own.
    QWidget* settingPage = w.PageSetting;
    EXPECT_TRUE(settingPage->rect().contains(w.PotsSet->geometry())) << "the POTS cover must fit the page";
}

TEST_F(WindowDesignTest, PotsSettingsCoverTheSettingsPage) {
    TForm1& w = design();
    w.show();
    w.TabUpGrade->setCurrentIndex(1);
    w.PotsSet->show();
    // The first picture is taken with the page's controls still in place beneath the cover. By
    // default a Qt child widget does not fill its background, so without a fill of its own the
    // cover would let its siblings show through the gaps between its boxes.
    QCoreApplication::processEvents();
    // What the page shows under the cover must not depend on the page's own controls.
    const QImage covered = w.PageSetting->grab().toImage();
    // These five lie within the cover's area; SetPots, for one, spans 136 to 359 across and 246 to
    // 279 down, inside the cover's 6 to 487 and 0 to 345. Hiding them may therefore change no
    // pixel if the cover is opaque.
    for (QWidget* underneath : std::vector<QWidget*>{w.SetPots, w.Label5, w.CountryType, w.SPID1, w.Button3})
        underneath->hide();
    const QImage withoutPage = w.PageSetting->grab().toImage();
    EXPECT_TRUE(covered == withoutPage) << "controls of the page show through the POTS settings";
}

TEST_F(WindowDesignTest, DesignTexts) {
    TForm1& w = design();
    const std::vector<std::pair<QWidget*, QString>> texts = {
        {w.Label1, "COM PORT:"},
        {w.ComPort, "COM2"},
        {w.Language, "English"},
        {w.Label3, "Upgrade File:"},
        {w.Edit1, ""},
        {w.Label2, "INIT File :"},
        {w.Edit2, "load4in1.s37"},
        {w.ICtype, "IC TYPE:"},
        {w.TypeBox, "INTELL"},
        {w.Label4, "Progress:"},
        {w.Panel1, "Panel1"},
        {w.Panel2, "Panel2"},
        {w.Panel3, "Panel3"},
        {w.Panel4, "Panel4"},
        {w.Panel13, "Modem"},
        {w.Panel5, "Version"},
        {w.Panel11, "OLD"},
        {w.Panel7, ""},
        {w.Panel12, "NEW"},
        {w.Panel9, ""},
        {w.Panel14, ""},
        {w.UPGRADE, "Upgrade"},
        {w.Cancel, "Cancel"},
        {w.Button4, "Setting now, Please wait........................"},
        {w.Label5, "Country Type:"},
        {w.CountryType, ""},
        {w.Label6, "SPID1:"},
        {w.SPID1, ""},
        {w.Label7, "SPID2:"},
        {w.SPID2, ""},
        {w.SetPots, "POTS SETTING"},
        {w.Button3, "OK"},
        {w.Button5, "Cancel"},
        {w.Label8, "Dial Standby:"},
        {w.DialS, "3"},
        {w.Label9, "sec"},
        {w.CodeC, "Codec"},
        {w.CallC, "Call Type"},
        {w.Pots1, "POTS1"},
        {w.Pots2, "POTS2"},
        {w.Button2, "OK"},
        {w.Button1, "Cancel"},
        {w.Label20, QString(46, '-')},
        {w.Label21, QString(46, '-')},
        {w.Label10, "MSN:"},
        {w.Label12, "MSN:"},
        {w.Label14, "MSN:"},
        {w.Label16, "MSN:"},
        {w.Label11, "SAD:"},
        {w.Label13, "SAD:"},
        {w.Label15, "SAD:"},
        {w.Label17, "SAD:"},
        {w.Label18, "-----------Calling party --------------"},
        {w.Label19, "-----------Calling party --------------"},
        {w.MSN1, ""},
        {w.SAD4, ""},
    };
    for (const auto& [control, text] : texts) EXPECT_EQ(textOf(control), text) << control->objectName().toStdString();

    // The memo and the gauge have no single caption for textOf() to read, so they are checked by
    // their own methods. A gauge maximum of 100 belongs to the design; the port scan at start-up
    // sets it to 8, as window_detection_test.cpp expects.
    EXPECT_EQ(w.Memo1->Lines(), QStringList{"Memo1"});
    EXPECT_EQ(w.Progress->MinValue(), 0);
    EXPECT_EQ(w.Progress->MaxValue(), 100);
    EXPECT_EQ(w.Progress->Progress(), 0);
    EXPECT_TRUE(w.Label6->isEnabled());
    EXPECT_TRUE(w.Label7->isEnabled());

    // The status line: blue text in the window's font; the wait notice bold and larger.
    EXPECT_EQ(w.Panel14->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_EQ(w.Panel14->font().pixelSize(), 13);
    EXPECT_EQ(w.Button4->font().pixelSize(), 16);
    EXPECT_TRUE(w.Button4->font().bold());
}

TEST_F(WindowDesignTest, ChoiceBoxItems) {
    TForm1& w = design();
    const auto items = [](QComboBox* box) {
        QStringList all;
        for (int i = 0; i < box->count(); ++i) all << box->itemText(i);
        return all;
    };
    EXPECT_EQ(items(w.ComPort), (QStringList{"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8"}));
    // Index 1 is the second entry, COM2, and so agrees with the text that the box shows in
    // DesignTexts.
    EXPECT_EQ(w.ComPort->ItemIndex(), 1);
    EXPECT_EQ(items(w.Language),
              (QStringList{"English", "Spanish", "Chinese-Taiwan", "Chinese-PRC", "NORSK", "DUTCH"}));
    EXPECT_EQ(items(w.TypeBox), (QStringList{"INTELL", "AMD", "ATMEL"}));
    EXPECT_EQ(items(w.DialS), (QStringList{"3", "4", "5", "6", "7", "8", "9", "10"}));

    // Entry numbers are the switch-type codes the TA speaks.
    const QStringList countries = items(w.CountryType);
    // Has to be an ASSERT, because the codes below index the list as far as 27 and a shorter list
    // would be read past its end.
    ASSERT_EQ(countries.size(), 28);
    const std::vector<std::pair<int, QString>> codes = {
        {0, "Australia"}, {5, "Dutch"},          {6, "Euro ISDN"}, {14, "Korea-CountrySide"}, {17, "Sounth Africa"},
        {18, "Spain"},    {22, "U.K."},          {23, "USA(AT&T Multi-P)"}, {24, "USA(AT&T P-T-P)"},
        {26, "USA(N1-2)"}, {27, "USA(NTI/DMS)"},
    };
    // Position is the meaning here: an entry inserted or removed in the middle shifts each later
    // country to another code. The detection test relies on the same numbering when it expects
    // index 6 for a TA that reports Euro ISDN. Countries not named here are held only by the count
    // of 28.
    for (const auto& [code, name] : codes) EXPECT_EQ(countries[code], name);
    // No country is chosen until something sets one, which is also why the box's text is expected
    // to be empty.
    EXPECT_EQ(w.CountryType->ItemIndex(), -1);

    for (RadioGroup* group : {w.CodeC, w.CallC}) EXPECT_EQ(group->ItemIndex(), 0) << group->objectName().toStdString();
    EXPECT_EQ(w.CodeC->itemText(0), "A-Law");
    EXPECT_EQ(w.CodeC->itemText(1), "u-Law");
    EXPECT_EQ(w.CallC->itemText(0), "Speech");
    EXPECT_EQ(w.CallC->itemText(1), "3.1K Audio");
    // Two columns: the two items side by side.
    for (RadioGroup* group : {w.CodeC, w.CallC}) {
        // The buttons come in the order they were added to the group, so the first item must be
        // the left one; equal y values show that they share a row.
        auto buttons = group->findChildren<QRadioButton*>();
        ASSERT_EQ(buttons.size(), 2);
        EXPECT_EQ(buttons[0]->y(), buttons[1]->y());
        EXPECT_LT(buttons[0]->x(), buttons[1]->x());
    }
}

// The lists that the session runs (the upgrade script, the read-back queries, the set
// commands, the final result codes) are checked by what the TA receives, in order and
// time (tests/core) and by the selection that follows each line sent (window_runner_test,
// window_readback_test). These lists no call runs: the Upgrade button always takes its own
// script, so they are design alone and checked as such.
TEST_F(WindowDesignTest, ScriptListsNoCallRunsItemForItem) {
    TForm1& w = design();
    const auto items = [](ListBox* list) {
        QStringList all;
        for (int i = 0; i < list->Count(); ++i) all << list->Item(i);
        return all;
    };
    EXPECT_EQ(items(w.ListBox1), (QStringList{"ATGBOOT5", "AT{A}", "ATGM", "ATI3", "ATH3", "ATZ"}));
    EXPECT_EQ(items(w.ListBox4),
              (QStringList{"SEND3;1;<Y/N>;", "N;1;OK;", "ATI3;1;OK;", "ATH3;1;OK;", "ATZ;1;OK;"}));
    EXPECT_EQ(items(w.ListBox7),
              (QStringList{"ATUPG;1;driver;", "N;1;OK;", "ATI0;1;OK;", "AT;1;OK;", "ATZ;1;OK;"}));

    const QStringList mode1 = items(w.ListBox2);
    // The lines are read by index up to 41, so a list of another length must end the test before
    // that.
    ASSERT_EQ(mode1.size(), 42);
    const std::vector<std::pair<int, QString>> keyLines = {
        {0, "AT**;1;nitiated;"}, {1, "SEND2;1;code;"},      {2, "SEND1;1;programmed;"},
        {3, "AT;1;NO;"},         {4, "AT!0000EM;1;:;"},     {37, "  ;1;OK;"},
        {38, "AT&F&W&W1Z;1;OK;"}, {39, "ATI3;1;OK;"},       {40, "ATH3;1;OK;"},
        {41, "ATZ;1;OK;"},
    };
    for (const auto& [line, text] : keyLines) EXPECT_EQ(mode1[line], text) << "line " << line;
    // The 10 lines named above and these 32 identical ones, 5 to 36, make up the full 42, so no
    // line of the list goes unchecked.
    for (int line = 5; line <= 36; ++line) EXPECT_EQ(mode1[line], "00;1;:;") << "line " << line;
}

TEST_F(WindowDesignTest, HintsOnlyWhereTheDesignShowsThem) {
    TForm1& w = design();
    const std::map<QString, QString> hints = {
        {"Label1", "Click to Detect Modem"},
        {"SpeedButton1", "Click to Detect Modem"},
        {"Edit1", "Double Click to search file"},
        {"Edit2", "Double Click to search file"},
        {"SpeedButton2", "Double Click to search file"},
        {"Label10", "Multiple Subscriber Number"},
        {"Label12", "Multiple Subscriber Number"},
        {"Label14", "Multiple Subscriber Number"},
        {"Label16", "Multiple Subscriber Number"},
        {"Label11", "Sub-address"},
        {"Label13", "Sub-address"},
        {"Label15", "Sub-address"},
        {"Label17", "Sub-address"},
    };
    std::map<QString, QString> shown;
    // Collects the hints that are really set, rather than looking up the expected ones. A hint on
    // a control outside the map then fails the comparison just as a missing or altered one does.
    for (QWidget* widget : w.findChildren<QWidget*>())
        if (!widget->toolTip().isEmpty()) shown[widget->objectName()] = widget->toolTip();
    EXPECT_EQ(shown, hints);
}

// Walks the focus chain from `from`, past its own children, to the next listed control.
QWidget* nextListed(QWidget* from, const std::vector<QWidget*>& listed) {
    // Maps a widget in the focus chain to the listed control it belongs to: the inner editor of
    // ComPort counts as ComPort, and MSN1 counts as Pots1 when the list holds the group. The first
    // match wins, so controls in one list must not lie inside each other.
    const auto owner = [&](QWidget* w) -> QWidget* {
        for (QWidget* c : listed)
            if (c == w || c->isAncestorOf(w)) return c;
        return nullptr;
    };
    // The focus chain is a ring, so coming back to the start ends the walk. Widgets that belong to
    // no listed control are stepped over, and the start's own children are passed because they map
    // back to it.
    for (QWidget* w = from->nextInFocusChain(); w != from; w = w->nextInFocusChain()) {
        QWidget* c = owner(w);
        if (c && c != from) return c;
    }
    // The whole ring held no other listed control; the caller reports this as "nothing".
    return nullptr;
}

TEST_F(WindowDesignTest, FocusOrderWithinEachContainer) {
    TForm1& w = design();
    const std::vector<std::pair<const char*, std::vector<QWidget*>>> chains = {
        {"UPGRADE page",
         {w.ComPort, w.TypeBox, w.Edit1, w.Edit2, w.UPGRADE, w.Cancel, w.Panel1, w.Memo1, w.ListBox5, w.ListBox6,
          w.Language}},
        {"TA SETTING page", {w.CountryType, w.SPID1, w.SPID2, w.SetPots, w.PotsSet, w.Button3, w.Button5}},
        {"POTS settings", {w.DialS, w.CodeC, w.CallC, w.Pots1, w.Pots2, w.Button1, w.Button2}},
        {"POTS1", {w.MSN1, w.SAD1, w.MSN3, w.SAD3}},
        {"POTS2", {w.MSN2, w.SAD2, w.MSN4, w.SAD4}},
    };
    for (const auto& [container, chain] : chains) {
        // Compares neighbours only, so 11 controls give 10 checks and the step from the last back
        // to the first is left open. Hidden controls such as TypeBox count too, since the chain
        // holds them as well. The order is not always that of the screen: Button1 comes before
        // Button2 although it stands to its right.
        for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
            QWidget* next = nextListed(chain[i], chain);
            EXPECT_EQ(next, chain[i + 1]) << container << ": after " << chain[i]->objectName().toStdString()
                                          << " comes " << (next ? next->objectName().toStdString() : "nothing");
        }
    }
}

TEST_F(WindowDesignTest, EveryInputHasAnAccessibleName) {
    TForm1& w = design();
    for (QWidget* widget : w.findChildren<QWidget*>()) {
        // An editable combo box contains a line edit of its own. The name is asked of the box, so
        // this inner editor is left out.
        const bool comboEditor = dynamic_cast<QLineEdit*>(widget) && dynamic_cast<QComboBox*>(widget->parentWidget());
        const bool input = (dynamic_cast<QLineEdit*>(widget) && !comboEditor) || dynamic_cast<QComboBox*>(widget) ||
                           dynamic_cast<RadioGroup*>(widget) || dynamic_cast<Memo*>(widget) ||
                           dynamic_cast<Gauge*>(widget) || dynamic_cast<SpeedButton*>(widget);
        if (input) {
            EXPECT_FALSE(widget->accessibleName().isEmpty()) << widget->objectName().toStdString();
        }
    }
    // A label before an input is its buddy and gives its name.
    const std::vector<std::pair<QLabel*, QWidget*>> labelled = {
        {w.Label1, w.ComPort}, {w.Label3, w.Edit1},   {w.Label2, w.Edit2},  {w.Label4, w.Progress},
        {w.Label5, w.CountryType}, {w.Label6, w.SPID1}, {w.Label7, w.SPID2}, {w.Label8, w.DialS},
        {w.Label10, w.MSN1},   {w.Label11, w.SAD1},   {w.Label14, w.MSN3},  {w.Label15, w.SAD3},
        {w.Label12, w.MSN2},   {w.Label13, w.SAD2},   {w.Label16, w.MSN4},  {w.Label17, w.SAD4},
    };
    for (const auto& [label, input] : labelled) {
        // The buddy link and the accessible name are checked apart, as one can be right without
        // the other. The name equals the whole caption, colon included: ComPort is called "COM
        // PORT:".
        EXPECT_EQ(label->buddy(), input) << label->objectName().toStdString();
        EXPECT_EQ(input->accessibleName(), label->text()) << input->objectName().toStdString();
    }
    // These controls have no label as a buddy, so their names are fixed texts; those of the two
    // radio groups match their titles.
    EXPECT_EQ(w.Language->accessibleName(), "Language");
    EXPECT_EQ(w.Memo1->accessibleName(), "Console");
    EXPECT_EQ(w.CodeC->accessibleName(), "Codec");
    EXPECT_EQ(w.CallC->accessibleName(), "Call Type");
    // The two pairs of a POTS group share captions; the description tells them apart.
    EXPECT_NE(w.MSN1->accessibleDescription(), w.MSN3->accessibleDescription());
    // The same caption "MSN:" stands four times. The description must differ both within a group
    // (MSN1 and MSN3) and between the groups (MSN1 and MSN2).
    EXPECT_NE(w.MSN1->accessibleDescription(), w.MSN2->accessibleDescription());
}

// The 16 colours of the VGA palette.
bool isVgaColour(QRgb rgb) {
    static const std::set<QRgb> vga = {
        qRgb(0, 0, 0),     qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
        qRgb(0, 0, 128),   qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
        qRgb(128, 128, 128), qRgb(255, 0, 0), qRgb(0, 255, 0),   qRgb(255, 255, 0),
        qRgb(0, 0, 255),   qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255),
    };
    // qRgb() yields colours with full alpha, so the alpha is forced to 255 before the lookup and
    // only red, green and blue decide: 0x00FF0000 becomes 0xFFFF0000 and is found as red.
    // Transparency is left to the caller to check.
    return vga.count(rgb | 0xFF000000u) > 0;
}

TEST(Pictures, SixteenBySixteenInSixteenColoursAndNotBlank) {
    const std::vector<std::pair<const char*, QImage>> images = {
        {"modem", pictures::modem()},
        {"page", pictures::page()},
        {"page disabled", pictures::pageDisabled()},
    };
    for (const auto& [name, image] : images) {
        SCOPED_TRACE(name);
        EXPECT_EQ(image.size(), QSize(16, 16));
        std::set<QRgb> colours;
        int opaque = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const QRgb p = image.pixel(x, y);
                // Fully clear pixels are background and carry no colour worth checking. The rest
                // must be fully opaque, which rules out soft, blended edges.
                if (qAlpha(p) == 0) continue;
                EXPECT_EQ(qAlpha(p), 255) << "pixel " << x << "," << y << " half transparent";
                EXPECT_TRUE(isVgaColour(p)) << "pixel " << x << "," << y << " not a VGA colour";
                colours.insert(p);
                ++opaque;
            }
        // Guards against a picture that is empty or nearly so: of 256 pixels at least 41 must be
        // drawn, in two or more colours. Without this an entirely clear image would pass each
        // check inside the loop.
        EXPECT_GT(opaque, 40);
        EXPECT_GE(colours.size(), 2u);
    }
    // The greyed page: no dark ink of the normal page is left.
    const QImage greyed = pictures::pageDisabled();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const QRgb p = greyed.pixel(x, y);
            if (qAlpha(p) == 0) continue;
            EXPECT_TRUE(p == qRgb(128, 128, 128) || p == qRgb(255, 255, 255)) << x << "," << y;
        }
    // The disabled picture must be one of its own and not the normal page handed out again.
    EXPECT_NE(pictures::page(), pictures::pageDisabled());
}

TEST_F(WindowDesignTest, SpeedButtonsCarryTheirPictures) {
    TForm1& w = design();
    // Images are equal only if their pixel formats match as well, and a picture that has been
    // through a pixmap may come back in another one, hence the conversion before the comparison.
    const QImage modem = w.SpeedButton1->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(modem, pictures::modem());
    const QImage page = w.SpeedButton2->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(page, pictures::page());
    // Asked for a disabled picture that it does not hold, QIcon makes one by greying the normal
    // picture. Equality with pageDisabled() shows that the drawn one was really added to the icon.
    const QImage greyed =
        w.SpeedButton2->icon().pixmap(QSize(16, 16), QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(greyed, pictures::pageDisabled());
}

// After start-up in every language, the field labels of the UPGRADE page end before the
// boxes they name begin (the longer labels of some languages move the boxes right).
TEST_F(WindowDesignTest, LabelsClearTheirBoxesInEveryLanguage) {
    // Unlike the design tests, this one needs the complete start-up, since the layout is what it
    // checks.
    TForm1& w = start();
    // The count comes from the box itself, so a language added to it is covered without a change
    // here.
    for (int language = 0; language < w.Language->count(); ++language) {
        w.Language->setItemIndex(language);
        vp.dispatch([&w] { w.LanguageChange(); });
        const std::vector<std::pair<QLabel*, QWidget*>> rows = {
            {w.Label1, w.ComPort}, {w.Label3, w.Edit1}, {w.Label4, w.Progress}, {w.Label8, w.DialS}};
        for (const auto& [label, box] : rows) {
            // right() is the label's last pixel column, x + width - 1. A label at 10 before a box
            // at 104 may thus be 94 wide, ending at 103. The two numbers can be compared only
            // because label and box share a parent: Firmware for the first three rows and PotsSet
            // for Label8 and DialS.
            EXPECT_LT(label->geometry().right(), box->x())
                << w.Language->Text().toStdString() << ": " << label->text().toStdString();
        }
    }
}

}  // namespace
