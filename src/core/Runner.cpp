// The script runner: executes an upgrade script against the TA, one row per step
// (core/ScriptRow.h: what the row sends, awaits, and how long it may take), and ends with
// a status text that says whether the upgrade succeeded.
//
// The run's machine (advanceRun arms every timer of it; Timer1 and Timer2 are never
// armed together):
//   UPGRADEClick --Timer1 500 ms--> SendCMD (Send): the row written (or its file
//       transferred); Timer2 at the row's watchdog, Timer3 at its reply check, both on
//       (CheckReply pending)
//   Timer3 600 ms (6000 ms for Y/N) --> CheckResponse: the row's early-end rule: a final
//       result code, "Y/N" or "$" cuts Timer2 to 300 ms; Timer2 on (StepEnd pending)
//   Timer2 12000 ms (60000 ms for SEND1, or 300 ms) --> Timer2C: every timer off,
//       Timer1 left at 6000 ms
//       answered, lines left  --> SendCMD at once
//       answered, last line   --> new version in the NEW row, MsgUpgradeDone, port closed
//       unanswered            --> MsgUpgradeError, StepIndex 0, port kept for the console
//   the first command waits on Timer1 (Settle, Send pending again) while late replies to
//   the job before come
// Every end is a JobResult: Done only when the last line was answered and the version read.
//
// Timer1 is left disabled at 6000 ms after every step end; only the click starts it.

#include "core/Dialogue.h"
#include "core/FirmwareFile.h"
#include "core/Session.h"
#include "core/Lists.h"
#include "core/ScriptRow.h"

#include <QFileInfo>

#include <optional>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

constexpr int StartDelayMs = 500;        // from the Upgrade click to the first step
constexpr int EarlyEndMs = 300;          // step end after a reply check that saw the TA finish
constexpr int IdleStepMs = 6000;         // Timer1's interval while it waits, disabled, between runs
constexpr int CancelWaitMs = 1000;       // each of Cancel's two waits around its "N"

constexpr int SkipToTransferLine = 2;  // "$": the TA needs no erase confirmation

}  // namespace

bool TaSession::SearchString(const char* text) { return Matcher.textContains(text); }

void TaSession::Upgrade(int com) {
    Upgrade([com] { return com; });
}

void TaSession::Upgrade(const PortChoice& com) { UPGRADEClick(com, upgradeScripts_[size_t(scriptOf(RunType))]); }

void TaSession::RunScript(int com, const QStringList& lines) {
    UPGRADEClick([com] { return com; }, lines);
}

void TaSession::runTick(TimerId timer) {
    switch (timer) {
    case TimerId::Timer1: SendCMD(); return;
    case TimerId::Timer3: CheckResponse(); return;
    case TimerId::Timer2: Timer2C(); return;
    }
}

void TaSession::advanceRun(Step next, int waitMs, bool earlyEnd) {
    next_ = next;
    switch (next) {
    case Step::Send:
        // The first step, after the start delay or while late replies may still come.
        Timer1.setInterval(waitMs);
        Timer1.setEnabled(true);
        return;
    case Step::CheckReply:
        // The row just sent: its reply check, and its watchdog behind it.
        Timer3.setInterval(row_.replyCheckMs);
        Timer3.setEnabled(true);
        Timer2.setInterval(row_.watchdogMs);
        Timer2.setEnabled(true);
        return;
    case Step::StepEnd:
        Timer3.setEnabled(false);
        if (earlyEnd) Timer2.setInterval(EarlyEndMs);
        Timer2.setEnabled(true);
        return;
    default:
        // The step has ended: nothing is pending, Timer1 rests at its interval between runs.
        Timer1.setEnabled(false);
        Timer2.setEnabled(false);
        Timer3.setEnabled(false);
        Timer1.setInterval(IdleStepMs);
        return;
    }
}

void TaSession::runLineLost(const JobResult& lost) {
    enter(Step::LineLost, StepIndex);
    stopTimers();
    ShowStatus(StatusMoment::UpgradeError);
    endRun(lost);
}

