/*
 * Words a session's events, boxes and refusals by choosing a pointer-to-member slot for each
 * moment or box and reading that member from the status table of the language passed in, so the
 * same code serves whichever language the caller shows. What varies, such as a port, a count or
 * refused commands, is appended after the slot's words. A refusal first becomes an i18n::Message
 * and is then worded as a one-line box. The english overloads only supply the English texts to
 * these functions.
 */
#include "wording/SessionWords.h"

#include <QLatin1Char>
#include <QLatin1String>

namespace wording {

Slot slotOf(StatusMoment moment) {
    using T = i18n::StatusTable;
    switch (moment) {
    case StatusMoment::DetectCom: return &T::MsgDetectCom;
    case StatusMoment::SelectPortFile: return &T::MsgSelectPortFile;
    case StatusMoment::Startup: return &T::MsgStartup;
    case StatusMoment::UpgradeError: return &T::MsgUpgradeError;
    case StatusMoment::UpgradeDone: return &T::MsgUpgradeDone;
    case StatusMoment::InitialWait: return &T::MsgInitialWait;
    case StatusMoment::UpgradeWait: return &T::MsgUpgradeWait;
    case StatusMoment::Loading: return &T::MsgLoading;
    case StatusMoment::InitialOver: return &T::MsgInitialOver;
    case StatusMoment::UpgradeOver: return &T::MsgUpgradeOver;
    case StatusMoment::FileNotFound: return &T::MsgFileNotFound;
    case StatusMoment::Erasing: return &T::MsgErasing;
    }
    // Reached only by a value that is no listed enumerator. With no default label above, a
    // compiler can warn when a new moment has no case.
    return &T::MsgStartup;
}

Slot slotOf(BoxMessage message) {
    switch (message) {
    case BoxMessage::DetectError: return &i18n::StatusTable::MsgDetectError;
    case BoxMessage::ModemError: return &i18n::StatusTable::MsgModemError;
    }
    return &i18n::StatusTable::MsgModemError;
}

namespace {

const i18n::LanguageTexts& englishTexts() { return i18n::textsFor(i18n::EnglishIndex); }

}  // namespace

QString statusText(const i18n::LanguageTexts& language, const StatusEvent& event) {
    QString text = QString::fromUtf8(language.status.*slotOf(event.moment));
    switch (event.moment) {
    case StatusMoment::DetectCom:
        text += QString::number(event.port) + QLatin1String("...");
        break;
    case StatusMoment::Loading:
        // Put together without QString::arg: a transfer words one for every line it writes.
        text += QLatin1String(" ...") + QString::number(event.line) + QLatin1Char('/') + QString::number(event.total);
        break;
    default:
        break;
    }
    return text;
}

QString boxText(const i18n::LanguageTexts& language, const SessionBox& box) {
    QString text = QString::fromUtf8(language.status.*slotOf(box.message));
    // The CR goes before each command, so a box without commands is the slot's text alone and no
    // CR trails.
    for (const QString& command : box.commands) text += QLatin1Char('\r') + command;
    return text;
}

QString boxText(const i18n::LanguageTexts& language, const std::vector<i18n::Message>& lines) {
    QStringList text;
    for (const i18n::Message& line : lines) text << i18n::words(language, line);
    return text.join(QLatin1Char('\r'));
}

QString english(const StatusEvent& event) { return statusText(englishTexts(), event); }

QString english(const SessionBox& box) { return boxText(englishTexts(), box); }

QString english(const std::vector<i18n::Message>& lines) { return boxText(englishTexts(), lines); }

i18n::Message refusalMessage(const settings::Refusal& refusal, const QString& settingName) {
    // The character is shown as its UTF-16 code in at least four hex digits, padded with zeros:
    // U+00E9 gives "00e9". Any other kind is worded as too long, with the limit.
    if (refusal.kind == settings::Refusal::Kind::Unsendable)
        return {&i18n::ProgramTexts::SessionValueUnsendable,
                {settingName, QStringLiteral("%1").arg(refusal.character.unicode(), 4, 16, QLatin1Char('0'))}};
    return {&i18n::ProgramTexts::SessionValueTooLong, {settingName, QString::number(settings::MaxCommandChars)}};
}

QString english(const settings::Refusal& refusal) {
    // A refusal may carry no setting; the caption is then empty rather than read through a null
    // pointer.
    const QString caption = refusal.setting ? QLatin1String(refusal.setting->caption) : QString();
    return english({refusalMessage(refusal, caption)});
}

}  // namespace wording
