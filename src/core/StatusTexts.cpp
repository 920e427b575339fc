// The status texts of a language, from its table of the six languages' texts.

#include "core/SessionState.h"

#include "i18n/Texts.h"

// Decodes one language's status texts from UTF-8 into a StatusTexts returned by value, whose
// strings own their characters and so don't depend on the table afterwards.
StatusTexts statusTextsOf(const i18n::StatusTable& t) {
    StatusTexts s;
    // Fields are paired by hand: one added to StatusTexts keeps its default until it gets a line
    // here. Decoding joins multi-byte letters, so bytes C3 BC become the single character U+00FC.
    s.MsgDetectCom = QString::fromUtf8(t.MsgDetectCom);
    s.MsgSelectPortFile = QString::fromUtf8(t.MsgSelectPortFile);
    s.MsgDetectError = QString::fromUtf8(t.MsgDetectError);
    s.MsgStartup = QString::fromUtf8(t.MsgStartup);
    s.MsgUpgradeError = QString::fromUtf8(t.MsgUpgradeError);
    s.MsgUpgradeDone = QString::fromUtf8(t.MsgUpgradeDone);
    s.MsgInitialWait = QString::fromUtf8(t.MsgInitialWait);
    s.MsgUpgradeWait = QString::fromUtf8(t.MsgUpgradeWait);
    s.MsgLoading = QString::fromUtf8(t.MsgLoading);
    s.MsgInitialOver = QString::fromUtf8(t.MsgInitialOver);
    s.MsgUpgradeOver = QString::fromUtf8(t.MsgUpgradeOver);
    s.MsgFileNotFound = QString::fromUtf8(t.MsgFileNotFound);
    s.MsgModemError = QString::fromUtf8(t.MsgModemError);
    s.MsgErasing = QString::fromUtf8(t.MsgErasing);
    return s;
}
