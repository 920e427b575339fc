// The read-back's rules over any console lines, and every set command completed from any
// record. A number the TA sends converts or ends the parse with the conversion's error;
// a set command is whole and names whether it fits the command's 80 places.

#include "FuzzInput.h"

#include "core/Dialogue.h"
#include "core/Lists.h"
#include "core/SessionState.h"
#include "core/Settings.h"

namespace {

void checkReadBack(const settings::ReadBack& r) {
    if (r.CountryType) FUZZ_CHECK(*r.CountryType >= -1 && *r.CountryType < settings::CountryTypeCount);
    if (r.DialS) FUZZ_CHECK(*r.DialS >= -1 && *r.DialS < settings::DialSCount);
    if (r.CodeC) FUZZ_CHECK(*r.CodeC == 0 || *r.CodeC == 1);
    if (r.CallC) FUZZ_CHECK(*r.CallC == 0 || *r.CallC == 1);
    if (r.Error) {
        FUZZ_CHECK(r.Error->endsWith(QLatin1String("' is not a valid integer value")));
        // The parse stopped at the number: the always-read words were not reached.
        FUZZ_CHECK(!r.CodeC && !r.CallC);
    } else {
        FUZZ_CHECK(r.CodeC && r.CallC);
    }
}

void checkSetCommand(const QByteArray& listCommand, const settings::SettingsRecord& record) {
    const settings::SetCommand out = settings::completeSetCommand(listCommand, record);
    FUZZ_CHECK(out.fits == (out.command.size() <= settings::MaxCommandChars));
    if (listCommand == "AT&N0")
        FUZZ_CHECK(out.command == "AT&N0" || out.command == "AT&N1");
    else
        FUZZ_CHECK(out.command.startsWith(listCommand));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);

    // The console: lines up to an empty field (the first part of the input).
    QStringList lines;
    for (QByteArray line = in.text(); !line.isEmpty() && lines.size() < 64; line = in.text())
        lines << QString::fromLatin1(line);
    checkReadBack(settings::parseReadBack(lines));

    // A record from the rest: switch type, then the texts, then the two choices.
    settings::SettingsRecord record;
    record.CountryType = int(int8_t(in.byte()));
    record.SPID1 = QString::fromLatin1(in.text());
    record.SPID2 = QString::fromLatin1(in.text());
    record.DialS = QString::fromLatin1(in.text());
    for (int i = 0; i < settings::PotsCount; ++i) {
        record.MSN[size_t(i)] = QString::fromLatin1(in.text());
        record.SAD[size_t(i)] = QString::fromLatin1(in.text());
    }
    record.CodeC = int(int8_t(in.byte()));
    record.CallC = int(int8_t(in.byte()));
    for (const QString& item : design::ListBox6Items()) {
        const dialogue::ScriptFields fields = dialogue::splitScriptLine(item.left(TextCut).toLatin1());
        if (fields.command) checkSetCommand(*fields.command, record);
    }
    checkSetCommand(in.rest(), record);
    return 0;
}
