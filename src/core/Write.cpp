// Settings write: the settings OK that starts it, how each command of the set list takes
// its value (settings::completeSetCommand), the one reply check of a write, and its end.
//
// The write's machine (advanceWrite arms every timer of it):
//   Button2Click -> Timer1 on (at the interval it has): SendSetCMD, one row of the
//     settings table per tick (1000 ms, or 2 ms after "OK"); the first waits (Settle)
//     while late replies to the job before may come
//     step 0   "ATP=<code>"                  CompleteSetCommand
//     step 1   "ATSPID0=<SPID1>"             CompleteSetCommand; RxBuf must hold "OK",
//              else abandon: Timer1 at 100 ms on (HandBack pending), port closed, notice
//              done, the job ended, then the box; its tick (the session idle, the box
//              perhaps still open) empties the console and closes the port
//     ...      one command per tick, completed from the settings as they stand
//     step 11  "AT&W0&W1", then EndSettingsWrite: the store command drains onto the line
//              -> Timer1 after StoreAnswerMs, or ~2 ms after its "OK": CheckStoreAnswer
//                 "OK" (and no set command answered "ERROR"): the write succeeded;
//                 otherwise it failed: the job ends, then the MsgModemError box names what
//                 the TA refused
//              -> Timer1 rests, stopped, at the scan's 100 ms

#include "core/Dialogue.h"
#include "core/Session.h"

#include <QByteArray>

#include <algorithm>

