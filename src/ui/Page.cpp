// The TA SETTING page: its OK buttons start a write, the POTS group's Cancel restores the
// values of the last read-back, the page's Cancel ends the program, and the switch type
// greys the SPID labels where the switch has no SPIDs.
//
// The write itself is the session's (core/Write.cpp); the OK buttons hand it over in
// View.cpp.

#include "ui/TForm1.h"

#include <QLineEdit>

#include <string>

namespace {

// Every completed command and its CR must fit the 80 places of a command, so the boxes
// accept no more than their command leaves room for.
constexpr int MaxCommandChars = settings::MaxCommandChars;
constexpr int SpidMaxChars = MaxCommandChars - int(std::char_traits<char>::length("ATSPID0="));
constexpr int StandbyMaxChars = MaxCommandChars - int(std::char_traits<char>::length("ATSTBY="));
// An MSN and its SAD share one command, "AT&ZI0=" MSN "*" SAD.
constexpr int PairMaxChars = MaxCommandChars - int(std::char_traits<char>::length("AT&ZI0=*"));
constexpr int MsnMaxChars = PairMaxChars / 2;
constexpr int SadMaxChars = PairMaxChars - MsnMaxChars;
static_assert(SpidMaxChars == 71 && StandbyMaxChars == 72 && MsnMaxChars == 35 && SadMaxChars == 36);

}  // namespace

void TForm1::LimitSettingInputs() {
    SPID1->setMaxLength(SpidMaxChars);
    SPID2->setMaxLength(SpidMaxChars);
    if (QLineEdit* typed = DialS->lineEdit()) typed->setMaxLength(StandbyMaxChars);
    for (platform::EditBox* msn : {MSN1, MSN2, MSN3, MSN4}) msn->setMaxLength(MsnMaxChars);
    for (platform::EditBox* sad : {SAD1, SAD2, SAD3, SAD4}) sad->setMaxLength(SadMaxChars);
}

// POTS Cancel: back to the values of the last read-back; nothing is sent.
void TForm1::Button1Click() {
    CodeC->setItemIndex(CurSettings.CodeC);
    CallC->setItemIndex(CurSettings.CallC);
    DialS->setItemIndex(CurSettings.DialS);
    MSN1->setText(CurSettings.MSN1);
    SAD1->setText(CurSettings.SAD1);
    MSN2->setText(CurSettings.MSN2);
    SAD2->setText(CurSettings.SAD2);
    MSN3->setText(CurSettings.MSN3);
    SAD3->setText(CurSettings.SAD3);
    MSN4->setText(CurSettings.MSN4);
    SAD4->setText(CurSettings.SAD4);
    PotsSet->hide();
}

// Page Cancel: closing the window ends the program, even while a write runs.
void TForm1::Button5Click() { close(); }

// Euro ISDN and Spain have no SPIDs: only the labels say so, the boxes stay usable and
// are written in every case.
void TForm1::CountryTypeChange() {
    const bool spids = settings::spidsUsed(CountryType->ItemIndex());
    Label6->setEnabled(spids);
    Label7->setEnabled(spids);
}

void TForm1::SetPotsClick() { PotsSet->show(); }
