// The settings table and what it drives: the read-back's rules, query by query, the set
// commands completed from a record, and the check that no value reaches the TA altered.

#include "core/Settings.h"

#include "core/Convert.h"
#include "core/Dialogue.h"
#include "core/Lists.h"

namespace settings {

namespace {

// ---------------------------------------------------------------- reply rules

// The text after the n-th "=" of the reply (n from 1); empty when there are fewer.
QString afterEquals(const QString& reply, int n) {
    qsizetype at = -1;
    for (int i = 0; i < n; ++i) {
        at = reply.indexOf(QLatin1Char('='), at + 1);
        if (at < 0) return QString();
    }
    return reply.mid(at + 1);
}

// Replies that must hold an "=", or they are passed over.
bool hasValue(const QString& reply) { return reply.contains(QLatin1Char('=')); }

// The entry a number names, or -1 when it names none.
int entryOf(qint64 number, int count) { return number >= 0 && number < count ? int(number) : -1; }

// "ATP?": a blank before the code and a name after a blank or ":" are cut off.
void readSwitchType(ReadBack& r, const QString& reply) {
    if (!hasValue(reply)) return;
    QString value = afterEquals(reply, 1);
    if (value.startsWith(QLatin1Char(' '))) value.remove(0, 1);
    auto isCut = [&](int i) { return value.size() > i && (value[i] == QLatin1Char(' ') || value[i] == QLatin1Char(':')); };
    if (isCut(1))
        value.truncate(1);
    else if (isCut(2))
        value.truncate(2);
    r.CountryType = entryOf(StrToInt(value), CountryTypeCount);
}

void readSpid1(ReadBack& r, const QString& reply) {
    if (hasValue(reply)) r.SPID1 = afterEquals(reply, 1);
}
void readSpid2(ReadBack& r, const QString& reply) {
    if (hasValue(reply)) r.SPID2 = afterEquals(reply, 1);
}

// "AT&Z..?": the number up to the first ",", the sub-address after the second "=".
template <size_t Pair>
void readPair(ReadBack& r, const QString& reply) {
    if (!hasValue(reply)) return;
    const QString value = afterEquals(reply, 1);
    const qsizetype comma = value.indexOf(QLatin1Char(','));
    r.MSN[Pair] = comma < 0 ? value : value.left(comma);
    r.SAD[Pair] = afterEquals(reply, 2);
}

void readStandby(ReadBack& r, const QString& reply) {
    if (hasValue(reply)) r.DialS = entryOf(StrToIntLess(afterEquals(reply, 1), FirstStandbySeconds), DialSCount);
}

void readCodec(ReadBack& r, const QString& reply) { r.CodeC = reply.contains(QLatin1String("A_LAW")) ? 0 : 1; }
void readCallType(ReadBack& r, const QString& reply) { r.CallC = reply.contains(QLatin1String("SPEECH")) ? 0 : 1; }

// This model's POTS ports cannot be set.
void readModel(ReadBack& r, const QString& reply) {
    if (reply.contains(QLatin1String("KPX7730"))) r.PotsFixed = true;
}

// ---------------------------------------------------------------- fields

// A list entry as text, or none when the number names no entry.
Value entryText(const std::optional<int>& index, const QStringList& entries) {
    if (!index || *index < 0 || *index >= entries.size()) return std::nullopt;
    return entries.at(*index);
}

// The entry numbers the set commands carry, for the commands and for `sent` alike: the
// switch type's as the record holds it (a number of no entry goes too); u-Law and 3.1K
// Audio only for entry 1, anything else goes as entry 0.
int countryEntry(const SettingsRecord& s) { return s.CountryType; }
int codecEntry(const SettingsRecord& s) { return s.CodeC == 1 ? 1 : 0; }
int callEntry(const SettingsRecord& s) { return s.CallC == 1 ? 1 : 0; }

// The standby goes as typed seconds and comes back as the entry of those seconds (the
// reply rule readStandby): a text that is no number, or seconds no entry offers, name none.
int standbyEntry(const QString& typed) {
    bool number = false;
    const qint64 seconds = typed.toInt(&number);
    return number ? entryOf(seconds - FirstStandbySeconds, DialSCount) : -1;
}

constexpr SettingField countryTypeField{
    .id = FieldId::CountryType,
    .name = "country-type",
    .kind = ValueKind::Entry,
    .entries = &design::CountryTypeItems,
    .read = [](const ReadBack& r) { return entryText(r.CountryType, design::CountryTypeItems()); },
    .sent = [](const SettingsRecord& s) { return entryText(countryEntry(s), design::CountryTypeItems()); },
    .setEntry = [](SettingsRecord& s, int entry) { s.CountryType = entry; },
};
constexpr SettingField spid1Field{
    .id = FieldId::Spid1,
    .name = "spid1",
    .read = [](const ReadBack& r) { return r.SPID1; },
    .sent = [](const SettingsRecord& s) { return Value(s.SPID1); },
    .text = [](const SettingsRecord& s) { return s.SPID1; },
    .setText = [](SettingsRecord& s, const QString& v) { s.SPID1 = v; },
};
constexpr SettingField spid2Field{
    .id = FieldId::Spid2,
    .name = "spid2",
    .read = [](const ReadBack& r) { return r.SPID2; },
    .sent = [](const SettingsRecord& s) { return Value(s.SPID2); },
    .text = [](const SettingsRecord& s) { return s.SPID2; },
    .setText = [](SettingsRecord& s, const QString& v) { s.SPID2 = v; },
};
// The standby is typed text: the list offers 3..10 seconds, the TA takes what is typed.
constexpr SettingField standbyField{
    .id = FieldId::DialStandby,
    .name = "dial-standby",
    .entries = &design::DialSItems,
    .read = [](const ReadBack& r) { return entryText(r.DialS, design::DialSItems()); },
    .sent = [](const SettingsRecord& s) { return entryText(standbyEntry(s.DialS), design::DialSItems()); },
    .text = [](const SettingsRecord& s) { return s.DialS; },
    .setText = [](SettingsRecord& s, const QString& v) { s.DialS = v; },
};
constexpr SettingField codecField{
    .id = FieldId::Codec,
    .name = "codec",
    .kind = ValueKind::Entry,
    .entries = &design::CodeCItems,
    .read = [](const ReadBack& r) { return entryText(r.CodeC, design::CodeCItems()); },
    .sent = [](const SettingsRecord& s) { return entryText(codecEntry(s), design::CodeCItems()); },
    .setEntry = [](SettingsRecord& s, int entry) { s.CodeC = entry; },
};
constexpr SettingField callTypeField{
    .id = FieldId::CallType,
    .name = "call-type",
    .kind = ValueKind::Entry,
    .entries = &design::CallCItems,
    .read = [](const ReadBack& r) { return entryText(r.CallC, design::CallCItems()); },
    .sent = [](const SettingsRecord& s) { return entryText(callEntry(s), design::CallCItems()); },
    .setEntry = [](SettingsRecord& s, int entry) { s.CallC = entry; },
};

template <size_t Pair>
constexpr SettingField msnField(FieldId id, const char* name) {
    return {.id = id,
            .name = name,
            .read = [](const ReadBack& r) { return r.MSN[Pair]; },
            .sent = [](const SettingsRecord& s) { return Value(s.MSN[Pair]); },
            .text = [](const SettingsRecord& s) { return s.MSN[Pair]; },
            .setText = [](SettingsRecord& s, const QString& v) { s.MSN[Pair] = v; }};
}
template <size_t Pair>
constexpr SettingField sadField(FieldId id, const char* name) {
    return {.id = id,
            .name = name,
            .read = [](const ReadBack& r) { return r.SAD[Pair]; },
            .sent = [](const SettingsRecord& s) { return Value(s.SAD[Pair]); },
            .text = [](const SettingsRecord& s) { return s.SAD[Pair]; },
            .setText = [](SettingsRecord& s, const QString& v) { s.SAD[Pair] = v; }};
}

// ---------------------------------------------------------------- rows

constexpr std::array<const char*, PotsCount> PairQueries = {"AT&ZI0?", "AT&ZI1?", "AT&ZO0?", "AT&ZO1?"};
constexpr std::array<const char*, PotsCount> PairCommands = {"AT&ZI0=", "AT&ZI1=", "AT&ZO0=", "AT&ZO1="};
constexpr std::array<const char*, PotsCount> PairCaptions = {"POTS1 MSN/SAD", "POTS2 MSN/SAD",
                                                              "POTS1 calling party MSN/SAD", "POTS2 calling party MSN/SAD"};

// The row of the pair the record and the read-back hold at Pair: its MSN, its SAD, and the
// POTS port they belong to.
template <size_t Pair>
constexpr Setting pairRow(FieldId msn, const char* msnName, FieldId sad, const char* sadName, int potsPort,
                          bool callingParty) {
    return {.query = PairQueries[Pair],
            .readReply = &readPair<Pair>,
            .command = PairCommands[Pair],
            .caption = PairCaptions[Pair],
            .room = PairRoom,
            .chars = CharRule::PairText,
            .fieldSlots = {msnField<Pair>(msn, msnName), sadField<Pair>(sad, sadName)},
            .fieldCount = 2,
            .potsPort = potsPort,
            .callingParty = callingParty};
}

// The rows, in the order of their fields (the CLI's order), the model last. A row with
// typed fields completes its command with them, joined by "*"; a row of list entries has
// its own completion.
constexpr std::array<Setting, 11> Table = {{
    {.query = "ATP?",
     .readReply = &readSwitchType,
     .command = "ATP=",
     .complete = [](const SettingsRecord& s) { return "ATP=" + QByteArray::number(countryEntry(s)); },
     .caption = "Country Type",
     .fieldSlots = {countryTypeField},
     .fieldCount = 1},
    {.query = "ATSPID0?",
     .readReply = &readSpid1,
     .command = "ATSPID0=",
     .caption = "SPID1",
     .room = SpidRoom,
     .chars = CharRule::PrintableLatin1,
     .fieldSlots = {spid1Field},
     .fieldCount = 1},
    {.query = "ATSPID1?",
     .readReply = &readSpid2,
     .command = "ATSPID1=",
     .caption = "SPID2",
     .room = SpidRoom,
     .chars = CharRule::PrintableLatin1,
     .fieldSlots = {spid2Field},
     .fieldCount = 1},
    {.query = "ATSTBY?",
     .readReply = &readStandby,
     .command = "ATSTBY=",
     .caption = "Dial Standby",
     .room = StandbyRoom,
     .chars = CharRule::PrintableLatin1,
     .fieldSlots = {standbyField},
     .fieldCount = 1},
    {.query = "ATCODEC?",
     .readReply = &readCodec,
     .command = "ATCODEC=",
     .complete = [](const SettingsRecord& s) { return "ATCODEC=" + QByteArray::number(codecEntry(s)); },
     .fieldSlots = {codecField},
     .fieldCount = 1},
    {.query = "AT&N?",
     .readReply = &readCallType,
     .command = "AT&N0",
     // The list's "AT&N0" with the entry's digit.
     .complete = [](const SettingsRecord& s) { return "AT&N" + QByteArray::number(callEntry(s)); },
     .fieldSlots = {callTypeField},
     .fieldCount = 1},
    pairRow<0>(FieldId::Msn1, "msn1", FieldId::Sad1, "sad1", 1, false),
    pairRow<1>(FieldId::Msn2, "msn2", FieldId::Sad2, "sad2", 2, false),
    pairRow<2>(FieldId::Msn3, "msn3", FieldId::Sad3, "sad3", 1, true),
    pairRow<3>(FieldId::Msn4, "msn4", FieldId::Sad4, "sad4", 2, true),
    {.query = "ATI5", .readReply = &readModel},
}};

// A typed row's command: its fields' texts after the command, joined by "*".
QByteArray completeTyped(const Setting& row, const SettingsRecord& s) {
    QByteArray out(row.command);
    for (const SettingField& field : row.fields()) {
        if (field.id != row.fieldSlots[0].id) out += '*';
        out += field.text(s).toLatin1();
    }
    return out;
}

// The fields, row by row, are the FieldIds in order: a field's number finds its row.
constexpr bool fieldsInOrder() {
    int next = 0;
    for (const Setting& row : Table)
        for (int i = 0; i < row.fieldCount; ++i)
            if (int(row.fieldSlots[size_t(i)].id) != next++) return false;
    return next == FieldCount;
}
static_assert(fieldsInOrder());
static_assert(SpidRoom == 71 && StandbyRoom == 72 && PairRoom == 71);

// The model's row: read only, no field of its own.
constexpr const Setting& ModelRow = Table.back();
static_assert(ModelRow.fieldCount == 0 && ModelRow.command == nullptr);

// The row and slot of every field, found once.
struct FieldPlace {
    const Setting* row = nullptr;
    const SettingField* field = nullptr;
};
const std::array<FieldPlace, FieldCount>& fieldPlaces() {
    static const std::array<FieldPlace, FieldCount> places = [] {
        std::array<FieldPlace, FieldCount> out{};
        for (const Setting& row : Table)
            for (const SettingField& f : row.fields()) out[size_t(f.id)] = {&row, &f};
        return out;
    }();
    return places;
}

}  // namespace

std::span<const Setting> table() { return Table; }

const Setting& settingOf(FieldId field) { return *fieldPlaces()[size_t(field)].row; }
const SettingField& fieldOf(FieldId field) { return *fieldPlaces()[size_t(field)].field; }

const Setting* settingOfCommand(const QByteArray& command) {
    for (const Setting& row : Table)
        if (row.command && command == row.command) return &row;
    return nullptr;
}

bool commandSets(const QByteArray& command, FieldId field) {
    const Setting* row = settingOfCommand(command);
    return row && row->holds(field);
}

std::span<const Setting* const> readBackOrder() {
    // The pairs come before the standby. The model is asked twice: the second answer is
    // never awaited, both lines are judged on the first.
    static const std::array<const Setting*, 12> order = {
        &settingOf(FieldId::CountryType), &settingOf(FieldId::Spid1), &settingOf(FieldId::Spid2),
        &settingOf(FieldId::Msn1),        &settingOf(FieldId::Msn2),  &settingOf(FieldId::Msn3),
        &settingOf(FieldId::Msn4),        &settingOf(FieldId::DialStandby), &settingOf(FieldId::Codec),
        &settingOf(FieldId::CallType),    &ModelRow,                  &ModelRow};
    return order;
}

std::span<const Setting* const> writeOrder() {
    // The call type goes out twice, as the TA expects.
    static const std::array<const Setting*, 11> order = {
        &settingOf(FieldId::CountryType), &settingOf(FieldId::Spid1), &settingOf(FieldId::Spid2),
        &settingOf(FieldId::DialStandby), &settingOf(FieldId::Codec), &settingOf(FieldId::Msn1),
        &settingOf(FieldId::Msn2),        &settingOf(FieldId::Msn3),  &settingOf(FieldId::Msn4),
        &settingOf(FieldId::CallType),    &settingOf(FieldId::CallType)};
    return order;
}

bool carried(CharRule rule, QChar c) {
    if (rule == CharRule::Generated) return true;
    // Latin-1's printable characters: below 0x20, 0x7F and 0x80..0x9F are control codes,
    // past 0xFF there is no byte for it.
    const char16_t u = c.unicode();
    if (rule == CharRule::PairText && u == u'*') return false;
    return (u >= 0x20 && u < 0x7F) || (u >= 0xA0 && u <= 0xFF);
}

namespace {

std::optional<Refusal> uncarried(const Setting& row, const SettingField& field, const QString& value) {
    for (const QChar c : value)
        if (!carried(row.chars, c))
            return Refusal{.kind = Refusal::Kind::Unsendable, .setting = &row, .field = field.id, .character = c};
    return std::nullopt;
}

}  // namespace

std::optional<Refusal> checkText(FieldId id, const QString& value) {
    const Setting& row = settingOf(id);
    const SettingField& field = fieldOf(id);
    if (field.kind != ValueKind::Text) return std::nullopt;
    if (std::optional<Refusal> refusal = uncarried(row, field, value)) return refusal;
    if (value.size() > row.room)
        return Refusal{.kind = Refusal::Kind::TooLong, .setting = &row, .field = id, .length = int(value.size()), .room = row.room};
    return std::nullopt;
}

std::optional<Refusal> checkRecord(const SettingsRecord& record) {
    for (const Setting& row : Table)
        for (const SettingField& field : row.fields())
            if (field.kind == ValueKind::Text)
                if (std::optional<Refusal> refusal = uncarried(row, field, field.text(record))) return refusal;

    for (const Setting& row : Table) {
        if (row.room == 0) continue;
        int length = 0;
        for (const SettingField& field : row.fields()) length += int(field.text(record).size());
        if (length <= row.room) continue;
        // A field too long even without its partner is named with its own length; a pair
        // too long only together is named as the pair.
        for (const SettingField& field : row.fields())
            if (const int own = int(field.text(record).size()); own > row.room)
                return Refusal{.kind = Refusal::Kind::TooLong, .setting = &row, .field = field.id, .length = own, .room = row.room};
        return Refusal{.kind = Refusal::Kind::TooLong, .setting = &row, .length = length, .room = row.room};
    }
    return std::nullopt;
}

ReadBack parseReadBack(const QStringList& consoleLines) {
    ReadBack r;
    for (const Setting* row : readBackOrder()) {
        const dialogue::ConsoleMatch match = dialogue::searchConsole(consoleLines, 0, row->query);
        const QString reply = QString::fromLatin1(match.lastLine.value_or(QByteArray()));
        try {
            row->readReply(r, reply);
        } catch (const platform::Error& e) {
            r.Error = QString::fromStdString(e.what());
            if (const auto* text = dynamic_cast<const i18n::TextError*>(&e)) r.ErrorMessage = text->message();
            break;
        }
    }
    return r;
}

SetCommand completeSetCommand(const Setting& row, const SettingsRecord& s) {
    SetCommand out{row.complete ? row.complete(s) : completeTyped(row, s), QLatin1String(row.caption), true, &row};
    out.fits = out.command.size() <= MaxCommandChars;
    return out;
}

SetCommand completeSetCommand(const QByteArray& command, const SettingsRecord& s) {
    if (const Setting* row = settingOfCommand(command)) return completeSetCommand(*row, s);
    // The store command, or one no setting knows, goes as the list has it.
    return {command, QString(), command.size() <= MaxCommandChars};
}

}  // namespace settings