namespace {

constexpr int DrainStallLimitMs = 2000;  // close anyway after this long without progress
constexpr int StoreAnswerMs = 1000;      // the store's answer: as long as any settings step

// The write's rows, the store last (null).
const settings::Setting* writeRow(int index) {
    const std::span<const settings::Setting* const> rows = settings::writeOrder();
    return index < int(rows.size()) ? rows[size_t(index)] : nullptr;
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
            observer_.valueRefusedBox(*problem);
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
    result_.port = port;
    StepIndex = 0;
    advanceWrite(Step::Command);
    return true;
}

void TaSession::writeTick() {
    switch (next_) {
    case Step::Command: SendSetCMD(); return;
    case Step::StoreCheck: CheckStoreAnswer(); return;
    default: return;
    }
}

void TaSession::advanceWrite(Step next, std::optional<int> intervalMs) {
    next_ = next;
    if (intervalMs) Timer1.setInterval(*intervalMs);
    switch (next) {
    case Step::Command:     // the next set command
    case Step::StoreCheck:  // the store's answer
    case Step::HandBack:    // the port closed after a write that ended early
        Timer1.setEnabled(true);
        return;
    default:
        // The write is over: Timer1 rests, stopped, at the scan's interval.
        Timer1.setEnabled(false);
        Timer1.setInterval(ScanTickMs);
        return;
    }
}

void TaSession::writeLineLost(const JobResult& lost) {
    enter(Step::LineLost, StepIndex);
    stopTimers();
    abandonWrite([this] { MessageDlg(BoxMessage::ModemError, platform::BoxKind::Error); }, lost);
}

void TaSession::SendSetCMD() {
    // The first command waits for late replies to the job before it.
    if (StepIndex == 0) {
        if (const int waitMs = settleFirstCommand()) {
            advanceWrite(Step::Command, waitMs);
            return;
        }
    }

    const int lastLine = int(settings::writeOrder().size());  // the store follows the rows
    if (StepIndex < 0 || StepIndex > lastLine)
        throw i18n::TextError({&i18n::ProgramTexts::ListIndexOutOfBounds, {QString::number(StepIndex)}});
    enter(Step::Command, StepIndex);
    view_.scriptLineSelected(ScriptId::SetCommands, StepIndex);
    const settings::Setting* const row = writeRow(StepIndex);

    // A set command the TA refused did not take: the write will say which.
    if (StepIndex > 0 && dialogue::answerHasLine(result_.answer, "ERROR"))
        result_.refusedCommands.push_back(result_.command);
    const std::optional<QByteArray> command = CompleteSetCommand(row);
    if (!command) return;
    if (!sendSettingsCommand(row, *command)) return;
    ++StepIndex;

    if (StepIndex <= lastLine)
        advanceWrite(Step::Command, SettingsStepMs);
    else
        EndSettingsWrite();
}

// Ends a write before its list is done: nothing further reaches the TA.
void TaSession::abandonWrite(const std::function<void()>& showBox, JobResult result) {
    // The scan's tick gets Timer1 back: it empties the console and closes the port.
    advanceWrite(Step::HandBack, ScanTickMs);
    // What the TA has not yet taken is dropped: a TA that takes it later must not carry out
    // the rest of a write that was given up.
    Comm1.PurgeOutput();
    closePort();
    view_.writeNoticeDone();
    // The handed-back tick runs while the box is open: by then the write has ended.
    finish(std::move(result), Step::Abandoned, StepIndex, showBox);
}

void TaSession::HandBack() {
    next_ = Step::None;
    consoleClear();
    closePort();
}

std::optional<QByteArray> TaSession::CompleteSetCommand(const settings::Setting* row) {
    if (row && row->holds(settings::FieldId::CountryType)) {
        // The reply check reads RxBuf as one text: start it empty, so that only the TA's
        // answer to this command can confirm it, never a remnant of an earlier job.
        clearRxBuf();
    } else if (row && row->holds(settings::FieldId::Spid1) && !SearchString("OK")) {
        const bool refused = dialogue::answerHasLine(result_.answer, "ERROR");
        abandonWrite([this] { MessageDlg(BoxMessage::ModemError, platform::BoxKind::Error); },
                     resultOf(Outcome::Failed, refused ? Reason::ErrorAnswer : Reason::NoAnswer));
        return std::nullopt;
    }

    // A cut command would give the TA a wrong setting without its CR: refuse it whole.
    const settings::SettingsRecord record = writeSource_ ? writeSource_() : settings::SettingsRecord{};
    const settings::SetCommand completed = row ? settings::completeSetCommand(*row, record)
                                               : settings::SetCommand{settings::StoreCommand, QString(), true};
    if (!completed.fits) {
        JobResult refused = resultOf(Outcome::Failed, Reason::ValueRefused);
        refused.field = completed.field;
        const settings::Refusal tooLong{.kind = settings::Refusal::Kind::TooLong,
                                        .setting = row,
                                        .length = int(completed.command.size()),
                                        .room = row ? row->room : 0};
        abandonWrite([&] { observer_.valueRefusedBox(tooLong); }, refused);
        return std::nullopt;
    }
    result_.written = record;
    return completed.command;
}

void TaSession::EndSettingsWrite() {
    enter(Step::StoreSent, StepIndex);

    // Closing discards what still waits to be sent: wait until "AT&W0&W1" and its CR are
    // on the line. A queue that stops draining (a line held by flow control, a driver that
    // reports no progress) must not hold the session for ever.
    int pending = Comm1.OutQueueCount();
    qint64 lastProgressMs = host_.nowMs();
    while (pending > 0 && host_.nowMs() - lastProgressMs < DrainStallLimitMs) {
        host_.holdMs(DrainPollMs);
        const int now = Comm1.OutQueueCount();
        if (now < pending) lastProgressMs = host_.nowMs();
        pending = now;
    }
    // The line went while the store command waited to go out: it may never have reached
    // the TA, so the write is not reported as done.
    if (lineLostNow()) return;
    // A store command that never drained is not answered either: CheckStoreAnswer fails
    // the write when its "OK" does not come.
    advanceWrite(Step::StoreCheck, StoreAnswerMs);
}

// The write is done only when the TA confirmed the store command; a set command it
// answered with "ERROR" did not take, so the write did not do what the user asked.
void TaSession::CheckStoreAnswer() {
    const bool stored = GotData == 1 && dialogue::answerHasLine(result_.answer, "OK");
    advanceWrite(Step::WriteClosed);
    // A store the TA has not taken (it stopped reading) is dropped with the rest, where the
    // system can; the report claims neither way.
    if (!stored) Comm1.PurgeOutput();
    closePort();
    consoleClear();
    view_.writeNoticeDone();
    if (stored && result_.refusedCommands.empty()) {
        finish(resultOf(Outcome::Succeeded, Reason::None), Step::WriteClosed, StepIndex);
        return;
    }
    Reason reason = Reason::SettingsRefused;
    if (!stored) reason = dialogue::answerHasLine(result_.answer, "ERROR") ? Reason::ErrorAnswer : Reason::NoAnswer;
    // The commands themselves name what did not take: "AT&W0&W1", "ATSPID0=0101".
    QStringList commands;
    if (!stored) commands << QString::fromLatin1(result_.command);
    for (const QByteArray& command : result_.refusedCommands) commands << QString::fromLatin1(command);
    finish(resultOf(Outcome::Failed, reason), stored ? Step::WriteClosed : Step::NoAnswer, StepIndex,
           [&] { MessageDlg(BoxMessage::ModemError, platform::BoxKind::Error, commands); });
}
