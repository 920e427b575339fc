// The TA SETTING page: its OK buttons start a write, the POTS group's Cancel restores the
// values of the last read-back, the page's Cancel ends the program, and the switch type
// greys the SPID labels where the switch has no SPIDs.
//
// Timer chain:
//   Button2Click (port opens) -> Timer1: GetSetCMD, one command per tick (Write.cpp), whose
//   end hands Timer1 back to Timer1Timer (100 ms), which stops at once (WorkMode 5).
//   The first tick comes after whatever interval Timer1 has at the click.

#include "ui/TForm1.h"

#include <QLineEdit>

#include <string>

namespace {

constexpr int EuroIsdnEntry = 6;
constexpr int SpainEntry = 18;

// Every completed command and its CR must fit the 80 places of a command, so the boxes
// accept no more than their command leaves room for.
constexpr int MaxCommandChars = TextCut - 1;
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

// Either OK button: the page's and the POTS group's.
void TForm1::Button2Click() {
    Comm1.Port = GetPort();
    // The port is still open while a detection or read-back runs: then this fails.
    if (Comm1.OpenPort()) {
        StepIndex = 0;
        WorkMode = 5;
        Timer1.setOnTimer(&TForm1::GetSetCMD);
        Timer1.setEnabled(true);
        PotsSet->hide();
        Button4->show();
    } else {
        MessageDlg(StatusText.MsgModemError, platform::BoxKind::Warning);
    }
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
    const int entry = CountryType->ItemIndex();
    const bool noSpids = entry == EuroIsdnEntry || entry == SpainEntry;
    Label6->setEnabled(!noSpids);
    Label7->setEnabled(!noSpids);
}

void TForm1::SetPotsClick() { PotsSet->show(); }
