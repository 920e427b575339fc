// Settings write: the settings OK that starts it, how each command of the set list takes
// its value (settings::completeSetCommand), the one reply check of a write, and its end.
//
// The write's machine (advanceWrite arms every timer of it; the sequencer GetSetCMD runs
// every step, this file fills two of its points):
//   Button2Click -> Timer1 on (at the interval it has): GetSetCMD, one command per tick
//     (1000 ms, or 2 ms after "OK"); the first waits (Settle) while late replies to the
//     job before may come
//     step 0   "ATP=<code>"                  CompleteSetCommand
//     step 1   "ATSPID0=<SPID1>"             CompleteSetCommand; RxBuf must hold "OK",
//              else abandon: Timer1 at 100 ms on (HandBack), port closed, notice done,
//              the job ended, then the box; its tick (Timer1Timer, the job idle, the box
//              perhaps still open) closes the port and stops
//     ...      one command per tick, completed from the settings as they stand
//     step 11  "AT&W0&W1", then EndSettingsWrite: the store command drains onto the line
//              -> Timer1 CheckStoreAnswer after StoreAnswerMs, or ~2 ms after its "OK":
//                 "OK" (and no set command answered "ERROR"): the write succeeded;
//                 otherwise it failed: the job ends, then the MsgModemError box names what
//                 the TA refused
//              -> Timer1 off at 100 ms: the tick a later enable runs (Timer1Timer, which
//                 stops at once after a write)

#include "core/Dialogue.h"
#include "core/Session.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

