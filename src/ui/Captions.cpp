// The caption tables: ChangeCountry puts one language on the whole window. The status
// table and the field layout change first (MsgPrompt), then the 49 captions, items and
// hints, in a fixed order; a copy is taken right after its source has its new text.

#include "ui/LabelCaption.h"
#include "i18n/Texts.h"
#include "ui/TForm1.h"

#include <initializer_list>

using namespace i18n;

namespace {

// The two pairs of a POTS group share their captions: the description names the group,
// and the calling party for the lower pair, in the language shown.
void describePotsInputs(QGroupBox* group, QLabel* callingParty, std::initializer_list<QWidget*> upper,
                        std::initializer_list<QWidget*> lower) {
    const QString calling = group->title() + QLatin1Char(' ') + QString(callingParty->text()).remove(u'-').simplified();
    for (QWidget* input : upper) input->setAccessibleDescription(group->title());
    for (QWidget* input : lower) input->setAccessibleDescription(calling);
}

}  // namespace

void TForm1::ChangeCountry(unsigned LanguageCode) {
    MsgPrompt(LanguageCode);
    const LanguageTexts* texts = findTexts(LanguageCode, ChineseVariant);
    if (!texts) return;  // no texts for this language: no caption changes

    const CaptionTable& c = texts->captions;
    const auto text = [](const char* utf8) { return QString::fromUtf8(utf8); };

    TabUpGrade->setTabText(0, text(c.Tab1));
    TabUpGrade->setTabText(1, text(c.Tab2));
    setLabelCaption(Label1, text(c.Label1));
    setLabelCaption(Label3, text(c.Label3));
    setLabelCaption(Label4, text(c.Label4));
    setLabelCaption(Label5, text(c.Label5));
    setLabelCaption(Label8, text(c.Label8));
    setLabelCaption(Label9, text(c.Label9));
    setLabelCaption(Label18, text(c.Label18));
    setLabelCaption(Label19, Label18->text());
    Button1->setText(text(c.Button1));
    Button2->setText(text(c.Button2));
    Button3->setText(text(c.Button3));
    Button4->setText(text(c.Button4));
    Button5->setText(text(c.Button5));
    Cancel->setText(text(c.Cancel));
    UPGRADE->setText(text(c.UPGRADE));
    Panel5->setText(text(c.Panel5));
    Panel11->setText(text(c.Panel11));
    Panel12->setText(text(c.Panel12));
    Panel13->setText(text(c.Panel13));
    Label1->setToolTip(text(c.Label1Hint));
    Edit1->setToolTip(text(c.Edit1Hint));
    CallC->setTitle(text(c.CallC));
    CallC->setAccessibleName(CallC->title());
    CallC->setItemText(0, text(c.CallCItem0));
    CallC->setItemText(1, text(c.CallCItem1));
    SetPots->setText(text(c.SetPots));
    Pots1->setTitle(text(c.Pots1));
    Pots2->setTitle(text(c.Pots2));
    setLabelCaption(Label10, text(c.Label10));
    setLabelCaption(Label12, Label10->text());
    setLabelCaption(Label14, Label10->text());
    setLabelCaption(Label16, Label10->text());
    setLabelCaption(Label11, text(c.Label11));
    setLabelCaption(Label13, Label11->text());
    setLabelCaption(Label15, Label11->text());
    setLabelCaption(Label17, Label11->text());
    setLabelCaption(Label20, text(c.Label20));
    setLabelCaption(Label21, Label20->text());
    // Most languages repeat the hints of the controls the speed buttons stand for.
    SpeedButton1->setToolTip(c.SpeedButton1Hint ? text(c.SpeedButton1Hint) : Label1->toolTip());
    SpeedButton2->setToolTip(c.SpeedButton2Hint ? text(c.SpeedButton2Hint) : Edit1->toolTip());
    Label11->setToolTip(text(c.Label11Hint));
    Label13->setToolTip(Label11->toolTip());
    Label15->setToolTip(Label11->toolTip());
    Label17->setToolTip(Label11->toolTip());
    Label10->setToolTip(text(c.Label10Hint));
    Label12->setToolTip(Label10->toolTip());
    Label14->setToolTip(Label10->toolTip());
    Label16->setToolTip(Label10->toolTip());
    describePotsInputs(Pots1, Label18, {MSN1, SAD1}, {MSN3, SAD3});
    describePotsInputs(Pots2, Label19, {MSN2, SAD2}, {MSN4, SAD4});
    UseLanguageWords(*texts);
}
