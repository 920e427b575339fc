#include "cli/SettingNames.h"

#include "core/Lists.h"

#include <array>

namespace cli {

namespace {

constexpr std::array<const char*, SettingCount> Names = {
    "country-type", "spid1", "spid2", "dial-standby", "codec", "call-type", "msn1",
    "sad1",         "msn2",  "sad2",  "msn3",         "sad3",  "msn4",      "sad4",
};

// The page's field lengths: what a set command with its prefix fits (see ui/Page.cpp).
constexpr int SpidMaxChars = 71;
constexpr int StandbyMaxChars = 72;
constexpr int MsnMaxChars = 35;
constexpr int SadMaxChars = 36;

bool isMsn(SettingId id) {
    return id == SettingId::Msn1 || id == SettingId::Msn2 || id == SettingId::Msn3 || id == SettingId::Msn4;
}
bool isSad(SettingId id) {
    return id == SettingId::Sad1 || id == SettingId::Sad2 || id == SettingId::Sad3 || id == SettingId::Sad4;
}
// MSN1..4 and SAD1..4 are the page's pairs 0..3.
size_t pairOf(SettingId id) { return size_t((int(id) - int(SettingId::Msn1)) / 2); }

QStringList entriesOf(SettingId id) {
    switch (id) {
    case SettingId::CountryType: return design::CountryTypeItems();
    case SettingId::Codec: return design::CodeCItems();
    case SettingId::CallType: return design::CallCItems();
    default: return {};
    }
}

// The entry the value names (any letter case; country-type also by its code), or -1.
int entryNamed(SettingId id, const QString& value) {
    const QStringList entries = entriesOf(id);
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (entries[i].compare(value, Qt::CaseInsensitive) == 0) return int(i);
    if (id == SettingId::CountryType) {
        bool number = false;
        const int code = value.toInt(&number);
        if (number && !value.startsWith(QLatin1Char('+')) && code >= 0 && code < settings::CountryTypeCount) return code;
    }
    return -1;
}

int maxChars(SettingId id) {
    if (id == SettingId::Spid1 || id == SettingId::Spid2) return SpidMaxChars;
    if (id == SettingId::DialStandby) return StandbyMaxChars;
    if (isMsn(id)) return MsnMaxChars;
    if (isSad(id)) return SadMaxChars;
    return 0;
}


}  // namespace

const char* settingName(SettingId id) { return Names[size_t(id)]; }

std::optional<SettingId> settingByName(const QString& name) {
    for (size_t i = 0; i < Names.size(); ++i)
        if (name == QLatin1String(Names[i])) return SettingId(i);
    return std::nullopt;
}

QString checkValue(SettingId id, const QString& value) {
    const QLatin1String name(settingName(id));
    const QStringList entries = entriesOf(id);
    if (!entries.isEmpty()) {
        if (entryNamed(id, value) >= 0) return {};
        QString choices = QStringLiteral("'") + entries.join(QStringLiteral("', '")) + QStringLiteral("'");
        if (id == SettingId::CountryType) choices += QStringLiteral(", or a code 0..%1").arg(settings::CountryTypeCount - 1);
        return QStringLiteral("%1: '%2' is not an entry of the list (%3)").arg(name, value, choices);
    }
    for (const QChar c : value) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.unicode() > 0xff)
            return QStringLiteral("%1: the character U+%2 cannot be sent to the TA unchanged")
                .arg(name)
                .arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    const int most = maxChars(id);
    if (value.size() > most)
        return QStringLiteral("%1: %2 characters, the field takes at most %3").arg(name).arg(value.size()).arg(most);
    return {};
}

QString canonicalValue(SettingId id, const QString& value) {
    const int entry = entryNamed(id, value);
    return entry >= 0 ? entriesOf(id).at(entry) : value;
}

QString parseAssignment(const QString& assignment, SettingChanges& changes) {
    const qsizetype equals = assignment.indexOf(QLatin1Char('='));
    if (equals < 0) return QStringLiteral("'%1' is not NAME=VALUE").arg(assignment);
    const QString name = assignment.left(equals).trimmed();
    const std::optional<SettingId> id = settingByName(name);
    if (!id) {
        QStringList names;
        for (const char* n : Names) names << QLatin1String(n);
        return QStringLiteral("unknown setting '%1' (the names: %2)").arg(name, names.join(QLatin1Char(' ')));
    }
    // The value is kept as it is, blanks included: a SPID or an MSN may hold them.
    const QString value = assignment.mid(equals + 1);
    const QString error = checkValue(*id, value);
    if (!error.isEmpty()) return error;
    changes[*id] = canonicalValue(*id, value);
    return {};
}

