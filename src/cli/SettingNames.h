#pragma once
// The TA's settings by name, one stable name per field of the TA SETTING page, used alike
// in what 'read' prints, in --set and in --from:
//   country-type spid1 spid2 dial-standby codec call-type msn1 sad1 .. msn4 sad4
// The names, the lists and the checks are the settings table's (core/Settings.h); this
// file parses the CLI's texts and words the table's refusals in English. Pure.

#include "core/Settings.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace cli {

using SettingId = settings::FieldId;
constexpr int SettingCount = settings::FieldCount;

// Names in the order 'read' prints them.
const char* settingName(SettingId id);
std::optional<SettingId> settingByName(const QString& name);

// Values to write, by field, in their canonical text (an entry's name for the lists).
using SettingChanges = std::map<SettingId, QString>;

// One value alone: empty when it may be written (a list entry, or text the TA receives
// unchanged that does not exceed its command's whole room), else why not, naming the
// field. A list value is taken in any letter case; country-type also as its code (0..27).
// An MSN and its SAD share one command's room: their lengths together are checked by
// recordToWrite, when both are known.
QString checkValue(SettingId id, const QString& value);
// The value as it is written back: the list entry's own text for list fields.
QString canonicalValue(SettingId id, const QString& value);

// One "NAME=VALUE" (of --set, or a line of --from) into changes; empty, or why not.
QString parseAssignment(const QString& assignment, SettingChanges& changes);
// A --from text: NAME=VALUE lines; blank lines and lines starting with '#' are passed
// over. A name given twice is refused. Empty, or why not (with the line number).
QString parseSettingsText(const QString& text, SettingChanges& changes);

// What a read-back gave, by field, as text; a field it did not give (or whose number
// names no list entry) is absent.
using SettingValues = std::vector<std::pair<SettingId, std::optional<QString>>>;
SettingValues valuesFromReadBack(const settings::ReadBack& values);
// The fields whose values differ between two reads, in table order, each as
// "name: 'x' -> 'y'" ("(not read)", unquoted, for a value absent on a side); empty when
// they agree.
QStringList valueDifferences(const SettingValues& before, const SettingValues& after);
// The text 'read' prints for one TA: a "# " header line, then one NAME=VALUE line per
// field it gave, and a "# NAME: not read" line per field it did not.
QString formatSettings(const QString& header, const SettingValues& values);

// The fields a write sent that a read-back afterwards does not give back alike, in table
// order, each as "name: sent 'x', read 'y'" ("(nothing)" for a value absent on a side).
QStringList differences(const settings::SettingsRecord& sent, const settings::ReadBack& read);

// A refusal of the settings table in the CLI's words, with its field names.
QString describeRefusal(const settings::Refusal& refusal);

// The record a write sends: what was read, changed by changes. Every field must be known
// (read or changed), every list field an entry, and the record must pass
// settings::checkRecord (each command within its room, every character sendable);
// otherwise the error names the field and nothing is to be sent. A value read from the TA
// is always taken back unchanged.
struct WriteRecord {
    std::optional<settings::SettingsRecord> record;
    QString error;
};
WriteRecord recordToWrite(const SettingValues& read, const SettingChanges& changes);

}  // namespace cli
