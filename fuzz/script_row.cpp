// Script rows: any bytes as an upgrade script line, taken from a fresh command block and
// then after a held command. What the row writes is the command field's bytes, never
// altered, never longer than the cut, with a CR only at its end (and only for the
// commands that get one); the times are the runner's; a row that writes nothing is a
// transfer or DELAY.

#include "FuzzInput.h"

#include "core/Dialogue.h"
#include "core/ScriptRow.h"
#include "core/SessionState.h"

namespace {

void checkRow(const QByteArray& line, const script::ScriptRow& row, const QByteArray& held) {
    const dialogue::ScriptFields fields = dialogue::splitScriptLine(line);
    const QByteArray command = fields.command ? *fields.command : held;
    // The text is the command, then at most one CR of its own.
    FUZZ_CHECK(row.text.startsWith(command));
    FUZZ_CHECK(row.text.size() <= command.size() + 1);
    const bool crAdded = row.text.size() == command.size() + 1;
    if (crAdded) FUZZ_CHECK(row.text.endsWith('\r'));
    FUZZ_CHECK(row.text.size() < CmdBufSize);
    if (fields.command) {
        FUZZ_CHECK(row.text.size() <= TextCut);
        // A CR only at the end, and only after AT..., Y or N.
        FUZZ_CHECK(!row.text.left(row.text.size() - 1).contains('\r') || command.contains('\r'));
        if (crAdded) FUZZ_CHECK(command.startsWith("AT") || command == "Y" || command == "N");
        if (command.startsWith("AT")) FUZZ_CHECK(crAdded);
    }
    FUZZ_CHECK(!row.text.contains('\0'));

    FUZZ_CHECK(row.watchdogMs == script::StepWatchdogMs || row.watchdogMs == script::Send1WatchdogMs);
    FUZZ_CHECK((row.watchdogMs == script::Send1WatchdogMs) == (row.kind == script::RowKind::SendFirmware));
    FUZZ_CHECK(row.replyCheckMs == script::ReplyCheckMs || row.replyCheckMs == script::ReplyCheckYesNoMs);
    FUZZ_CHECK(row.writes() != (row.transfers() || row.kind == script::RowKind::Delay));
    FUZZ_CHECK(row.alwaysAnswered == (row.kind == script::RowKind::SendFirmware));
    FUZZ_CHECK(row.holdBeforeMs == 0 || row.kind == script::RowKind::BareAt);
    FUZZ_CHECK(!row.showsErasing || row.text == "Y\r");
    FUZZ_CHECK(!row.logsReplies || row.clearsConsole);
    if (row.awaited) {
        FUZZ_CHECK(*row.awaited != "NO");
        FUZZ_CHECK(row.awaited->size() <= TextCut - 1);
        FUZZ_CHECK(!row.awaited->contains('\0'));
    } else {
        FUZZ_CHECK(fields.reply && *fields.reply == "NO");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input input(data, size);
    const QByteArray first = input.text();
    const QByteArray second = input.rest();

    const script::ScriptRow row = script::parseRow(first);
    checkRow(first, row, {});
    // The next line, after what this one left in the command block.
    const script::ScriptRow next = script::parseRow(second, row.text);
    checkRow(second, next, row.text);
    return 0;
}
