// The status message table: MsgPrompt puts one language's fourteen slots in force and
// moves Edit1, Progress and ComPort right (Edit1 and Progress keep their right edge) so
// that the longer field labels of some languages fit. The session holds no text: each of
// its moments and boxes is worded from the slots in force when it comes
// (wording/SessionWords.h), so a change words the next one and leaves the shown one.

#include "i18n/Texts.h"
#include "ui/TForm1.h"

using namespace i18n;

void TForm1::MsgPrompt(unsigned LanguageCode) {
    const LanguageTexts* texts = findTexts(LanguageCode, ChineseVariant);
    if (!texts) return;  // no texts for this language: nothing changes

    statusLanguage_ = texts;

    // From the saved design values, never the current ones: no drift over any number of
    // changes, and a shift of 0 restores the design.
    const int d = texts->layoutShift;
    Edit1->move(Edit1Left + d, Edit1->y());
    Progress->move(ProgressLeft + d, Progress->y());
    Progress->resize(ProgressWidth - d, Progress->height());
    Edit1->resize(Edit1Width - d, Edit1->height());
    ComPort->move(ComPortLeft + d, ComPort->y());
}
