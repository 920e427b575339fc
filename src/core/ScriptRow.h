#pragma once
// One line of an upgrade script as the run takes it: what goes to the TA, what it awaits,
// how long the step may last and what ends it early. A pure value: the runner (SendCMD,
// CheckResponse, Timer2C) reads these fields instead of looking at the command's bytes.
//
//   "COMMAND;count;REPLY;"  --parseRow-->  kind, bytes (CR where one is sent), awaited
//                                          reply, watchdog, reply check, early-end rule,
//                                          what it shows
//
// A line without a command field leaves the command block as it was: the row then takes
// the command the step before left there (held), CR and all, as the block did.

#include "core/Job.h"

#include <QByteArray>

#include <optional>

namespace script {

enum class RowKind {
    Plain,       // written as it stands, no CR ("00", "  ")
    AtCommand,   // "AT..." and its CR
    BareAt,      // "AT" alone: the TA restarts first, the step holds before it
    Identify,    // "ATI0..." / "ATI3...": the console is cleared first
    UpgradeStart,// "ATUPG...": the TA announces its upgrade procedure
    Yes,         // "Y": the erase confirmed
    No,          // "N": restart, or leave the procedure
    SendFirmware,       // SEND1: the upgrade file, queue drained per line
    SendInit,           // SEND2: the INIT file, queue drained per line
    SendFirmwarePaced,  // SEND3: the upgrade file, 4 ms per line, replies not logged
    Delay,              // DELAY: nothing sent, the step only waits
};
const char* rowKindName(RowKind kind);

constexpr int StepWatchdogMs = 12000;      // a step's time for its reply
constexpr int Send1WatchdogMs = 60000;     // the same after a SEND1 transfer
constexpr int ReplyCheckMs = 600;          // the one reply check of a step
constexpr int ReplyCheckYesNoMs = 6000;    // the same for a command that starts with Y or N
constexpr int BareAtPauseMs = 5000;        // the TA restarts after its upgrade before it takes "AT"

// When a step may end before its watchdog, as its reply check finds the TA's answer.
struct EarlyEnd {
    bool onResultCode = false;   // a final result code (OK, ERROR, ...) in the answer
    bool onYesNoPrompt = false;  // "Y/N": the TA asks whether to erase
    bool onDollar = false;       // "$": the TA waits for the file; the run skips to its
                                 // transfer line
    bool dollarMeansErased = false;  // ... and its flash is erased already
    bool operator==(const EarlyEnd&) const = default;
};

struct ScriptRow {
    RowKind kind = RowKind::Plain;
    // The command block's text after the line is taken: the command, with the CR that
    // goes with it. For a transfer or DELAY, the reserved word (nothing is written).
    QByteArray text;
    // The reply awaited; none for "NO" (the step counts as answered at once). A line
    // without a reply field awaits the empty text, which nothing completes.
    std::optional<QByteArray> awaited;
    int watchdogMs = StepWatchdogMs;
    int replyCheckMs = ReplyCheckMs;
    EarlyEnd earlyEnd;
    int holdBeforeMs = 0;        // the step holds this long before it writes
    bool clearsConsole = false;  // ATI0 / ATI3: the answer is read from an empty console
    bool logsReplies = false;    // ATI0: the logging receive handler is back
    bool showsErasing = false;   // Y: the Erasing status
    bool alwaysAnswered = false; // SEND1: its step end counts it answered
    // ATUPG in the command: the next step first checks that the TA announced its
    // procedure.
    bool gatesNext = false;
    // Where the TA stands once the line has gone out (none: unchanged).
    std::optional<UpgradePhase> phaseAfter;
    // ... and once its transfer is whole.
    std::optional<UpgradePhase> phaseAfterTransfer;

    // What goes to the port: the text, or nothing for a transfer or DELAY.
    bool writes() const;
    bool transfers() const {
        return kind == RowKind::SendFirmware || kind == RowKind::SendInit || kind == RowKind::SendFirmwarePaced;
    }
};

// Takes one script line (read up to its first NUL and TextCut characters, fields as
// dialogue::splitScriptLine finds them). held: the command block's text before it.
ScriptRow parseRow(const QByteArray& line, const QByteArray& held = {});

}  // namespace script