QString parseSettingsText(const QString& text, SettingChanges& changes) {
    SettingChanges found;
    QString normal = text;
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = normal.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#'))) continue;
        SettingChanges one;
        const QString error = parseAssignment(line, one);
        if (error.isEmpty() && found.count(one.begin()->first))
            return QStringLiteral("line %1: %2 is given twice").arg(i + 1).arg(QLatin1String(settingName(one.begin()->first)));
        if (!error.isEmpty()) return QStringLiteral("line %1: %2").arg(i + 1).arg(error);
        found.insert(*one.begin());
    }
    for (const auto& [id, value] : found) changes[id] = value;
    return {};
}

SettingValues valuesFromReadBack(const settings::ReadBack& r) {
    auto entry = [](const std::optional<int>& index, const QStringList& entries) -> std::optional<QString> {
        if (!index || *index < 0 || *index >= entries.size()) return std::nullopt;
        return entries.at(*index);
    };
    SettingValues values;
    values.emplace_back(SettingId::CountryType, entry(r.CountryType, design::CountryTypeItems()));
    values.emplace_back(SettingId::Spid1, r.SPID1);
    values.emplace_back(SettingId::Spid2, r.SPID2);
    values.emplace_back(SettingId::DialStandby, entry(r.DialS, design::DialSItems()));
    values.emplace_back(SettingId::Codec, entry(r.CodeC, design::CodeCItems()));
    values.emplace_back(SettingId::CallType, entry(r.CallC, design::CallCItems()));
    for (size_t i = 0; i < settings::PotsCount; ++i) {
        values.emplace_back(SettingId(int(SettingId::Msn1) + 2 * int(i)), r.MSN[i]);
        values.emplace_back(SettingId(int(SettingId::Sad1) + 2 * int(i)), r.SAD[i]);
    }
    return values;
}

QString formatSettings(const QString& header, const SettingValues& values) {
    QString out = QStringLiteral("# ") + header + QLatin1Char('\n');
    for (const auto& [id, value] : values) {
        if (value)
            out += QLatin1String(settingName(id)) + QLatin1Char('=') + *value + QLatin1Char('\n');
        else
            out += QStringLiteral("# %1: not read\n").arg(QLatin1String(settingName(id)));
    }
    return out;
}

WriteRecord recordToWrite(const SettingValues& read, const SettingChanges& changes) {
    std::map<SettingId, QString> merged;
    for (const auto& [id, value] : read)
        if (value) merged[id] = *value;
    for (const auto& [id, value] : changes) merged[id] = value;

    for (int i = 0; i < SettingCount; ++i) {
        const SettingId id = SettingId(i);
        const auto it = merged.find(id);
        if (it == merged.end())
            return {std::nullopt, QStringLiteral("%1: the TA did not give it and it is not set; give it with --set")
                                      .arg(QLatin1String(settingName(id)))};
        const QString error = checkValue(id, it->second);
        if (!error.isEmpty()) return {std::nullopt, error};
    }

    settings::SettingsRecord s;
    s.CountryType = entryNamed(SettingId::CountryType, merged[SettingId::CountryType]);
    s.SPID1 = merged[SettingId::Spid1];
    s.SPID2 = merged[SettingId::Spid2];
    s.DialS = merged[SettingId::DialStandby];
    s.CodeC = entryNamed(SettingId::Codec, merged[SettingId::Codec]);
    s.CallC = entryNamed(SettingId::CallType, merged[SettingId::CallType]);
    for (int i = int(SettingId::Msn1); i <= int(SettingId::Sad4); ++i) {
        const SettingId id = SettingId(i);
        (isMsn(id) ? s.MSN : s.SAD)[pairOf(id)] = merged[id];
    }
    // The same check the write makes before each command: a command that would go out
    // cut is refused here, before anything is sent.
    for (const QString& item : design::ListBox6Items()) {
        const QByteArray command = item.left(item.indexOf(QLatin1Char(';'))).toLatin1();
        const settings::SetCommand completed = settings::completeSetCommand(command, s);
        if (!completed.fits)
            return {std::nullopt, QStringLiteral("%1: the set command would have %2 characters, at most %3 fit")
                                      .arg(completed.field)
                                      .arg(completed.command.size())
                                      .arg(settings::MaxCommandChars)};
    }
    return {s, {}};
}

}  // namespace cli
