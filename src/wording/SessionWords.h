#pragma once
// The words of what a session reports, in one language: the status line's moments and
// the boxes, for every front end. The window words each one in the language it shows when
// the moment comes (a language chosen later words only the next one); isdn-ta-cli words
// them in English for its terminal and its log.

#include "core/SessionObserver.h"
#include "i18n/Texts.h"

#include <QString>

#include <vector>

namespace wording {

// The status slot that words a moment or a box.
using Slot = const char* i18n::StatusTable::*;
Slot slotOf(StatusMoment moment);
Slot slotOf(BoxMessage message);

// The status line's text of a moment: its slot, and the port ("Detecting COM3...") or
// the progress ("Loading ...12/400") after it.
QString statusText(const i18n::LanguageTexts& language, const StatusEvent& event);
// A box's text: its slot and, a line each (a CR between), the commands the TA refused.
QString boxText(const i18n::LanguageTexts& language, const SessionBox& box);
// A box of the program's own texts, a line each.
QString boxText(const i18n::LanguageTexts& language, const std::vector<i18n::Message>& lines);

// The box of a settings value that cannot go out whole and unchanged, the setting named
// as the front end names it to its user.
i18n::Message refusalMessage(const settings::Refusal& refusal, const QString& settingName);

// The same in English (a refused value's setting by the table's caption).
QString english(const StatusEvent& event);
QString english(const SessionBox& box);
QString english(const std::vector<i18n::Message>& lines);
QString english(const settings::Refusal& refusal);

}  // namespace wording
