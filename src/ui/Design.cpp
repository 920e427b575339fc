// The window as designed, before start-up changes it: every control with its kind, place,
// size, texts, items, hints, fonts and focus order. Coordinates are within the parent the
// control is created in. Creation order is stacking order: later siblings lie on top.
// The designed texts are the English ones of the language tables (src/i18n), which the
// start-up language then replaces.

#include "core/Lists.h"
#include "i18n/Texts.h"
#include "ui/Console.h"
#include "ui/Pictures.h"
#include "ui/TForm1.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include <initializer_list>

namespace {

using platform::Panel;

// The texts the form is designed with: the English captions, and the form's own texts
// that no language changes.
const i18n::CaptionTable& designed() { return i18n::textsFor(i18n::EnglishIndex).captions; }
const i18n::FormTexts& fixed() { return i18n::formTexts(); }
QString utf8(const char* text) { return QString::fromUtf8(text); }

constexpr int DesignClientWidth = 502;
constexpr int DesignClientHeight = 396;

// Panels of the version table: a row holds a heading at its left and a value at its right.
constexpr int PanelBevel = 1;
constexpr int HeadingWidth = 61;
constexpr int ValueWidth = 390;
constexpr int StatusLineHeight = 33;

const QColor StatusTextColour(0, 0, 255);
const QString Dashes46(46, QLatin1Char('-'));

// The design's fonts by family and pixel height; where the family is not installed, the
// platform's default face at that height.
QFont designFont(const QString& family, int pixelHeight, bool bold = false) {
    QFont font = QGuiApplication::font();
    if (QFontDatabase::families().contains(family, Qt::CaseInsensitive)) font.setFamily(family);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

template <class W>
W* place(W* widget, const char* name, int x, int y, int width, int height) {
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(x, y, width, height);
    return widget;
}

// Labels size themselves to their caption.
template <class L>
L* caption(L* label, const char* name, const QString& text, int x, int y) {
    label->setObjectName(QLatin1String(name));
    label->setText(text);
    label->move(x, y);
    label->adjustSize();
    return label;
}

QLabel* label(QWidget* parent, const char* name, const QString& text, int x, int y) {
    return caption(new QLabel(parent), name, text, x, y);
}

Panel* panel(QWidget* parent, const char* name, const QString& text, int x, int y, int width, int height) {
    auto* p = place(new Panel(parent), name, x, y, width, height);
    p->setText(text);
    return p;
}

// A row of the version table, stacked inside its parent at top, with its heading and value.
Panel* versionRow(QWidget* table, const char* name, int top, int height, Panel*& heading, const char* headingName,
                  const QString& headingText, Panel*& value, const char* valueName, const QString& valueText) {
    const int rowWidth = table->width() - 2 * PanelBevel;
    Panel* row = panel(table, name, QString::fromLatin1(name), PanelBevel, top, rowWidth, height);
    const int inner = height - 2 * PanelBevel;
    heading = panel(row, headingName, headingText, PanelBevel, PanelBevel, HeadingWidth, inner);
    value = panel(row, valueName, valueText, rowWidth - PanelBevel - ValueWidth, PanelBevel, ValueWidth, inner);
    return row;
}

platform::ComboBox* combo(platform::ComboBox* box, const char* name, const QStringList& items, const QString& text,
                          int x, int y, int width, int height) {
    place(box, name, x, y, width, height);
    box->addItems(items);
    box->setText(text);
    return box;
}

platform::ListBox* listBox(QWidget* parent, const char* name, const QStringList& items, int x, int y, int width,
                           int height) {
    auto* list = place(new platform::ListBox(parent), name, x, y, width, height);
    list->addItems(items);
    list->hide();
    return list;
}

// Qt passes over controls that take no focus (panels, group boxes): those keep the place
// their creation gave them, so containers are created where their turn comes.
void tabOrder(std::initializer_list<QWidget*> chain) {
    QWidget* previous = nullptr;
    for (QWidget* widget : chain) {
        if (previous) QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

// The label before an input names it, for keyboard mnemonics and screen readers.
void labelFor(QLabel* label, QWidget* input) {
    label->setBuddy(input);
    input->setAccessibleName(label->text());
}

// One POTS group: the upper MSN/SAD pair and the calling party pair.
struct PotsControls {
    QLabel*& dashes;
    QLabel*& msnLabel;
    platform::EditBox*& msn;
    QLabel*& sadLabel;
    platform::EditBox*& sad;
    QLabel*& callingParty;
    QLabel*& callingMsnLabel;
    platform::EditBox*& callingMsn;
    QLabel*& callingSadLabel;
    platform::EditBox*& callingSad;
};

struct PotsNames {
    const char* group;
    const char* title;
    const char* dashes;
    const char* msnLabel;
    const char* msn;
    const char* sadLabel;
    const char* sad;
    const char* callingParty;
    const char* callingMsnLabel;
    const char* callingMsn;
    const char* callingSadLabel;
    const char* callingSad;
};

QGroupBox* potsGroup(TForm1& f, QWidget* parent, const PotsNames& n, int x, const PotsControls& c) {
    platform::Platform& p = f.platform();
    const QString msnHint = utf8(designed().Label10Hint);
    const QString sadHint = utf8(designed().Label11Hint);

    auto* group = place(new QGroupBox(QString::fromLatin1(n.title), parent), n.group, x, 104, 209, 185);
    c.dashes = label(group, n.dashes, Dashes46, 8, 20);
    c.msnLabel = label(group, n.msnLabel, QStringLiteral("MSN:"), 4, 44);
    c.msnLabel->setToolTip(msnHint);
    c.msn = place(new platform::EditBox(p, group), n.msn, 48, 40, 145, 24);
    c.sadLabel = label(group, n.sadLabel, QStringLiteral("SAD:"), 4, 76);
    c.sadLabel->setToolTip(sadHint);
    c.sad = place(new platform::EditBox(p, group), n.sad, 48, 72, 145, 24);
    c.callingParty = label(group, n.callingParty, utf8(designed().Label18), 8, 100);
    c.callingMsnLabel = label(group, n.callingMsnLabel, QStringLiteral("MSN:"), 8, 122);
    c.callingMsnLabel->setToolTip(msnHint);
    c.callingMsn = place(new platform::EditBox(p, group), n.callingMsn, 48, 120, 145, 24);
    c.callingSadLabel = label(group, n.callingSadLabel, QStringLiteral("SAD:"), 8, 154);
    c.callingSadLabel->setToolTip(sadHint);
    c.callingSad = place(new platform::EditBox(p, group), n.callingSad, 48, 152, 145, 24);

    labelFor(c.msnLabel, c.msn);
    labelFor(c.sadLabel, c.sad);
    labelFor(c.callingMsnLabel, c.callingMsn);
    labelFor(c.callingSadLabel, c.callingSad);
    // Same captions in both pairs: the description tells which pair an input belongs to.
    const QString pots = group->title();
    c.msn->setAccessibleDescription(pots);
    c.sad->setAccessibleDescription(pots);
    const QString calling = pots + QLatin1Char(' ') + QString(c.callingParty->text()).remove(u'-').simplified();
    c.callingMsn->setAccessibleDescription(calling);
    c.callingSad->setAccessibleDescription(calling);
    tabOrder({c.msn, c.sad, c.callingMsn, c.callingSad});
    return group;
}

// The scripts and result codes: hidden lists at the window's right edge.
void createHiddenLists(TForm1& f) {
    constexpr int ListX = 400;
    constexpr int ListWidth = 95;
    constexpr int ListHeight = 97;
    f.ListBox1 = listBox(&f, "ListBox1", design::ListBox1Items(), ListX, 8, ListWidth, ListHeight);
    f.ListBox2 = listBox(&f, "ListBox2", design::ListBox2Items(), ListX, 24, ListWidth, ListHeight);
    f.ResponseList = listBox(&f, "ResponseList", design::ResponseListItems(), ListX, 40, ListWidth, ListHeight);
    f.ListBox4 = listBox(&f, "ListBox4", design::ListBox4Items(), ListX, 56, ListWidth, ListHeight);
    f.ListBox7 = listBox(&f, "ListBox7", design::ListBox7Items(), ListX, 72, ListWidth, ListHeight);
}

void createUpgradePage(TForm1& f) {
    platform::Platform& p = f.platform();
    f.PageUpgrade = new QWidget;
    f.PageUpgrade->setObjectName(QStringLiteral("PageUpgrade"));
    f.TabUpGrade->addTab(f.PageUpgrade, utf8(designed().Tab1));

    // The group box fills the page and has no caption.
    f.Firmware = new QGroupBox(f.PageUpgrade);
    f.Firmware->setObjectName(QStringLiteral("Firmware"));
    auto* fill = new QVBoxLayout(f.PageUpgrade);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(f.Firmware);
    QGroupBox* g = f.Firmware;

    const QString detectHint = utf8(designed().Label1Hint);
    const QString fileHint = utf8(designed().Edit1Hint);

    f.Label1 = caption(new platform::ClickLabel(p, g), "Label1", utf8(designed().Label1), 10, 24);
    f.Label1->setToolTip(detectHint);
    f.ComPort = combo(new platform::ComboBox(p, g), "ComPort", design::ComPortItems(), QStringLiteral("COM2"), 104,
                      20, 129, 24);
    f.SpeedButton1 = place(new platform::SpeedButton(p, g), "SpeedButton1", 312, 18, 25, 25);
    f.SpeedButton1->setIcon(pictures::modemIcon());
    f.SpeedButton1->setToolTip(detectHint);
    f.SpeedButton1->setAccessibleName(i18n::english(&i18n::ProgramTexts::DetectModemName));
    f.SpeedButton2 = place(new platform::SpeedButton(p, g), "SpeedButton2", 344, 18, 25, 25);
    f.SpeedButton2->setIcon(pictures::pageIcon());
    f.SpeedButton2->setToolTip(fileHint);
    f.SpeedButton2->setAccessibleName(i18n::english(&i18n::ProgramTexts::ChooseFileName));
    f.Language = combo(new platform::ComboBox(p, g), "Language", design::LanguageItems(), QStringLiteral("English"),
                       376, 18, 113, 24);

    f.Label3 = label(g, "Label3", utf8(designed().Label3), 10, 56);
    f.Edit1 = place(new platform::EditBox(p, g), "Edit1", 104, 52, 369, 24);
    f.Edit1->setToolTip(fileHint);
    f.Label2 = label(g, "Label2", utf8(fixed().Label2), 10, 88);
    f.Edit2 = place(new platform::EditBox(p, g), "Edit2", 104, 84, 369, 24);
    f.Edit2->setText(QStringLiteral("load4in1.s37"));
    f.Edit2->setToolTip(utf8(fixed().Edit2Hint));
    f.ICtype = label(g, "ICtype", utf8(fixed().ICtype), 250, 24);
    f.ICtype->hide();
    f.TypeBox = combo(new platform::ComboBox(p, g, false), "TypeBox", design::TypeBoxItems(), QStringLiteral("INTELL"),
                      314, 84, 63, 24);
    f.TypeBox->hide();
    f.Label4 = label(g, "Label4", utf8(designed().Label4), 10, 126);
    f.Progress = place(new platform::Gauge(g), "Progress", 104, 120, 369, 25);

    // The version table: Modem/Version, OLD, NEW, and the status line at the bottom.
    f.Panel1 = panel(g, "Panel1", QStringLiteral("Panel1"), 8, 160, 465, 137);
    f.Panel2 = versionRow(f.Panel1, "Panel2", PanelBevel, 32, f.Panel13, "Panel13", QStringLiteral("Modem"), f.Panel5,
                          "Panel5", QStringLiteral("Version"));
    f.Panel3 = versionRow(f.Panel1, "Panel3", PanelBevel + 32, 33, f.Panel11, "Panel11", QStringLiteral("OLD"),
                          f.Panel7, "Panel7", QString());
    f.Panel4 = versionRow(f.Panel1, "Panel4", PanelBevel + 65, 33, f.Panel12, "Panel12", QStringLiteral("NEW"),
                          f.Panel9, "Panel9", QString());
    f.Panel14 = panel(f.Panel1, "Panel14", QString(), PanelBevel, f.Panel1->height() - PanelBevel - StatusLineHeight,
                      f.Panel1->width() - 2 * PanelBevel, StatusLineHeight);
    f.Panel14->setFont(designFont(QStringLiteral("System"), 13));
    QPalette status = f.Panel14->palette();
    status.setColor(QPalette::WindowText, StatusTextColour);
    f.Panel14->setPalette(status);

    // The debug console lies over the version table when DEBUG shows it.
    f.Memo1 = place(new ui::ConsoleMemo(p, g), "Memo1", 8, 120, 465, 137);
    f.Memo1->Add(QStringLiteral("Memo1"));
    f.Memo1->hide();
    f.ListBox5 = listBox(g, "ListBox5", design::ListBox5Items(), 6, 62, 95, 97);
    f.ListBox6 = listBox(g, "ListBox6", design::ListBox6Items(), 6, 78, 95, 97);

    f.UPGRADE = place(new platform::Button(p, g), "UPGRADE", 102, 312, 89, 33);
    f.UPGRADE->setText(QStringLiteral("Upgrade"));
    f.Cancel = place(new platform::Button(p, g), "Cancel", 310, 312, 89, 33);
    f.Cancel->setText(QStringLiteral("Cancel"));

    labelFor(f.Label1, f.ComPort);
    labelFor(f.Label3, f.Edit1);
    labelFor(f.Label2, f.Edit2);
    labelFor(f.ICtype, f.TypeBox);
    labelFor(f.Label4, f.Progress);
    f.Language->setAccessibleName(i18n::english(&i18n::ProgramTexts::LanguageName));
    f.Memo1->setAccessibleName(i18n::english(&i18n::ProgramTexts::ConsoleName));

    tabOrder({f.ComPort, f.TypeBox, f.Edit1, f.Edit2, f.UPGRADE, f.Cancel, f.Panel1, f.Memo1, f.ListBox5, f.ListBox6,
              f.Language});
}

void createPotsSettings(TForm1& f, QWidget* page) {
    platform::Platform& p = f.platform();
    f.PotsSet = place(new QGroupBox(page), "PotsSet", 6, 0, 481, 345);
    f.PotsSet->setAutoFillBackground(true);  // a cover: nothing of the page shows through
    QGroupBox* g = f.PotsSet;
    f.Label8 = label(g, "Label8", utf8(designed().Label8), 28, 24);
    f.DialS = combo(new platform::ComboBox(p, g), "DialS", design::DialSItems(), QStringLiteral("3"), 146, 20, 53, 24);
    f.Label9 = label(g, "Label9", QStringLiteral("sec"), 212, 24);

    f.CodeC = place(new platform::RadioGroup(g, 2), "CodeC", 24, 48, 209, 49);
    f.CodeC->setTitle(QStringLiteral("Codec"));
    f.CodeC->setItems(design::CodeCItems());
    f.CodeC->setItemIndex(0);
    f.CallC = place(new platform::RadioGroup(g, 2), "CallC", 248, 48, 209, 49);
    f.CallC->setTitle(utf8(designed().CallC));
    f.CallC->setItems(design::CallCItems());
    f.CallC->setItemIndex(0);

    f.Pots1 = potsGroup(f, g,
                        {"Pots1", "POTS1", "Label20", "Label10", "MSN1", "Label11", "SAD1", "Label18", "Label14", "MSN3",
                         "Label15", "SAD3"},
                        24,
                        {f.Label20, f.Label10, f.MSN1, f.Label11, f.SAD1, f.Label18, f.Label14, f.MSN3, f.Label15,
                         f.SAD3});
    f.Pots2 = potsGroup(f, g,
                        {"Pots2", "POTS2", "Label21", "Label12", "MSN2", "Label13", "SAD2", "Label19", "Label16", "MSN4",
                         "Label17", "SAD4"},
                        248,
                        {f.Label21, f.Label12, f.MSN2, f.Label13, f.SAD2, f.Label19, f.Label16, f.MSN4, f.Label17,
                         f.SAD4});

    f.Button2 = place(new platform::Button(p, g), "Button2", 108, 300, 89, 33);
    f.Button2->setText(QStringLiteral("OK"));
    f.Button1 = place(new platform::Button(p, g), "Button1", 292, 300, 89, 33);
    f.Button1->setText(QStringLiteral("Cancel"));
    g->hide();

    labelFor(f.Label8, f.DialS);
    f.CodeC->setAccessibleName(f.CodeC->title());
    f.CallC->setAccessibleName(f.CallC->title());
    tabOrder({f.DialS, f.CodeC, f.CallC, f.Pots1, f.Pots2, f.Button1, f.Button2});
}

void createSettingsPage(TForm1& f) {
    platform::Platform& p = f.platform();
    f.PageSetting = new QWidget;
    f.PageSetting->setObjectName(QStringLiteral("PageSetting"));
    f.TabUpGrade->addTab(f.PageSetting, utf8(designed().Tab2));
    QWidget* page = f.PageSetting;

    f.Label5 = label(page, "Label5", utf8(designed().Label5), 158, 30);
    f.CountryType = combo(new platform::ComboBox(p, page), "CountryType", design::CountryTypeItems(), QString(), 152,
                          58, 193, 24);
    f.Label6 = label(page, "Label6", QStringLiteral("SPID1:"), 166, 118);
    f.SPID1 = place(new platform::EditBox(p, page), "SPID1", 160, 138, 161, 24);
    f.Label7 = label(page, "Label7", QStringLiteral("SPID2:"), 166, 174);
    f.SPID2 = place(new platform::EditBox(p, page), "SPID2", 160, 194, 161, 24);
    f.SetPots = place(new platform::Button(p, page), "SetPots", 136, 246, 223, 33);
    f.SetPots->setText(utf8(designed().SetPots));
    // Created in focus order (a group box takes no focus of its own, so its place in the
    // chain is where it is created), then raised: when shown it covers the whole page.
    createPotsSettings(f, page);
    f.Button3 = place(new platform::Button(p, page), "Button3", 138, 312, 75, 33);
    f.Button3->setText(QStringLiteral("OK"));
    f.Button5 = place(new platform::Button(p, page), "Button5", 280, 312, 75, 33);
    f.Button5->setText(QStringLiteral("Cancel"));
    f.PotsSet->raise();

    labelFor(f.Label5, f.CountryType);
    labelFor(f.Label6, f.SPID1);
    labelFor(f.Label7, f.SPID2);
    tabOrder({f.CountryType, f.SPID1, f.SPID2, f.SetPots, f.PotsSet, f.Button3, f.Button5});
}

}  // namespace

void TForm1::CreateControls() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("ISDN  2.27"));
    setFont(designFont(QStringLiteral("System"), 13));
    resize(DesignClientWidth, DesignClientHeight);

    // Bottom to top: the hidden lists, the notebook, the wait notice, the upgrade script.
    createHiddenLists(*this);
    TabUpGrade = place(new QTabWidget(this), "TabUpGrade", 0, 0, 503, 396);
    TabUpGrade->tabBar()->setFont(designFont(QStringLiteral("MS Sans Serif"), 11));
    createUpgradePage(*this);
    createSettingsPage(*this);

    Button4 = place(new platform::Button(platform_, this), "Button4", 96, 131, 321, 113);
    Button4->setText(utf8(designed().Button4));
    Button4->setFont(designFont(QStringLiteral("System"), 16, true));
    Button4->hide();
    ListBox3 = listBox(this, "ListBox3", design::ListBox3Items(), 392, 94, 105, 107);

    // The open-file dialog: the file choices set index, name and title before each use.
    OpenDialog1.defaultExt = QStringLiteral("hex");
    OpenDialog1.filterIndex = 3;
    OpenDialog1.filter = OpenDialogFilter();

    // Centred on the screen it opens on.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        move(available.center() - QPoint(width() / 2, height() / 2));
    }
}
