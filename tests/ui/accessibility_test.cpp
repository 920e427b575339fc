// What assistive technology reads of the window: each input named by its label in the
// language shown, the gauge as a progress bar with its value, the Language list named.
// Read through Qt's accessibility interfaces, as a screen reader gets them.

#include "support/WindowFixture.h"

#include "i18n/Texts.h"

#include <QAccessible>
#include <QAccessibleValueInterface>

#include <utility>
#include <vector>

using platform::Gauge;

namespace {

// The name a screen reader reads. Qt names an editable combo box by its text on X11 and
// Wayland (and points to its label through a relation there, see labelledBy); Windows and
// macOS read its accessible name, which is what is checked for it.
QString accessibleName(QWidget* widget) {
    if (dynamic_cast<QComboBox*>(widget)) return widget->accessibleName();
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

bool labelledBy(QWidget* input, QLabel* label) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(input);
    if (!iface) return false;
    for (const auto& [other, relation] : iface->relations(QAccessible::Label))
        if (other->object() == label) return true;
    return false;
}

// Every labelled input of the window with its label.
std::vector<std::pair<QLabel*, QWidget*>> labelledInputs(TForm1& w) {
    return {{w.Label1, w.ComPort}, {w.Label3, w.Edit1},      {w.Label2, w.Edit2},  {w.Label4, w.Progress},
            {w.Label5, w.CountryType}, {w.Label6, w.SPID1}, {w.Label7, w.SPID2}, {w.Label8, w.DialS},
            {w.Label10, w.MSN1},   {w.Label11, w.SAD1},     {w.Label14, w.MSN3},  {w.Label15, w.SAD3},
            {w.Label12, w.MSN2},   {w.Label13, w.SAD2},     {w.Label16, w.MSN4},  {w.Label17, w.SAD4}};
}

}  // namespace

class AccessibilityTest : public WindowFixture {
protected:
    void chooseLanguage(int index) {
        form->Language->setItemIndex(index);
        form->LanguageChange();
    }
};

TEST_F(AccessibilityTest, SpanishCaptionsNameTheUpgradeFileBox) {
    TForm1& w = start({"AUTOOFF"});
    chooseLanguage(1);  // Spanish
    ASSERT_NE(w.Label3->text(), QLatin1String("Upgrade File:"));  // the premise: a Spanish caption
    EXPECT_EQ(accessibleName(w.Edit1), w.Label3->text());
}

TEST_F(AccessibilityTest, EveryInputFollowsItsLabelInEveryLanguage) {
    TForm1& w = start({"AUTOOFF"});
    for (const int index : {1, 2, 3, 4, 5, 0}) {  // back to English last
        chooseLanguage(index);
        SCOPED_TRACE(w.Language->Text().toStdString());
        for (const auto& [label, input] : labelledInputs(w)) {
            EXPECT_EQ(accessibleName(input), label->text()) << input->objectName().toStdString();
            EXPECT_TRUE(labelledBy(input, label)) << input->objectName().toStdString();
        }
        EXPECT_EQ(accessibleName(w.CallC), w.CallC->title());
        // The pairs of a POTS group are told apart in the language shown.
        EXPECT_TRUE(w.MSN1->accessibleDescription().startsWith(w.Pots1->title()));
        EXPECT_NE(w.MSN1->accessibleDescription(), w.MSN3->accessibleDescription());
    }
}

TEST_F(AccessibilityTest, StartedInTheUsersLanguage) {
    vp.setUserLanguageId(0x0413);  // Dutch
    TForm1& dutch = start({"AUTOOFF"});
    for (const auto& [label, input] : labelledInputs(dutch))
        EXPECT_EQ(accessibleName(input), label->text()) << input->objectName().toStdString();
    EXPECT_NE(accessibleName(dutch.Edit1), QLatin1String("Upgrade File:"));
}

TEST_F(AccessibilityTest, TheChineseOptionNamesTheInputsItRelabels) {
    // The start-up language then puts its own captions on most of them; the INIT file's
    // label keeps the option's Chinese caption.
    TForm1& w = start({"AUTOOFF", "CHINESE"});
    ASSERT_NE(w.Label2->text(), QLatin1String("INIT File :"));
    EXPECT_EQ(accessibleName(w.Edit2), w.Label2->text());
    EXPECT_EQ(accessibleName(w.Edit1), w.Label3->text());
    EXPECT_EQ(accessibleName(w.ComPort), w.Label1->text());
    EXPECT_EQ(accessibleName(w.Progress), w.Label4->text());
}

TEST_F(AccessibilityTest, TheLanguageListIsNamedWithoutAVisibleLabel) {
    TForm1& w = start({"AUTOOFF"});
    const auto labels = w.findChildren<QLabel*>().size();
    // Named in the language chosen: "Language", "Idioma", "语言".
    const std::pair<int, const char*> names[] = {{0, "Language"}, {1, "Idioma"}, {3, "语言"}};
    for (const auto& [index, name] : names) {
        chooseLanguage(index);
        EXPECT_EQ(accessibleName(w.Language), QString::fromUtf8(name));
    }
    EXPECT_EQ(w.findChildren<QLabel*>().size(), labels);  // the design's look stays
}

TEST_F(AccessibilityTest, TheGaugeReadsAsAProgressBarWithItsValue) {
    TForm1& w = start({"AUTOOFF"});
    QAccessibleInterface* gauge = QAccessible::queryAccessibleInterface(w.Progress);
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->role(), QAccessible::ProgressBar);
    EXPECT_EQ(gauge->text(QAccessible::Name), w.Label4->text());
    QAccessibleValueInterface* value = gauge->valueInterface();
    ASSERT_NE(value, nullptr);

    w.Progress->setMaxValue(200);
    const struct {
        int set;
        int value;
        const char* text;
    } steps[] = {{0, 0, "0%"}, {50, 50, "25%"}, {199, 199, "99%"}, {200, 200, "100%"}, {500, 200, "100%"}};
    for (const auto& s : steps) {
        w.Progress->setProgress(s.set);
        EXPECT_EQ(value->currentValue().toInt(), s.value);
        EXPECT_EQ(value->minimumValue().toInt(), 0);
        EXPECT_EQ(value->maximumValue().toInt(), 200);
        EXPECT_EQ(gauge->text(QAccessible::Value), QLatin1String(s.text));
    }
}

TEST_F(AccessibilityTest, TheGaugesValueFollowsAPortScan) {
    TForm1& w = start();  // no TA anywhere: the scan walks the ports with the gauge
    QAccessibleInterface* gauge = QAccessible::queryAccessibleInterface(w.Progress);
    ASSERT_NE(gauge, nullptr);
    ASSERT_NE(gauge->valueInterface(), nullptr);
    runUntil([&] { return w.Progress->Progress() >= 3; }, 30000);
    EXPECT_EQ(gauge->valueInterface()->currentValue().toInt(), w.Progress->Progress());
    EXPECT_EQ(gauge->valueInterface()->maximumValue().toInt(), w.Progress->MaxValue());
    EXPECT_EQ(gauge->text(QAccessible::Value), QStringLiteral("%1%").arg(w.Progress->percentDone()));
}
