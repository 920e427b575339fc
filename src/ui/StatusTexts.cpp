// The status message table: MsgPrompt fills the fourteen slots with one language's texts
// and moves Edit1, Progress and ComPort right (Edit1 and Progress keep their right edge)
// so that the longer field labels of some languages fit.

#include "i18n/Texts.h"
#include "ui/TForm1.h"

using namespace i18n;

void TForm1::MsgPrompt(unsigned LanguageCode) {
    const LanguageTexts* texts = findTexts(LanguageCode, ChineseVariant);
    if (!texts) return;  // no texts for this language: nothing changes

    Session.setStatusTexts(statusTextsOf(texts->status));

    // From the saved design values, never the current ones: no drift over any number of
    // changes, and a shift of 0 restores the design.
    const int d = texts->layoutShift;
    Edit1->move(Edit1Left + d, Edit1->y());
    Progress->move(ProgressLeft + d, Progress->y());
    Progress->resize(ProgressWidth - d, Progress->height());
    Edit1->resize(Edit1Width - d, Edit1->height());
    ComPort->move(ComPortLeft + d, ComPort->y());
}
