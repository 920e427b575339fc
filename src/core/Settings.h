#pragma once
// The TA's ISDN settings as values, and the one table that knows each of them: its
// read-back query and the rule that reads the reply, its set command, the room that
// command leaves its value, the characters it may carry, and its CLI name(s). Everything
// that reads, sends or checks a setting goes through this table, so the window, the CLI
// and the session cannot disagree about what the TA takes:
//
//   console lines --parseReadBack--> ReadBack    (the query list, one reply line each)
//   SettingsRecord --completeSetCommand--> one set command of the set list
//   SettingsRecord --checkRecord--> the first value that cannot reach the TA whole
//   ReadBack --field.read--> Value <--field.sent-- SettingsRecord
//
// The read-back and the record hold some fields differently (the standby as an entry
// number against typed seconds, the codec as a reply word against an entry that any
// number stands for): each field turns both into one Value, so what a write sent and what
// the TA answers afterwards compare field by field with no rule of their own.
//
// No text for a person comes from here: a refusal is typed, each front end words it.

#include "i18n/Message.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <span>

namespace settings {

constexpr int PotsCount = 4;  // MSN/SAD pairs: POTS1, POTS2, and their calling-party pairs
constexpr int CountryTypeCount = 28;
constexpr int DialSCount = 8;
constexpr int FirstStandbySeconds = 3;  // DialS entry 0 is "3"
constexpr int EuroIsdnEntry = 6;        // switch types that use no SPID
constexpr int SpainEntry = 18;
// A set command and its CR fit the 80 places of a command.
constexpr int MaxCommandChars = 79;

// What a read-back found. A field stays empty when the TA's answer did not give it (the
// page then keeps what it shows). CountryType and DialS are -1 when the number names no
// entry of their list.
struct ReadBack {
    std::optional<int> CountryType;
    std::optional<QString> SPID1, SPID2;
    std::array<std::optional<QString>, PotsCount> MSN, SAD;
    std::optional<int> DialS;
    std::optional<int> CodeC;  // 0 A-Law, 1 u-Law
    std::optional<int> CallC;  // 0 Speech, 1 3.1K Audio
    bool PotsFixed = false;    // a model whose POTS ports cannot be set
    // A value that did not convert ends the read-back with this text (English) and its
    // message (worded by a window in its language); the fields before it are kept, the
    // later ones are not read.
    std::optional<QString> Error;
    std::optional<i18n::Message> ErrorMessage;
};

// The settings a write sends, as the page holds them.
struct SettingsRecord {
    int CountryType = -1;  // entry number = switch-type code; -1 none
    QString SPID1, SPID2;
    QString DialS;         // the standby seconds as text (an entry's or typed)
    int CodeC = 0;         // 1 u-Law, anything else A-Law
    int CallC = 0;         // 1 3.1K Audio, anything else Speech
    std::array<QString, PotsCount> MSN, SAD;
};

// One field's value as every side shows it: a list entry's own text, or the typed text;
// none when the TA did not give it, or its number names no entry.
using Value = std::optional<QString>;

// True when the switch type of the entry uses SPIDs.
inline bool spidsUsed(int countryTypeEntry) {
    return countryTypeEntry != EuroIsdnEntry && countryTypeEntry != SpainEntry;
}

// ---------------------------------------------------------------- the table

// The values a user gives, in the order of the table's rows (the CLI's order too).
enum class FieldId {
    CountryType, Spid1, Spid2, DialStandby, Codec, CallType,
    Msn1, Sad1, Msn2, Sad2, Msn3, Sad3, Msn4, Sad4,
};
constexpr int FieldCount = 14;

// What a field's value is.
enum class ValueKind {
    Entry,  // one entry of a list; the record holds its number
    Text,   // text sent as it is, after the set command
};

// Which characters a setting's command can carry unchanged.
enum class CharRule {
    Generated,       // nothing typed: the command's digits are made from list entries
    PrintableLatin1, // typed text: one byte each, printable Latin-1, no control code;
                     // anything else would reach the TA altered
    PairText,        // an MSN or its SAD: as PrintableLatin1, and no "*", which joins the
                     // two in their command: the TA would split them elsewhere
};

// One value of a row, as a user gives it.
struct SettingField {
    FieldId id{};
    const char* name = nullptr;  // the CLI's name: "msn1"
    ValueKind kind = ValueKind::Text;
    // Entry: the list whose entry number the record holds. Text: the entries offered
    // beside typing (the standby seconds), or none.
    QStringList (*entries)() = nullptr;
    // The field as the read-back gave it.
    Value (*read)(const ReadBack&) = nullptr;
    // The field as a write of the record leaves the TA, in read's terms: what a read-back
    // afterwards gives when the TA took the write.
    Value (*sent)(const SettingsRecord&) = nullptr;
    // A Text field's text in a record, and its setter.
    QString (*text)(const SettingsRecord&) = nullptr;
    void (*setText)(SettingsRecord&, const QString&) = nullptr;
    // An Entry field's setter: the entry number.
    void (*setEntry)(SettingsRecord&, int) = nullptr;
};

// One row: one setting of the TA.
struct Setting {
    const char* query = nullptr;                                  // its read-back query
    void (*readReply)(ReadBack&, const QString& reply) = nullptr;  // the rule for its reply line
    const char* command = nullptr;  // its set command as the set list has it; null: none
    // The command completed from a record, for a row of list entries; null for a row of
    // typed fields, whose command is followed by their texts joined by "*".
    QByteArray (*complete)(const SettingsRecord&) = nullptr;
    const char* caption = "";  // its name in SetCommand::field; empty: never too long
    // The characters its typed fields may take together beside the command and its CR;
    // 0 when nothing is typed (an MSN and its SAD share one: "AT&ZI0=" MSN "*" SAD).
    int room = 0;
    CharRule chars = CharRule::Generated;
    std::array<SettingField, 2> fieldSlots{};
    int fieldCount = 0;
    // An MSN/SAD pair's row: its POTS port (1 or 2) and whether it is the port's calling-party
    // pair; the MSN is its first field, the SAD its second. 0 for every other row.
    int potsPort = 0;
    bool callingParty = false;

