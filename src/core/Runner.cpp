// The script runner: executes the script that WorkMode selects against the TA, one line
// per step, and ends with a status text that says whether the upgrade succeeded.
//
//   UPGRADEClick --Timer1 500 ms--> SendCMD: write the command (or transfer a file),
//                                   arm the matcher, start Timer3 and Timer2
//   Timer3 600 ms (6000 ms for Y/N) --> CheckResponse: a final result code, "Y/N" or "$"
//                                   cuts Timer2 to 300 ms
//   Timer2 12000 ms (60000 ms for SEND1, or 300 ms) --> Timer2C: step end
//       answered, lines left  --> SendCMD at once
//       answered, last line   --> new version in the NEW row, MsgUpgradeDone, port closed
//       unanswered            --> MsgUpgradeError, StepIndex 0, port kept for the console
// Every end is a JobResult: Done only when the last line was answered and the version read.
//
// Timer1 is left disabled at 6000 ms after every step end; only the click starts it.

#include "core/Dialogue.h"
#include "core/FirmwareFile.h"
#include "core/Session.h"
#include "core/Lists.h"

#include <QFileInfo>

#include <optional>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

constexpr int StartDelayMs = 500;        // from the Upgrade click to the first step
constexpr int StepWatchdogMs = 12000;    // a step's time for its reply
constexpr int Send1WatchdogMs = 60000;   // the same after a SEND1 transfer
constexpr int DelayWatchdogMs = 1000;    // DELAY's own interval, overruled by the common one
constexpr int ReplyCheckMs = 600;        // the one reply check of a step
constexpr int ReplyCheckYesNoMs = 6000;  // the same for "Y" and "N", which the TA answers slowly
constexpr int EarlyEndMs = 300;          // step end after a reply check that saw the TA finish
constexpr int IdleStepMs = 6000;         // Timer1's interval while it waits, disabled, between runs
constexpr int BareAtPauseMs = 5000;      // the TA restarts after its upgrade before it takes "AT"
constexpr int CancelWaitMs = 1000;       // each of Cancel's two waits around its "N"

constexpr int SkipToTransferLine = 2;  // "$": the TA needs no erase confirmation

constexpr const char* UpgradeStarts = "ISDN TA upgrade procedure starts:";

bool startsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

bool equals(const char* text, const char* other) { return std::strcmp(text, other) == 0; }

// Length of the NUL-terminated text in a block, never reading past its end.
size_t textLength(const std::vector<char>& buf) {
    const void* nul = std::memchr(buf.data(), 0, buf.size());
    return nul ? size_t(static_cast<const char*>(nul) - buf.data()) : buf.size();
}

// Appends the CR that ends a command to the TA.
void appendCr(std::vector<char>& buf) {
    const size_t length = textLength(buf);
    if (length + 1 < buf.size()) {
        buf[length] = '\r';
        buf[length + 1] = '\0';
    }
}

}  // namespace

bool TaSession::SearchString(const char* text) { return Matcher.textContains(text); }

void TaSession::Upgrade(int com) { UPGRADEClick(com); }

void TaSession::UPGRADEClick(int port) {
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
    if (std::optional<JobResult> refusal = CheckRunFiles()) {
        observer_.jobEnded(*refusal);
        return;
    }

    // The run takes over from a scan or read-back: their pending steps end here.
    beginJob(Job::UpgradeRun);
    jobPort_ = port;
    if (otherJob) prepareRun();
    Timer1.setOnTimer(&TaSession::SendCMD);
    Timer2.setOnTimer(&TaSession::Timer2C);
    Timer3.setOnTimer(&TaSession::CheckResponse);
    Timer1.setEnabled(true);
    Timer1.setInterval(StartDelayMs);

    StepIndex = 0;
    GotData = 0;
    StepDone = 1;
    StepTimedOut = 0;
    // A run starts with no previous command: otherwise a run after one that failed at its
    // ATUPG line would stop at its upgrade gate before it sends anything.
    std::fill(CmdBuf.begin(), CmdBuf.end(), 0);

    // A port that cannot be opened is not fatal here: the run's first step then finds no
    // answer and the run ends as failed.
    openPort(port);
}

