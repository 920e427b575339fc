// The window as a view of its session: the handlers hand the user's clicks to the session,
// and what the session reports goes into the design's controls.
//
//   COM PORT click / speed button  -> Session.Scan
//   UPGRADE                        -> Session.Upgrade (the port box's number)
//   Cancel                         -> Session.Cancel, then the window closes
//   settings OK (either)           -> the page's values checked, then Session.WriteSettings
//                                     (the page as it stands at each step); the wait
//                                     notice until the write ends, however it ends
//   a key in the console           -> Session.Memo1KeyPress

#include "ui/TForm1.h"
#include "wording/SessionWords.h"

// ---------------------------------------------------------------- handlers

void TForm1::Label1Click() { Session.Scan(); }

// The port box is read once the files have passed their checks: a missing file is told
// first; a box without a port number then gives its conversion error and no run begins.
// A click while the settings are written is refused by the session; the status line says
// why (jobEnded).
void TForm1::UPGRADEClick() {
    Session.Upgrade([this] { return TaSession::GetPort(ComPort->Text()); });
}

void TForm1::CancelClick() {
    Session.Cancel();
    close();
}

void TForm1::Memo1KeyPress(char key) { Session.Memo1KeyPress(key); }

// Either OK button: the page's and the POTS group's.
void TForm1::Button2Click() {
    // Nothing goes to the TA unless every value goes out whole and as typed.
    if (const std::optional<QString> refusal = CheckSettingsToWrite()) {
        MessageDlg(*refusal, platform::BoxKind::Error);
        return;
    }
    const int port = TaSession::GetPort(ComPort->Text());
    if (Session.WriteSettings(port, [this] { return settingsToWrite(); })) {
        PotsSet->hide();
        Button4->show();
    }
}

// ---------------------------------------------------------------- what the session reports

void TForm1::statusShown(const StatusEvent& event) { ShowStatus(wording::statusText(*statusLanguage_, event)); }

void TForm1::boxShown(const SessionBox& box) { MessageDlg(wording::boxText(*statusLanguage_, box), box.kind); }

void TForm1::versionShown(VersionRow row, const QString& text) {
    (row == VersionRow::Old ? Panel7 : Panel9)->setText(text);
}

void TForm1::portShown(int com) { ComPort->setText(QStringLiteral("COM") + QString::number(com)); }

void TForm1::gaugeRange(int maxValue) { Progress->setMaxValue(maxValue); }

void TForm1::gaugeProgress(int value) { Progress->setProgress(value); }

void TForm1::consoleAdded(const QString& text) { Memo1->Add(text); }

void TForm1::consoleCleared() { Memo1->Clear(); }

void TForm1::repaintNow(bool progressOnly) {
    if (progressOnly)
        RepaintProgressNow();
    else
        RepaintNow();
}

void TForm1::scriptLineSelected(ScriptId list, int index) {
    platform::ListBox* const boxes[] = {ListBox1, ListBox2, ListBox3, ListBox4, ListBox5, ListBox6};
    boxes[int(list)]->setItemIndex(index);
}

namespace {
// Selects an entry, or none when the number names no entry.
void selectEntry(platform::ComboBox* box, int index) { box->setItemIndex(index >= 0 && index < box->count() ? index : -1); }
}  // namespace

void TForm1::settingsRead(const settings::ReadBack& r) {
    if (r.CountryType) {
        selectEntry(CountryType, *r.CountryType);
        const bool spids = settings::spidsUsed(CountryType->ItemIndex());
        Label6->setEnabled(spids);
        Label7->setEnabled(spids);
    }
    // Shown whole: a value longer than typing allows is refused when written, never cut.
    if (r.SPID1) SetSettingText(SPID1, *r.SPID1);
    if (r.SPID2) SetSettingText(SPID2, *r.SPID2);
    platform::EditBox* const msn[] = {MSN1, MSN2, MSN3, MSN4};
    platform::EditBox* const sad[] = {SAD1, SAD2, SAD3, SAD4};
    for (size_t i = 0; i < settings::PotsCount; ++i) {
        if (r.MSN[i]) SetSettingText(msn[i], *r.MSN[i]);
        if (r.SAD[i]) SetSettingText(sad[i], *r.SAD[i]);
    }
    if (r.DialS) selectEntry(DialS, *r.DialS);
    if (r.CodeC) CodeC->setItemIndex(*r.CodeC);
    if (r.CallC) CallC->setItemIndex(*r.CallC);
    if (r.PotsFixed) SetPots->setEnabled(false);
    // A read-back that failed half-way keeps nothing for the POTS group's Cancel.
    if (r.Error) return;

    CurSettings.DialS = DialS->ItemIndex();
    CurSettings.CodeC = CodeC->ItemIndex();
    CurSettings.CallC = CallC->ItemIndex();
    CurSettings.MSN1 = MSN1->text();
    CurSettings.SAD1 = SAD1->text();
    CurSettings.MSN2 = MSN2->text();
    CurSettings.SAD2 = SAD2->text();
    CurSettings.MSN3 = MSN3->text();
    CurSettings.SAD3 = SAD3->text();
    CurSettings.MSN4 = MSN4->text();
    CurSettings.SAD4 = SAD4->text();
}

settings::SettingsRecord TForm1::settingsToWrite() {
    settings::SettingsRecord s;
    s.CountryType = CountryType->ItemIndex();
    s.SPID1 = SPID1->text();
    s.SPID2 = SPID2->text();
    s.DialS = DialS->Text();
    s.CodeC = CodeC->ItemIndex();
    s.CallC = CallC->ItemIndex();
    const platform::EditBox* const msn[] = {MSN1, MSN2, MSN3, MSN4};
    const platform::EditBox* const sad[] = {SAD1, SAD2, SAD3, SAD4};
    for (size_t i = 0; i < settings::PotsCount; ++i) {
        s.MSN[i] = msn[i]->text();
        s.SAD[i] = sad[i]->text();
    }
    return s;
}

void TForm1::writeNoticeDone() { Button4->hide(); }

// The session has shown the design's texts and boxes on the way; what is left is the
// notice of a write, which goes however the write ended.
void TForm1::jobEnded(const JobResult& result) {
    if (result.job == Job::SettingsWrite && result.outcome != Outcome::Refused) Button4->hide();
    // An Upgrade click refused because the settings are being written: the write must end
    // first. (During an upgrade run the click does nothing, as designed.)
    if (result.job == Job::UpgradeRun && result.outcome == Outcome::Refused && result.reason == Reason::PortBusy &&
        Session.job() == Job::SettingsWrite)
        ShowStatus(Words(&i18n::ProgramTexts::UpgradeDuringWrite));
}
