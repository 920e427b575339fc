// Setting names and values for the CLI: parsing NAME=VALUE texts, the read-back as text,
// and the record a write sends. What a field is, which values it takes and what the TA can
// receive come from the settings table (core/Settings.h); here they are worded in English.

#include "cli/SettingNames.h"

namespace cli {

namespace {

using settings::SettingField;
using settings::ValueKind;

// The entry the value names (any letter case; country-type also by its code), or -1.
int entryNamed(SettingId id, const QString& value) {
    const SettingField& field = settings::fieldOf(id);
    // Text fields have no list to search. The -1 lets canonicalValue hand their value through
    // untouched.
    if (field.kind != ValueKind::Entry) return -1;
    const QStringList entries = field.entries();
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (entries[i].compare(value, Qt::CaseInsensitive) == 0) return int(i);
    // Names are tried first, so a code counts only when no entry has that text. A code is itself
    // the entry's index: "5" gives 5. toInt would also take "+5" as 5, hence the test for the
    // sign.
    if (id == SettingId::CountryType) {
        bool number = false;
        const int code = value.toInt(&number);
        if (number && !value.startsWith(QLatin1Char('+')) && code >= 0 && code < settings::CountryTypeCount) return code;
    }
    return -1;
}

QString entryRefusal(SettingId id, const QString& value) {
    const QStringList entries = settings::fieldOf(id).entries();
    QString choices = QStringLiteral("'") + entries.join(QStringLiteral("', '")) + QStringLiteral("'");
    if (id == SettingId::CountryType) choices += QStringLiteral(", or a code 0..%1").arg(settings::CountryTypeCount - 1);
    // The three texts go in through one arg call, so a "%1" typed inside the value stays as typed
    // instead of being filled by a later argument.
    return QStringLiteral("%1: '%2' is not an entry of the list (%3)").arg(QLatin1String(settingName(id)), value, choices);
}

// "msn1 and sad1" for a pair, the field's own name otherwise.
QString namesOf(const settings::Setting& setting) {
    // Joined with " and ", so a setting with a single field yields just its name.
    QStringList names;
    for (const SettingField& field : setting.fields()) names << QLatin1String(field.name);
    return names.join(QStringLiteral(" and "));
}

}  // namespace

const char* settingName(SettingId id) { return settings::fieldOf(id).name; }

std::optional<SettingId> settingByName(const QString& name) {
    // Walks the ids as numbers, which needs them to run from 0 to SettingCount - 1 without gaps.
    // The comparison is exact: "MSN1" does not find msn1.
    for (int i = 0; i < SettingCount; ++i)
        if (name == QLatin1String(settingName(SettingId(i)))) return SettingId(i);
    return std::nullopt;
}

QString describeRefusal(const settings::Refusal& r) {
    // This branch reads r.field unchecked, so a refusal of this kind must name its field. The code
    // is padded to four hex digits: an e with acute accent shows as U+00e9.
    if (r.kind == settings::Refusal::Kind::Unsendable)
        return QStringLiteral("%1: the character U+%2 cannot be sent to the TA unchanged")
            .arg(QLatin1String(settingName(*r.field)))
            .arg(r.character.unicode(), 4, 16, QLatin1Char('0'));
    if (r.setting->fieldCount == 1)
        return QStringLiteral("%1: %2 characters, the field takes at most %3")
            .arg(QLatin1String(settingName(*r.field)))
            .arg(r.length)
            .arg(r.room);
    // A pair: both share one command's room.
    const QString shared = namesOf(*r.setting);
    // A field is named when the refusal concerns one member of the pair, and the length is then
    // reported as that field's. Without one, the length is told as that of both together.
    if (r.field)
        return QStringLiteral("%1: %2 characters, %3 take at most %4 together")
            .arg(QLatin1String(settingName(*r.field)))
            .arg(r.length)
            .arg(shared)
            .arg(r.room);
    return QStringLiteral("%1: %2 characters together, they take at most %3 together").arg(shared).arg(r.length).arg(r.room);
}

QString checkValue(SettingId id, const QString& value) {
    if (settings::fieldOf(id).kind == ValueKind::Entry) return entryNamed(id, value) >= 0 ? QString() : entryRefusal(id, value);
    if (const std::optional<settings::Refusal> refusal = settings::checkText(id, value)) return describeRefusal(*refusal);
    return {};
}

QString canonicalValue(SettingId id, const QString& value) {
    // Negative for a text field and also for an unknown list value; both come back as given, so
    // this is no check. parseAssignment calls checkValue first.
    const int entry = entryNamed(id, value);
    return entry >= 0 ? settings::fieldOf(id).entries().at(entry) : value;
}

QString parseAssignment(const QString& assignment, SettingChanges& changes) {
    // Only the first '=' separates: "spid1=a=b" sets spid1 to "a=b". An empty value, as in
    // "spid1=", still goes on to checkValue.
    const qsizetype equals = assignment.indexOf(QLatin1Char('='));
    if (equals < 0) return QStringLiteral("'%1' is not NAME=VALUE").arg(assignment);
    const QString name = assignment.left(equals).trimmed();
    const std::optional<SettingId> id = settingByName(name);
    if (!id) {
        QStringList names;
        for (int i = 0; i < SettingCount; ++i) names << QLatin1String(settingName(SettingId(i)));
        return QStringLiteral("unknown setting '%1' (the names: %2)").arg(name, names.join(QLatin1Char(' ')));
    }
    // The value is kept as it is, blanks included: a SPID or an MSN may hold them.
    const QString value = assignment.mid(equals + 1);
    const QString error = checkValue(*id, value);
    if (!error.isEmpty()) return error;
    // Reached only when the value passed, so an error leaves changes as it was. A name already in
    // the map gets the new value, so the last assignment wins.
    changes[*id] = canonicalValue(*id, value);
    return {};
}

QString parseSettingsText(const QString& text, SettingChanges& changes) {
    // Collected apart from changes, so that a bad line further down leaves the caller's map
    // untouched.
    SettingChanges found;
    QString normal = text;
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Empty lines are kept in the split, which makes i + 1 the true line number in the messages.
    const QStringList lines = normal.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        // Trimming serves this test only. The line itself is passed on whole, since blanks at its
        // end belong to the value.
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#'))) continue;
        SettingChanges one;
        const QString error = parseAssignment(line, one);
        // A line without error has put exactly one entry into one, so begin() is valid here. After
        // an error the map is empty and must not be dereferenced, which is why error is tested
        // first.
        if (error.isEmpty() && found.count(one.begin()->first))
            return QStringLiteral("line %1: %2 is given twice").arg(i + 1).arg(QLatin1String(settingName(one.begin()->first)));
        if (!error.isEmpty()) return QStringLiteral("line %1: %2").arg(i + 1).arg(error);
        found.insert(*one.begin());
    }
    // Values from the text replace those already in changes for the same fields.
    for (const auto& [id, value] : found) changes[id] = value;
    return {};
}

