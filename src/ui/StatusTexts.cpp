// The status message table: MsgPrompt fills the fourteen slots with one language's texts
// and moves Edit1, Progress and ComPort right (Edit1 and Progress keep their right edge)
// so that the longer field labels of some languages fit.

#include "i18n/Texts.h"
#include "ui/TForm1.h"

using namespace i18n;

void TForm1::MsgPrompt(unsigned LanguageCode) {
    const LanguageTexts* texts = findTexts(LanguageCode, ChineseVariant);
    if (!texts) return;  // no texts for this language: nothing changes

    const StatusTable& t = texts->status;
    Session.StatusText.MsgDetectCom = QString::fromUtf8(t.MsgDetectCom);
    Session.StatusText.MsgSelectPortFile = QString::fromUtf8(t.MsgSelectPortFile);
    Session.StatusText.MsgDetectError = QString::fromUtf8(t.MsgDetectError);
    Session.StatusText.MsgStartup = QString::fromUtf8(t.MsgStartup);
    Session.StatusText.MsgUpgradeError = QString::fromUtf8(t.MsgUpgradeError);
    Session.StatusText.MsgUpgradeDone = QString::fromUtf8(t.MsgUpgradeDone);
    Session.StatusText.MsgInitialWait = QString::fromUtf8(t.MsgInitialWait);
    Session.StatusText.MsgUpgradeWait = QString::fromUtf8(t.MsgUpgradeWait);
    Session.StatusText.MsgLoading = QString::fromUtf8(t.MsgLoading);
    Session.StatusText.MsgInitialOver = QString::fromUtf8(t.MsgInitialOver);
    Session.StatusText.MsgUpgradeOver = QString::fromUtf8(t.MsgUpgradeOver);
    Session.StatusText.MsgFileNotFound = QString::fromUtf8(t.MsgFileNotFound);
    Session.StatusText.MsgModemError = QString::fromUtf8(t.MsgModemError);
    Session.StatusText.MsgErasing = QString::fromUtf8(t.MsgErasing);

    // From the saved design values, never the current ones: no drift over any number of
    // changes, and a shift of 0 restores the design.
    const int d = texts->layoutShift;
    Edit1->move(Edit1Left + d, Edit1->y());
    Progress->move(ProgressLeft + d, Progress->y());
    Progress->resize(ProgressWidth - d, Progress->height());
    Edit1->resize(Edit1Width - d, Edit1->height());
    ComPort->move(ComPortLeft + d, ComPort->y());
}
