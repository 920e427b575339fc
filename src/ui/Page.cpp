// The TA SETTING page: its OK buttons start a write, the POTS group's Cancel restores the
// values of the last read-back, the page's Cancel ends the program, and the switch type
// greys the SPID labels where the switch has no SPIDs.
//
// The write itself is the session's (core/Write.cpp); the OK buttons hand it over in
// View.cpp.

#include "ui/TForm1.h"

#include "core/Lists.h"

#include <QLineEdit>

#include <algorithm>
#include <string>

namespace {

// Every completed command and its CR must fit the 80 places of a command, so typing stops
// where a box's command is full. An MSN and its SAD share one command,
// "AT&ZI0=" MSN "*" SAD: together they have the room that command leaves.
constexpr int MaxCommandChars = settings::MaxCommandChars;
constexpr int SpidRoom = MaxCommandChars - int(std::char_traits<char>::length("ATSPID0="));
constexpr int StandbyRoom = MaxCommandChars - int(std::char_traits<char>::length("ATSTBY="));
constexpr int PairRoom = MaxCommandChars - int(std::char_traits<char>::length("AT&ZI0=*"));
static_assert(SpidRoom == 71 && StandbyRoom == 72 && PairRoom == 71);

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

// The characters a set command carries unchanged: one byte each, no control code.
bool carried(QChar c) { return c.unicode() >= 0x20 && c.unicode() != 0x7F && c.unicode() <= 0xFF; }

const QString NotWritten = QStringLiteral("\rThe settings were not written.");

}  // namespace

void TForm1::LimitSettingInputs() {
    limitTyping(SPID1, SpidRoom);
    limitTyping(SPID2, SpidRoom);
    if (QLineEdit* typed = DialS->lineEdit()) limitTyping(typed, StandbyRoom);
    platform::EditBox* const msn[] = {MSN1, MSN2, MSN3, MSN4};
    platform::EditBox* const sad[] = {SAD1, SAD2, SAD3, SAD4};
    for (size_t i = 0; i < settings::PotsCount; ++i) {
        limitTyping(msn[i], PairRoom - int(sad[i]->text().size()));
        limitTyping(sad[i], PairRoom - int(msn[i]->text().size()));
    }
}

void TForm1::SetSettingText(QLineEdit* box, const QString& text) { setWhole(box, text); }

std::vector<TForm1::SettingField> TForm1::SettingFields() {
    // The names come from the page's captions, in the window's language.
    const QString msn = fieldName(Label10->text());
    const QString sad = fieldName(Label11->text());
    const QString calling = fieldName(Label18->text());
    const QString pots1 = fieldName(Pots1->title());
    const QString pots2 = fieldName(Pots2->title());
    const QString pairs[] = {pots1, pots2, pots1 + QLatin1Char(' ') + calling, pots2 + QLatin1Char(' ') + calling};
    const char* const pairCommands[] = {"AT&ZI0=", "AT&ZI1=", "AT&ZO0=", "AT&ZO1="};
    platform::EditBox* const msnBoxes[] = {MSN1, MSN2, MSN3, MSN4};
    platform::EditBox* const sadBoxes[] = {SAD1, SAD2, SAD3, SAD4};

    const QString spid1 = fieldName(Label6->text());
    const QString spid2 = fieldName(Label7->text());
    const QString standby = fieldName(Label8->text());
    std::vector<SettingField> fields = {
        {"ATSPID0=", spid1, {{SPID1, spid1}}},
        {"ATSPID1=", spid2, {{SPID2, spid2}}},
        {"ATSTBY=", standby, {{DialS->lineEdit(), standby}}},
    };
    for (size_t i = 0; i < settings::PotsCount; ++i) {
        const QString pair = pairs[i] + QLatin1Char(' ');
        fields.push_back({pairCommands[i], pair + msn + QLatin1Char('/') + sad,
                          {{msnBoxes[i], pair + msn}, {sadBoxes[i], pair + sad}}});
    }
    return fields;
}

std::optional<QString> TForm1::CheckSettingsToWrite() {
    const std::vector<SettingField> fields = SettingFields();

    // A character the TA's code page has no byte for would reach it as "?".
    for (const SettingField& field : fields) {
        for (const auto& [box, name] : field.boxes) {
            if (!box) continue;
            for (const QChar c : box->text()) {
                if (carried(c)) continue;
                const QString code = QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
                const QString shown = c.isPrint() ? QStringLiteral("\"%1\" (%2)").arg(c).arg(code) : code;
                return QStringLiteral("%1: the character %2 cannot be sent to the TA; type it as the TA's "
                                      "character set has it (digits: 0 to 9).")
                           .arg(name, shown) +
                       NotWritten;
            }
        }
    }

    // A command that would not fit is refused whole, before anything is sent.
    const settings::SettingsRecord record = settingsToWrite();
    for (const QString& item : design::ListBox6Items()) {
        const QByteArray command = item.left(item.indexOf(QLatin1Char(';'))).toLatin1();
        const settings::SetCommand completed = settings::completeSetCommand(command, record);
        if (completed.fits) continue;
        QString name = completed.field;
        for (const SettingField& field : fields)
            if (command == field.command) name = field.name;
        return QStringLiteral("%1: the value is too long to send: a setting command holds at most %2 characters.")
                   .arg(name)
                   .arg(MaxCommandChars) +
               NotWritten;
    }
    return std::nullopt;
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