void TaSession::UPGRADEClick(const PortChoice& choosePort, const QStringList& script) {
    // A click during a run does nothing: starting over in the middle of an upgrade could
    // leave the TA unusable. Nor does it cut a settings write short.
    if (job_ == Job::UpgradeRun || job_ == Job::SettingsWrite) {
        refuse(Job::UpgradeRun, Reason::PortBusy);
        return;
    }

    // A click that starts no run leaves a scan or read-back under way untouched: the
    // read-back's remaining steps would otherwise follow the upgrade mode into the set
    // list and store settings in the TA.
    const bool otherJob = job_ != Job::Idle;
    if (!otherJob) prepareRun();

    // A folder of that name is no upgrade file either.
    const QFileInfo upgradeFile(UpgradeFileName);
    if (!upgradeFile.exists() || upgradeFile.isDir()) {
        ShowStatus(StatusMoment::FileNotFound);
        refuse(Job::UpgradeRun, Reason::FileMissing, UpgradeFileName);
        return;
    }
    // Every file the run will send is read through before the TA is told anything: a file
    // found wanting at its transfer step would leave a TA that has already erased its
    // flash without firmware.
    if (std::optional<JobResult> refusal = CheckRunFiles(script)) {
        observer_.jobEnded(*refusal);
        return;
    }
    // The port only now: a port that cannot be named (the window's box without a number)
    // fails here with its conversion error, and no run begins.
    const int port = choosePort();

    // The run takes over from a scan or read-back: their pending steps end here.
    beginJob(Job::UpgradeRun);
    result_.port = port;
    if (otherJob) prepareRun();
    runScript_ = script;
    advanceRun(Step::Send, StartDelayMs);

    StepIndex = 0;
    GotData = 0;
    StepDone = 1;
    StepTimedOut = 0;
    // A run starts with no previous command: otherwise a run after one that failed at its
    // ATUPG line would stop at its upgrade gate before it sends anything.
    row_ = script::ScriptRow{};

    // A port that cannot be opened is not fatal here: the run's first step then finds no
    // answer and the run ends as failed.
    openPort(port);
}

std::optional<JobResult> TaSession::CheckRunFiles(const QStringList& script) {
    // The files of the transfer rows, each once, in the order the run sends them.
    QStringList names;
    script::ScriptRow row;
    for (const QString& item : script) {
        // A line without a command repeats the one before, as the run takes it.
        row = script::parseRow(item.toLatin1().left(TextCut), row.text);
        if (!row.transfers()) continue;
        const QString& name = row.kind == script::RowKind::SendInit ? InitFileName : UpgradeFileName;
        if (!names.contains(name)) names << name;
    }
    for (const QString& name : names) {
        const QFileInfo info(name);
        if (name.isEmpty() || !info.exists() || info.isDir()) {
            ShowStatus(StatusMoment::FileNotFound);
            return refusal(Job::UpgradeRun, Reason::FileMissing, name);
        }
    }
    for (const QString& name : names) {
        if (const auto problem = firmware::checkFile(name)) {
            const i18n::Message why = firmware::message(name, *problem);
            ProgramBox({why, {&i18n::ProgramTexts::UpgradeNotStarted, {}}}, platform::BoxKind::Error);
            JobResult refused = refusal(Job::UpgradeRun, Reason::FileRefused);
            refused.why = why;
            return refused;
        }
    }
    return std::nullopt;
}

// What a run starts from: the run's upgrade type, no received text, an empty console.
void TaSession::prepareRun() {
    setUpgradeType(RunType);
    clearRxBuf();
    consoleClear();
}

// The run ends and the timers are free for the next job. A run that failed at a step
// keeps its port open, tracked, so that the technician can ask the TA why in the debug
// console (its answers are logged there again, whatever the transfer installed); the next
// job takes the port over and Close lets it go. Every other end closes the port.
void TaSession::endRun(JobResult result, const std::function<void()>& lastBox) {
    Step end = Step::Failed;
    switch (result.reason) {
    case Reason::None: end = Step::Done; break;
    case Reason::NoAnswer:
    case Reason::ErrorAnswer: end = Step::NoAnswer; break;
    case Reason::UpgradeNotAnnounced: end = Step::GateClosed; break;
    case Reason::LineLost: end = Step::LineLost; break;
    default: break;
    }
    if (end == Step::NoAnswer)
        setReceiveHandler(&TaSession::Comm1ReceiveData);
    else
        closePort();
    finish(std::move(result), end, StepIndex, lastBox);
}

