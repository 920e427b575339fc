// Script rows: a line of an upgrade script taken apart, no port, no timer.
//
//   line -> splitScriptLine -> command (or the held one), reply
//        -> the CR rule (AT..., Y, N), the kind by the command's first characters
//        -> its times, its early-end rule, what it shows, the phase it leaves the TA in

#include "core/ScriptRow.h"

#include "core/Dialogue.h"
#include "core/SessionState.h"

namespace script {

const char* rowKindName(RowKind kind) {
    switch (kind) {
    case RowKind::Plain: return "plain";
    case RowKind::AtCommand: return "AT command";
    case RowKind::BareAt: return "bare AT";
    case RowKind::Identify: return "identify";
    case RowKind::UpgradeStart: return "upgrade start";
    case RowKind::Yes: return "Y";
    case RowKind::No: return "N";
    case RowKind::SendFirmware: return "SEND1";
    case RowKind::SendInit: return "SEND2";
    case RowKind::SendFirmwarePaced: return "SEND3";
    case RowKind::Delay: return "DELAY";
    }
    return "?";
}

bool ScriptRow::writes() const { return !transfers() && kind != RowKind::Delay; }

namespace {
constexpr char NoReply[] = "NO";  // reply field of a line that awaits nothing

// The CR goes after the text while the command block (CmdBufSize, with its NUL) has
// room for it.
void appendCr(QByteArray& text) {
    if (text.size() + 1 < CmdBufSize) text.append('\r');
}
}  // namespace

ScriptRow parseRow(const QByteArray& line, const QByteArray& held) {
    const dialogue::ScriptFields fields = dialogue::splitScriptLine(line);
    ScriptRow row;
    QByteArray text = fields.command ? *fields.command : held;

    // The kind is read from the command as the line gives it, before its CR.
    const bool bareAt = text == "AT";
    const bool identify = text.startsWith("ATI3") || text.startsWith("ATI0");
    const bool yes = text == "Y";
    const bool no = text == "N";
    if (text.startsWith("AT") || yes || no) appendCr(text);
    row.text = text;

    if (text.startsWith("SEND1")) row.kind = RowKind::SendFirmware;
    else if (text.startsWith("SEND2")) row.kind = RowKind::SendInit;
    else if (text.startsWith("SEND3")) row.kind = RowKind::SendFirmwarePaced;
    else if (text.startsWith("DELAY")) row.kind = RowKind::Delay;
    else if (bareAt) row.kind = RowKind::BareAt;
    else if (text.startsWith("ATUPG")) row.kind = RowKind::UpgradeStart;
    else if (identify) row.kind = RowKind::Identify;
    else if (text.startsWith("AT")) row.kind = RowKind::AtCommand;
    else if (yes) row.kind = RowKind::Yes;
    else if (no) row.kind = RowKind::No;

    const QByteArray reply = fields.reply.value_or(QByteArray());
    if (reply != NoReply) row.awaited = reply;

    // DELAY's own interval (1000 ms) never outlived the common watchdog set after it: its
    // step lasts as long as any other.
    row.watchdogMs = row.kind == RowKind::SendFirmware ? Send1WatchdogMs : StepWatchdogMs;
    const char first = text.isEmpty() ? '\0' : text[0];
    row.replyCheckMs = first == 'Y' || first == 'N' ? ReplyCheckYesNoMs : ReplyCheckMs;

    const bool upgradeStart = text.startsWith("ATUPG");
    // On the erase line the TA has not finished, whatever result code it shows.
    row.earlyEnd.onResultCode = first != 'Y';
    row.earlyEnd.onYesNoPrompt = upgradeStart;
    row.earlyEnd.onDollar = upgradeStart || first == 'Y';
    row.earlyEnd.dollarMeansErased = upgradeStart;

    row.holdBeforeMs = bareAt ? BareAtPauseMs : 0;
    row.clearsConsole = identify;
    row.logsReplies = text.startsWith("ATI0");
    row.showsErasing = yes;
    row.alwaysAnswered = row.kind == RowKind::SendFirmware;
    row.gatesNext = text.contains("ATUPG");

    if (upgradeStart) row.phaseAfter = UpgradePhase::Announced;
    if (text == "Y\r") row.phaseAfter = UpgradePhase::Erasing;
    if (text == "N\r") row.phaseAfter = UpgradePhase::Restarting;
    if (row.kind == RowKind::SendFirmware || row.kind == RowKind::SendFirmwarePaced)
        row.phaseAfterTransfer = UpgradePhase::Transferred;
    return row;
}

}  // namespace script