SettingValues valuesFromReadBack(const settings::ReadBack& r) {
    SettingValues values;
    // Every field gets an element, also one without a value, so formatSettings can list it as not
    // read.
    for (const settings::Setting& setting : settings::table())
        for (const SettingField& field : setting.fields()) values.emplace_back(field.id, field.read(r));
    return values;
}

QStringList differences(const settings::SettingsRecord& sent, const settings::ReadBack& read) {
    const QString nothing = QStringLiteral("(nothing)");
    QStringList out;
    for (const settings::Setting& setting : settings::table())
        for (const SettingField& field : setting.fields()) {
            const settings::Value was = field.sent(sent);
            const settings::Value now = field.read(read);
            // Compared as optionals: absent on both sides is equal, but an empty text and an
            // absent value differ.
            if (was == now) continue;
            out << QStringLiteral("%1: sent '%2', read '%3'")
                       .arg(QLatin1String(field.name), was.value_or(nothing), now.value_or(nothing));
        }
    return out;
}

QStringList valueDifferences(const SettingValues& before, const SettingValues& after) {
    // A field missing from the list and one listed without a value both come out as nullopt.
    auto valueIn = [](const SettingValues& values, SettingId id) -> std::optional<QString> {
        for (const auto& [field, value] : values)
            if (field == id) return value;
        return std::nullopt;
    };
    auto shown = [](const std::optional<QString>& value) {
        return value ? QStringLiteral("'%1'").arg(*value) : QStringLiteral("(not read)");
    };
    QStringList out;
    // Looked up by id, so the two lists may be in different order or of different length.
    for (int i = 0; i < SettingCount; ++i) {
        const SettingId id = SettingId(i);
        const std::optional<QString> was = valueIn(before, id), now = valueIn(after, id);
        if (was == now) continue;
        out << QStringLiteral("%1: %2 -> %3").arg(QLatin1String(settingName(id)), shown(was), shown(now));
    }
    return out;
}

QString formatSettings(const QString& header, const SettingValues& values) {
    QString out = QStringLiteral("# ") + header + QLatin1Char('\n');
    // Fields without a value become '#' lines, which parseSettingsText passes over. The header
    // must be a single line, as only its start gets the '#'.
    for (const auto& [id, value] : values) {
        if (value)
            out += QLatin1String(settingName(id)) + QLatin1Char('=') + *value + QLatin1Char('\n');
        else
            out += QStringLiteral("# %1: not read\n").arg(QLatin1String(settingName(id)));
    }
    return out;
}

WriteRecord recordToWrite(const SettingValues& read, const SettingChanges& changes) {
    // Changes go in after the read values and so win: read msn1 "11" and msn2 "22" with a change
    // of msn1 to "33" give "33" and "22".
    std::map<SettingId, QString> merged;
    for (const auto& [id, value] : read)
        if (value) merged[id] = *value;
    for (const auto& [id, value] : changes) merged[id] = value;

    settings::SettingsRecord s;
    for (int i = 0; i < SettingCount; ++i) {
        const SettingId id = SettingId(i);
        const auto it = merged.find(id);
        // Read values that were absent never entered merged, so they end up here unless a change
        // supplies them.
        if (it == merged.end())
            return {std::nullopt, QStringLiteral("%1: the TA did not give it and it is not set; give it with --set")
                                      .arg(QLatin1String(settingName(id)))};
        const SettingField& field = settings::fieldOf(id);
        if (field.kind == ValueKind::Entry) {
            // Resolved again from the text, so a change that holds another letter case or a
            // country code works here too.
            const int entry = entryNamed(id, it->second);
            if (entry < 0) return {std::nullopt, entryRefusal(id, it->second)};
            field.setEntry(s, entry);
        } else {
            // Stored without a check of its own; checkRecord below judges all texts once the
            // record is filled.
            field.setText(s, it->second);
        }
    }
    // The check the window makes before a write: the whole record, an MSN and its SAD
    // within their one command's room together.
    if (const std::optional<settings::Refusal> refusal = settings::checkRecord(s))
        return {std::nullopt, describeRefusal(*refusal)};
    return {s, {}};
}

}  // namespace cli