namespace {

constexpr int HandBackMs = 100;          // Timer1Timer's interval when it gets Timer1 back
constexpr int DrainPollMs = 1;           // hold between two looks at the transmit queue
constexpr int DrainStallLimitMs = 2000;  // close anyway after this long without progress
constexpr int StoreAnswerMs = 1000;      // the store's answer: as long as any settings step
constexpr int SettingsStepMs = 1000;     // the sequencer's next command

i18n::Message unsendableText(const QString& field, QChar c) {
    return {&i18n::ProgramTexts::SessionValueUnsendable, {field, QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0'))}};
}

i18n::Message tooLongText(const QString& field) {
    return {&i18n::ProgramTexts::SessionValueTooLong, {field, QString::number(settings::MaxCommandChars)}};
}

}  // namespace

bool TaSession::WriteSettings(int com, SettingsSource source) {
    writeSource_ = std::move(source);
    return Button2Click(com);
}

bool TaSession::Button2Click(int port) {
    // An upgrade run is never cut short by a write (the TA could be left without
    // firmware), and the port is still open while a detection, read-back or write runs:
    // then the click gets the box of a busy port and that job goes on. A port kept after
    // a failed run is free: the write takes it over.
    if (job_ == Job::UpgradeRun || (job_ != Job::Idle && Comm1.IsOpen())) {
        MessageDlg(BoxMessage::ModemError, platform::BoxKind::Warning);
        refuse(Job::SettingsWrite, Reason::PortBusy);
        return false;
    }
    // Nothing goes to the TA unless every command of the write goes out whole.
    if (writeSource_) {
        if (const std::optional<settings::Refusal> problem = settings::checkRecord(writeSource_())) {
            JobResult refused = TaSession::refusal(Job::SettingsWrite, Reason::ValueRefused);
            refused.refusal = problem;
            refused.field = problem->field ? QLatin1String(settings::fieldOf(*problem->field).name)
                                           : QLatin1String(problem->setting->caption);
            const QString caption = QLatin1String(problem->setting->caption);
            ProgramBox({problem->kind == settings::Refusal::Kind::TooLong ? tooLongText(caption)
                                                                          : unsendableText(caption, problem->character)},
                       platform::BoxKind::Error);
            observer_.jobEnded(refused);
            return false;
        }
    }
    if (!openPort(port)) {
        MessageDlg(BoxMessage::ModemError, platform::BoxKind::Warning);
        JobResult refused = refusal(Job::SettingsWrite, Reason::PortNotOpened, Comm1.OpenError());
        refused.portError = Comm1.OpenFailure();
        observer_.jobEnded(refused);
        return false;
    }
    // The port was free, so a scan was between two ports: the write takes over from it.
    beginJob(Job::SettingsWrite);
    jobPort_ = port;
    StepIndex = 0;
    settingsJob_ = Job::SettingsWrite;
    advanceWrite(WriteMove::Start);
    return true;
}

void TaSession::advanceWrite(WriteMove move, int waitMs) {
    switch (move) {
    case WriteMove::Start: Timer1.setEnabled(true); return;
    case WriteMove::TickTaken: Timer1.setEnabled(false); return;
    case WriteMove::Settle:
        Timer1.setInterval(waitMs);
        Timer1.setEnabled(true);
        return;
    case WriteMove::LineSent:
        Timer1.setInterval(SettingsStepMs);
        Timer1.setEnabled(true);
        return;
    case WriteMove::StoreSent:
        Timer1.setInterval(StoreAnswerMs);
        Timer1.setEnabled(true);
        return;
    case WriteMove::StoreChecked:
        // Timer1 rests at the scan's interval, stopped.
        Timer1.setEnabled(false);
        Timer1.setInterval(HandBackMs);
        return;
    case WriteMove::HandBack:
        // The scan's tick gets Timer1 back; after a write it closes the port and stops.
        Timer1.setInterval(HandBackMs);
        Timer1.setEnabled(true);
        return;
    }
}

// Ends a write before its list is done: nothing further reaches the TA.
void TaSession::abandonWrite(const std::function<void()>& showBox, JobResult result) {
    advanceWrite(WriteMove::HandBack);
    // What the TA has not yet taken is dropped: a TA that takes it later must not carry out
    // the rest of a write that was given up.
    Comm1.PurgeOutput();
    closePort();
    observer_.writeNoticeDone();
    // The handed-back tick runs while the box is open: by then the write has ended.
    finish(std::move(result), Step::Abandoned, StepIndex, showBox);
}

bool TaSession::CompleteSetCommand() {
    const QByteArray command(CmdBuf.data(), qsizetype(strnlen(CmdBuf.data(), CmdBuf.size())));

    if (settings::commandSets(command, settings::FieldId::CountryType)) {
        // The reply check reads RxBuf as one text: start it empty, so that only the TA's
        // answer to this command can confirm it, never a remnant of an earlier job.
        clearRxBuf();
    } else if (settings::commandSets(command, settings::FieldId::Spid1) && !SearchString("OK")) {
        const bool refused = dialogue::answerHasLine(answer_, "ERROR");
        abandonWrite([this] { MessageDlg(BoxMessage::ModemError, platform::BoxKind::Error); },
                     resultOf(Outcome::Failed, refused ? Reason::ErrorAnswer : Reason::NoAnswer));
        return false;
    }

    // A cut command would give the TA a wrong setting without its CR: refuse it whole.
    const settings::SettingsRecord record = writeSource_ ? writeSource_() : settings::SettingsRecord{};
    const settings::SetCommand completed = settings::completeSetCommand(command, record);
    if (!completed.fits) {
        JobResult refused = resultOf(Outcome::Failed, Reason::ValueRefused);
        refused.field = completed.field;
        abandonWrite([&] { ProgramBox({tooLongText(completed.field)}, platform::BoxKind::Error); }, refused);
        return false;
    }
    written_ = record;
    std::memcpy(CmdBuf.data(), completed.command.constData(), size_t(completed.command.size()));
    CmdBuf[size_t(completed.command.size())] = '\0';
    return true;
}

void TaSession::EndSettingsWrite() {
    enter(Step::StoreSent, StepIndex);

    // Closing discards what still waits to be sent: wait until "AT&W0&W1" and its CR are
    // on the line. A queue that stops draining (a line held by flow control, a driver that
    // reports no progress) must not hold the session for ever.
    int pending = Comm1.OutQueueCount();
    qint64 lastProgressMs = platform_.nowMs();
    while (pending > 0 && platform_.nowMs() - lastProgressMs < DrainStallLimitMs) {
        platform_.holdMs(DrainPollMs);
        const int now = Comm1.OutQueueCount();
        if (now < pending) lastProgressMs = platform_.nowMs();
        pending = now;
    }
    // The line went while the store command waited to go out: it may never have reached
    // the TA, so the write is not reported as done.
    if (lineLostNow()) return;
    // A store command that never drained is not answered either: CheckStoreAnswer fails
    // the write when its "OK" does not come.
    advanceWrite(WriteMove::StoreSent);
}

// The write is done only when the TA confirmed the store command; a set command it
// answered with "ERROR" did not take, so the write did not do what the user asked.
void TaSession::CheckStoreAnswer() {
    const bool stored = GotData == 1 && dialogue::answerHasLine(answer_, "OK");
    // What the scan tick does when a write hands Timer1 back: the console emptied, the
    // port closed, nothing more. Timer1 goes back to it, stopped.
    advanceWrite(WriteMove::StoreChecked);
    // A store the TA has not taken (it stopped reading) is dropped with the rest, where the
    // system can; the report claims neither way.
    if (!stored) Comm1.PurgeOutput();
    closePort();
    consoleClear();
    observer_.writeNoticeDone();
    if (stored && refusedCommands_.empty()) {
        finish(resultOf(Outcome::Succeeded, Reason::None), Step::WriteClosed, StepIndex);
        return;
    }
    Reason reason = Reason::SettingsRefused;
    if (!stored) reason = dialogue::answerHasLine(answer_, "ERROR") ? Reason::ErrorAnswer : Reason::NoAnswer;
    // The commands themselves name what did not take: "AT&W0&W1", "ATSPID0=0101".
    QStringList commands;
    if (!stored) commands << QString::fromLatin1(lastCommand_);
    for (const QByteArray& command : refusedCommands_) commands << QString::fromLatin1(command);
    finish(resultOf(Outcome::Failed, reason), stored ? Step::WriteClosed : Step::NoAnswer, StepIndex,
           [&] { MessageDlg(BoxMessage::ModemError, platform::BoxKind::Error, commands); });
}
