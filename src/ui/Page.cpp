// The TA SETTING page: its OK buttons start a write, the POTS group's Cancel restores the
// values of the last read-back, the page's Cancel ends the program, and the switch type
// greys the SPID labels where the switch has no SPIDs.
//
// What each box may hold comes from the settings table (core/Settings.h): the typing
// limits are its rooms, the check before a write is settings::checkRecord; here they get
// the page's boxes and captions. The write itself is the session's (core/Write.cpp); the OK
// buttons hand it over in View.cpp.

#include "ui/TForm1.h"

#include <QLineEdit>

#include <algorithm>

namespace {

// The limit applies to typing only: a box always takes at least what it holds, so a text
// the read-back put there is never cut, and the user can shorten it but not lengthen it.
void limitTyping(QLineEdit* box, int room) {
    const int limit = std::max(room, int(box->text().size()));
    if (box->maxLength() == limit) return;
    // A new limit puts the text back and the caret at its end: the caret stays where it was.
    const int caret = box->cursorPosition();
    box->setMaxLength(limit);
    box->setCursorPosition(caret);
}

// Puts a text into a box whole, whatever its typing limit.
void setWhole(QLineEdit* box, const QString& text) {
    if (text.size() > box->maxLength()) box->setMaxLength(int(text.size()));
    box->setText(text);
}

// A caption as the name of its field: "SPID1:" -> "SPID1", "---Calling party ---" ->
// "Calling party".
QString fieldName(const QString& caption) {
    QString name = caption;
    name.remove(QLatin1Char('&'));
    const QString cut = QStringLiteral("-:\uFF1A ");
    while (!name.isEmpty() && cut.contains(name.front())) name.remove(0, 1);
    while (!name.isEmpty() && cut.contains(name.back())) name.chop(1);
    return name;
}

}  // namespace

QLineEdit* TForm1::SettingBox(settings::FieldId field) {
    using settings::FieldId;
    switch (field) {
    case FieldId::Spid1: return SPID1;
    case FieldId::Spid2: return SPID2;
    case FieldId::DialStandby: return DialS->lineEdit();
    case FieldId::Msn1: return MSN1;
    case FieldId::Sad1: return SAD1;
    case FieldId::Msn2: return MSN2;
    case FieldId::Sad2: return SAD2;
    case FieldId::Msn3: return MSN3;
    case FieldId::Sad3: return SAD3;
    case FieldId::Msn4: return MSN4;
    case FieldId::Sad4: return SAD4;
    case FieldId::CountryType:
    case FieldId::Codec:
    case FieldId::CallType: break;
    }
    return nullptr;
}

namespace {

// The name of a pair's POTS port: "POTS1", "POTS2 Calling party".
QString pairName(TForm1& f, const settings::Setting& pair) {
    const QString pots = fieldName((pair.potsPort == 1 ? f.Pots1 : f.Pots2)->title());
    return pair.callingParty ? pots + QLatin1Char(' ') + fieldName(f.Label18->text()) : pots;
}

}  // namespace

QString TForm1::SettingFieldName(settings::FieldId field) {
    using settings::FieldId;
    if (const settings::Setting& row = settings::settingOf(field); row.potsPort) {
        const bool msn = row.fields()[0].id == field;
        return pairName(*this, row) + QLatin1Char(' ') + fieldName((msn ? Label10 : Label11)->text());
    }
    switch (field) {
    case FieldId::Spid1: return fieldName(Label6->text());
    case FieldId::Spid2: return fieldName(Label7->text());
    case FieldId::DialStandby: return fieldName(Label8->text());
    default: return QLatin1String(settings::fieldOf(field).name);  // never typed: never named in a box
    }
}

QString TForm1::SettingName(const settings::Setting& setting) {
    if (setting.potsPort)
        return pairName(*this, setting) + QLatin1Char(' ') + fieldName(Label10->text()) + QLatin1Char('/') +
               fieldName(Label11->text());
    const std::span<const settings::SettingField> fields = setting.fields();
    return fields.empty() ? QString() : SettingFieldName(fields[0].id);
}

void TForm1::LimitSettingInputs() {
    // Each typed field may fill its setting's room less what the other field sharing it holds.
    for (const settings::Setting& setting : settings::table()) {
        if (setting.room == 0) continue;
        for (const settings::SettingField& field : setting.fields()) {
            QLineEdit* const box = SettingBox(field.id);
            if (!box) continue;
            int others = 0;
            for (const settings::SettingField& other : setting.fields())
                if (other.id != field.id)
                    if (QLineEdit* const otherBox = SettingBox(other.id)) others += int(otherBox->text().size());
            limitTyping(box, setting.room - others);
        }
    }
}

void TForm1::SetSettingText(QLineEdit* box, const QString& text) { setWhole(box, text); }

std::optional<QString> TForm1::CheckSettingsToWrite() {
    const std::optional<settings::Refusal> refusal = settings::checkRecord(settingsToWrite());
    if (!refusal) return std::nullopt;

    if (refusal->kind == settings::Refusal::Kind::Unsendable) {
        // A character the TA's code page has no byte for would reach it as "?".
        const QChar c = refusal->character;
        const QString code = QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
        const QString shown = c.isPrint() ? Words(&i18n::ProgramTexts::CharacterShown, {QString(c), code}) : code;
        return Words(&i18n::ProgramTexts::ValueUnsendable, {SettingFieldName(*refusal->field), shown});
    }
    // A command that would not fit is refused whole, before anything is sent.
    return Words(&i18n::ProgramTexts::ValueTooLong,
                 {SettingName(*refusal->setting), QString::number(settings::MaxCommandChars)});
}

// POTS Cancel: back to the values of the last read-back; nothing is sent.
void TForm1::Button1Click() {
    CodeC->setItemIndex(CurSettings.CodeC);
    CallC->setItemIndex(CurSettings.CallC);
    DialS->setItemIndex(CurSettings.DialS);
    setWhole(MSN1, CurSettings.MSN1);
    setWhole(SAD1, CurSettings.SAD1);
    setWhole(MSN2, CurSettings.MSN2);
    setWhole(SAD2, CurSettings.SAD2);
    setWhole(MSN3, CurSettings.MSN3);
    setWhole(SAD3, CurSettings.SAD3);
    setWhole(MSN4, CurSettings.MSN4);
    setWhole(SAD4, CurSettings.SAD4);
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