std::optional<JobResult> TaSession::CheckRunFiles() {
    const QStringList& script = scripts_[RunMode];
    QStringList names;
    for (const QString& item : script) {
        const QString command = item.section(QLatin1Char(';'), 0, 0);
        const QString& name = command.startsWith(QLatin1String("SEND2")) ? InitFileName : UpgradeFileName;
        if (command.startsWith(QLatin1String("SEND")) && !names.contains(name)) names << name;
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
            return refusal(Job::UpgradeRun, Reason::FileRefused, i18n::english(why));
        }
    }
    return std::nullopt;
}

// What a run starts from: the upgrade mode, no received text, an empty console.
void TaSession::prepareRun() {
    WorkMode = RunMode;
    clearRxBuf();
    consoleClear();
}

// The run ends and the timers are free for the next job. A run that failed at a step
// keeps its port open, tracked, so that the technician can ask the TA why in the debug
// console (its answers are logged there again, whatever the transfer installed); the next
// job takes the port over and Close lets it go. Every other end closes the port.
void TaSession::endRun(JobResult result) {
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
    finish(std::move(result), end, StepIndex);
}

void TaSession::SendCMD() {
    Timer1.setEnabled(false);
    Timer2.setEnabled(false);
    if (!settleFirstCommand()) return;

    // Upgrade gate: after ATUPG the TA must have announced its upgrade procedure.
    if (std::strstr(CmdBuf.data(), "ATUPG") != nullptr) {
        const int answer = SearchVer(0, "ATUPG");
        if (SearchVer(answer, UpgradeStarts) == 0) {
            // The TA is not inside its procedure: nothing of it was touched.
            phase_ = UpgradePhase::None;
            closePort();
            MessageDlg(BoxMessage::DetectError, platform::BoxKind::Error);
            endRun(resultOf(Outcome::Failed, Reason::UpgradeNotAnnounced));
            return;
        }
    }

    const QStringList* script = ScriptList();
    if (script == nullptr) {
        // A mode without a script: there is nothing to go on with, so the run ends as
        // failed.
        closePort();
        ShowStatus(StatusMoment::UpgradeError);
        JobResult failed = resultOf(Outcome::Failed, Reason::StepError);
        failed.detail = i18n::english(&i18n::ProgramTexts::NoScript, {QString::number(WorkMode)});
        finish(failed, Step::NoScript, StepIndex);
        return;
    }
    const int lineCount = int(script->size());
    if (StepIndex < 0 || StepIndex >= lineCount)
        throw i18n::TextError({&i18n::ProgramTexts::ListIndexOutOfBounds, {QString::number(StepIndex)}});
    enter(Step::Send, StepIndex);
    observer_.scriptLineSelected(ScriptId(WorkMode), StepIndex);
    const QByteArray item = script->at(StepIndex).toLatin1().left(TextCut);

    char line[TextCut + 1] = {};
    std::memcpy(line, item.constData(), size_t(item.size()));
    char reply[ReplyBufSize] = {};
    dialogue::GetCommand(line, CmdBuf.data(), CmdBufSize, reply, ReplyBufSize);

    const char* cmd = CmdBuf.data();
    if (equals(cmd, "AT")) platform_.holdMs(BareAtPauseMs);
    if (startsWith(cmd, "ATI3") || startsWith(cmd, "ATI0")) consoleClear();
    if (startsWith(cmd, "AT")) appendCr(CmdBuf);
    if (equals(cmd, "Y")) {
        ShowStatus(StatusMoment::Erasing);
        appendCr(CmdBuf);
    }
    if (equals(cmd, "N")) appendCr(CmdBuf);
    if (startsWith(cmd, "ATI0")) setReceiveHandler(&TaSession::Comm1ReceiveData);

    if (startsWith(cmd, "SEND1")) {
        commandSent(cmd);
        SendFile(UpgradeFileName, TransferKind::Firmware);
    } else if (startsWith(cmd, "SEND2")) {
        commandSent(cmd);
        SendFile(InitFileName, TransferKind::Init);
    } else if (startsWith(cmd, "SEND3")) {
        commandSent(cmd);
        Send2File(UpgradeFileName, TransferKind::Firmware);
    } else if (startsWith(cmd, "DELAY")) {
        commandSent(cmd);
        Timer2.setInterval(DelayWatchdogMs);
    } else {
        Comm1.WriteData(cmd, int(textLength(CmdBuf)));
        commandSent(QByteArray(cmd, qsizetype(textLength(CmdBuf))));
    }
    // Where the TA stands once this line has gone out.
    if (startsWith(cmd, "ATUPG")) phase_ = UpgradePhase::Announced;
    if (equals(cmd, "Y\r")) phase_ = UpgradePhase::Erasing;
    if (equals(cmd, "N\r")) phase_ = UpgradePhase::Restarting;
    // A line lost meanwhile ends the run now, not at the watchdog.
    if (lineLostNow()) return;
    if (startsWith(cmd, "SEND1") || startsWith(cmd, "SEND3")) phase_ = UpgradePhase::Transferred;

    if (StepIndex == lineCount - 1) {
        StepIndex = -1;
        StepDone = 0;
    }
    Timer2.setInterval(StepWatchdogMs);
    Timer3.setInterval(cmd[0] == 'Y' || cmd[0] == 'N' ? ReplyCheckYesNoMs : ReplyCheckMs);
    if (equals(reply, "NO"))
        GotData = 1;
    else
        WaitString(reply);
    Timer3.setEnabled(true);
    if (startsWith(cmd, "SEND1")) Timer2.setInterval(Send1WatchdogMs);
    Timer2.setEnabled(true);
    ++StepIndex;
}