void TaSession::SendCMD() {
    if (const int waitMs = settleFirstCommand()) {
        advanceRun(Step::Send, waitMs);
        return;
    }

    // Upgrade gate: after ATUPG the TA must have announced its upgrade procedure.
    if (row_.gatesNext) {
        const int answer = SearchVer(0, "ATUPG");
        if (SearchVer(answer, dialogue::UpgradeBanner) == 0) {
            // The TA is not inside its procedure: nothing of it was touched.
            result_.phase = UpgradePhase::None;
            closePort();
            endRun(resultOf(Outcome::Failed, Reason::UpgradeNotAnnounced),
                   [this] { MessageDlg(BoxMessage::DetectError, platform::BoxKind::Error); });
            return;
        }
    }

    const int lineCount = int(runScript_.size());
    if (StepIndex < 0 || StepIndex >= lineCount)
        throw i18n::TextError({&i18n::ProgramTexts::ListIndexOutOfBounds, {QString::number(StepIndex)}});
    enter(Step::Send, StepIndex);
    view_.scriptLineSelected(scriptOf(RunType), StepIndex);
    row_ = script::parseRow(runScript_.at(StepIndex).toLatin1().left(TextCut), row_.text);
    const script::ScriptRow& row = row_;

    if (row.holdBeforeMs > 0) host_.holdMs(row.holdBeforeMs);
    if (row.clearsConsole) consoleClear();
    if (row.showsErasing) ShowStatus(StatusMoment::Erasing);
    if (row.logsReplies) setReceiveHandler(&TaSession::Comm1ReceiveData);

    if (row.writes()) {
        Comm1.WriteData(row.text.constData(), int(row.text.size()));
        commandSent(row.text);
    } else {
        commandSent(row.text);
        if (row.kind == script::RowKind::SendFirmware) SendFile(UpgradeFileName, TransferKind::Firmware);
        if (row.kind == script::RowKind::SendInit) SendFile(InitFileName, TransferKind::Init);
        if (row.kind == script::RowKind::SendFirmwarePaced) Send2File(UpgradeFileName, TransferKind::Firmware);
    }
    // Where the TA stands once this line has gone out.
    if (row.phaseAfter) result_.phase = *row.phaseAfter;
    // A line lost meanwhile ends the run now, not at the watchdog.
    if (lineLostNow()) return;
    if (row.phaseAfterTransfer) result_.phase = *row.phaseAfterTransfer;

    if (StepIndex == lineCount - 1) {
        StepIndex = -1;
        StepDone = 0;
    }
    if (row.awaited)
        WaitString(row.awaited->constData());
    else
        GotData = 1;
    advanceRun(Step::CheckReply);
    ++StepIndex;
}

void TaSession::CheckResponse() {
    enter(Step::CheckReply, StepIndex);
    const script::EarlyEnd& rule = row_.earlyEnd;

    bool early = false;
    for (const QString& code : design::ResponseListItems()) {
        if (!SearchString(code.toLatin1().constData())) continue;
        // The TA has finished answering (but for the erase line, whatever it says).
        if (rule.onResultCode) early = true;
        break;
    }
    if (rule.onYesNoPrompt && SearchString("Y/N")) early = true;
    if (rule.onDollar && SearchString("$")) {
        // The TA waits for the file (having erased already after ATUPG).
        StepIndex = SkipToTransferLine;
        early = true;
        if (rule.dollarMeansErased) result_.phase = UpgradePhase::Erasing;
    }
    advanceRun(Step::StepEnd, 0, early);
}

void TaSession::Timer2C() {
    enter(Step::StepEnd, StepIndex);
    advanceRun(Step::None);

    if (row_.alwaysAnswered) GotData = 1;
    if (GotData == 0) {
        ShowStatus(StatusMoment::UpgradeError);
        StepTimedOut = 1;
    }
    Comm1.PurgeInput();
    ClearBuffer();

    if (StepTimedOut) {
        StepTimedOut = 0;
        StepIndex = 0;
        endRun(resultOf(Outcome::Failed,
                        dialogue::answerHasLine(result_.answer, "ERROR") ? Reason::ErrorAnswer : Reason::NoAnswer));
        return;
    }
    if (StepDone) {
        SendCMD();
        return;
    }

    SearchVer(0, probeCommandOf(RunType));
    result_.version = QString::fromLatin1(lastLine_);
    view_.versionShown(VersionRow::New, result_.version);
    ShowStatus(StatusMoment::UpgradeDone);
    CancelRequested = 0;
    result_.phase = UpgradePhase::None;
    view_.repaintNow(false);
    endRun(resultOf(Outcome::Succeeded, Reason::None));
}

void TaSession::Cancel() { CancelClick(); }

void TaSession::CancelClick() {
    // A TA found waiting inside its upgrade procedure is told "no" before the program ends.
    if (CancelRequested > 0) TellNo();
    // Whatever job was under way ends with its port closed.
    Close();
}

bool TaSession::TellNo() {
    stopTimers();
    // The port of the job, or the one the TA was last found on, tracked as any other.
    if (!Comm1.IsOpen()) openPort(result_.port != 0 ? result_.port : lastFoundPort_);
    host_.holdMs(CancelWaitMs);
    const bool written = Comm1.WriteData("N\r", 2);
    host_.holdMs(CancelWaitMs);
    // Told only when the system took all of it: a far end that stopped reading leaves it here.
    return written && !Comm1.LineLost() && Comm1.UntakenCount() == 0;
}

void TaSession::Stop() {
    const UpgradePhase phase = upgradePhase();
    JobResult stopped = resultOf(Outcome::Cancelled, Reason::StopRequested);
    stopped.phase = phase;
    // Announced: "N" leaves it with its firmware; transferred: "N" restarts it with the new.
    // An "N" the port did not take leaves the TA where it was.
    if (phase == UpgradePhase::Announced || phase == UpgradePhase::Transferred) {
        stopped.toldNo = TellNo();
        if (stopped.toldNo) {
            CancelRequested = 0;
            result_.phase = UpgradePhase::Restarting;
        }
    }
    endJobNow(stopped, Step::Stopped, StepIndex);
}
