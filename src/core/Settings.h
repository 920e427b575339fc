#pragma once
// The TA's ISDN settings as values: what a read-back found in the TA's answers, what a
// write sends, and the two pure functions between them and the TA's texts.
//
//   console lines --parseReadBack--> ReadBack    (the query list, one reply line each)
//   SettingsRecord --completeSetCommand--> one set command of the set list

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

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
    // A value that did not convert ends the read-back with this text; the fields before
    // it are kept, the later ones are not read.
    std::optional<QString> Error;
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

// True when the switch type of the entry uses SPIDs.
inline bool spidsUsed(int countryTypeEntry) {
    return countryTypeEntry != EuroIsdnEntry && countryTypeEntry != SpainEntry;
}

// The first console line from startLine on that answers a command (see searchConsole in
// Console.h); reads every query of the read-back list out of the console.
ReadBack parseReadBack(const QStringList& consoleLines);

// One command of the set list completed from the record.
struct SetCommand {
    QByteArray command;     // without its CR
    QString field;          // the value's name, for the box when it does not fit
    bool fits = true;       // false: longer than MaxCommandChars, must not be sent
};
SetCommand completeSetCommand(const QByteArray& listCommand, const SettingsRecord& record);

}  // namespace settings