    std::span<const SettingField> fields() const { return {fieldSlots.data(), size_t(fieldCount)}; }
    bool holds(FieldId field) const {
        for (const SettingField& f : fields())
            if (f.id == field) return true;
        return false;
    }
};

// Every setting, one row each: the switch type, SPID1, SPID2, the standby, the codec, the
// call type, the four MSN/SAD pairs, and the model (read only).
std::span<const Setting> table();
// The row that holds a field, and the field itself.
const Setting& settingOf(FieldId field);
const SettingField& fieldOf(FieldId field);
// The row of a set command of the set list, or null (the store command).
const Setting* settingOfCommand(const QByteArray& command);
// Whether a command of the set list is the one of the row that holds the field.
bool commandSets(const QByteArray& command, FieldId field);

// The read-back asks the rows' queries in this order, the set list sends the rows'
// commands in this order and then StoreCommand: the design's query and set lists are made
// from these.
std::span<const Setting* const> readBackOrder();
std::span<const Setting* const> writeOrder();
constexpr const char* StoreCommand = "AT&W0&W1";

// The rooms, for those who show them.
constexpr int roomAfter(const char* prefix) {
    int n = 0;
    while (prefix[n]) ++n;
    return MaxCommandChars - n;
}
constexpr int SpidRoom = roomAfter("ATSPID0=");
constexpr int StandbyRoom = roomAfter("ATSTBY=");
constexpr int PairRoom = roomAfter("AT&ZI0=*");  // an MSN and its SAD together

// Whether a character of a typed value reaches the TA unchanged under the rule.
bool carried(CharRule rule, QChar c);

// ---------------------------------------------------------------- the checks

// Why a record (or a value) cannot go to the TA whole and unchanged.
struct Refusal {
    enum class Kind {
        TooLong,      // longer than its command's room
        Unsendable,   // holds a character the TA would receive altered
    };
    Kind kind = Kind::TooLong;
    const Setting* setting = nullptr;  // the row: its command, its fields, its room
    // The field at fault: the one holding the character, or the one too long; none when a
    // pair is too long only together.
    std::optional<FieldId> field = std::nullopt;
    QChar character = QChar();  // Unsendable: the first such character
    int length = 0;  // TooLong: the characters of the field named, else of the pair together
    int room = 0;    // TooLong: the setting's room
};

// The check before a write: the first value that cannot reach the TA whole and unchanged,
// or none. Characters first (the first field in table order that holds one), then rooms.
// Both front ends check their record with it before a write starts, and the session's write
// start may call it again on the record it is handed; a refused record sends nothing.
std::optional<Refusal> checkRecord(const SettingsRecord& record);
// One Text field's value alone, before the rest of the record is known: its characters,
// and whether it alone exceeds the whole room of its command (a pair's partner may still
// be empty). None for Entry fields.
std::optional<Refusal> checkText(FieldId field, const QString& value);

// ---------------------------------------------------------------- reading and sending

// The first console line from startLine on that answers a command (see searchConsole in
// Console.h); reads every query of the read-back list out of the console.
ReadBack parseReadBack(const QStringList& consoleLines);

// One command of the set list completed from the record.
struct SetCommand {
    QByteArray command;     // without its CR
    QString field;          // the row's caption (logs, isdn-ta-cli)
    bool fits = true;       // false: longer than MaxCommandChars, must not be sent
    const Setting* setting = nullptr;  // its row; null for the store command
};
SetCommand completeSetCommand(const Setting& row, const SettingsRecord& record);
// The same for a command as the set list has it (the store command goes unchanged).
SetCommand completeSetCommand(const QByteArray& listCommand, const SettingsRecord& record);

}  // namespace settings