void TaSession::CheckResponse() {
    enter(Step::CheckReply, StepIndex);
    Timer3.setEnabled(false);
    const char* cmd = CmdBuf.data();

    for (const QString& code : design::ResponseListItems()) {
        if (!SearchString(code.toLatin1().constData())) continue;
        // The TA has finished answering; on the erase line it has not, whatever it says.
        if (cmd[0] != 'Y') Timer2.setInterval(EarlyEndMs);
        break;
    }
    if (startsWith(cmd, "ATUPG")) {
        if (SearchString("Y/N")) Timer2.setInterval(EarlyEndMs);
        if (SearchString("$")) {
            // The TA has erased already and waits for the file.
            StepIndex = SkipToTransferLine;
            Timer2.setInterval(EarlyEndMs);
            phase_ = UpgradePhase::Erasing;
        }
    }
    if (cmd[0] == 'Y' && SearchString("$")) {
        StepIndex = SkipToTransferLine;
        Timer2.setInterval(EarlyEndMs);
    }
    Timer2.setEnabled(true);
}

void TaSession::Timer2C() {
    enter(Step::StepEnd, StepIndex);
    Timer1.setEnabled(false);
    Timer2.setEnabled(false);
    Timer3.setEnabled(false);
    Timer1.setInterval(IdleStepMs);

    const char* cmd = CmdBuf.data();
    if (startsWith(cmd, "SEND1")) GotData = 1;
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
                        dialogue::answerHasLine(answer_, "ERROR") ? Reason::ErrorAnswer : Reason::NoAnswer));
        return;
    }
    if (StepDone) {
        SendCMD();
        return;
    }

    SearchVer(0, WorkMode == 2 || WorkMode == 3 ? "ATI0" : "ATI3");
    foundVersion_ = QString::fromLatin1(lastLine_);
    observer_.versionShown(VersionRow::New, foundVersion_);
    ShowStatus(StatusMoment::UpgradeDone);
    CancelRequested = 0;
    phase_ = UpgradePhase::None;
    observer_.repaintNow(false);
    endRun(resultOf(Outcome::Succeeded, Reason::None));
}

void TaSession::Cancel() { CancelClick(); }

void TaSession::CancelClick() {
    // A TA found waiting inside its upgrade procedure is told "no" before the program ends.
    if (CancelRequested > 0) TellNo();
    // Whatever job was under way ends with its port closed.
    Close();
}

void TaSession::TellNo() {
    stopTimers();
    // The port of the job, or the one the TA was last found on, tracked as any other.
    if (!Comm1.IsOpen()) openPort(jobPort_ != 0 ? jobPort_ : lastFoundPort_);
    platform_.holdMs(CancelWaitMs);
    Comm1.WriteData("N\r", 2);
    platform_.holdMs(CancelWaitMs);
}

void TaSession::Stop() {
    const UpgradePhase phase = upgradePhase();
    JobResult stopped = resultOf(Outcome::Cancelled, Reason::StopRequested);
    stopped.phase = phase;
    // Announced: "N" leaves it with its firmware; transferred: "N" restarts it with the new.
    if (phase == UpgradePhase::Announced || phase == UpgradePhase::Transferred) {
        TellNo();
        CancelRequested = 0;
        phase_ = UpgradePhase::Restarting;
    }
    endJobNow(stopped, Step::Stopped, StepIndex);
}
