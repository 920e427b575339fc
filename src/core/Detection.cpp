// Detection: the port scan that finds the TA on COM1..COM8, the console search that reads
// its answers, and the port number of the port box.
//
// The scan's machine (advanceScan arms every timer of it):
//   Label1Click  Timer1 100, Timer2 800, Timer3 1000 set; Timer1 on
//   Timer1 (ScanTickMs)  Timer1Timer: Timer1 off, close last port, open next, "ATE1",
//                        probe (ATI0 or ATI3, by the upgrade type) -> Timer3 on
//     (a port that does not open: Timer1 on again, the next tick tries the next port)
//     -> Timer3 (ProbeWaitMs)  Timer3Timer: first wait; Timer3 off, Timer2 on
//       -> Timer2 (EvaluateWaitMs)  Timer2Timer: Timer2 off, the answer read from the
//          console -> Timer1 on: Timer1Timer (next port) | GetSetCMD (TA found: the job
//          becomes the read-back)
//   a line lost: Timer2 and Timer3 off, Timer1 at ScanTickMs on (the next port)
// The scan ends on the tick that raises ScanPort past its last port (COM8, or the one
// port of ProbePort).

#include "core/Convert.h"
#include "core/Dialogue.h"
#include "core/Session.h"

#include <cstring>

namespace {
constexpr int ScanTickMs = 100;      // from one port to the next
constexpr int ProbeWaitMs = 1000;    // first part of the wait for the answer
constexpr int EvaluateWaitMs = 800;  // second part; then the console is read
constexpr int ProbePauseMs = 300;    // before "ATE1" and before the probe
constexpr char UpgradeBanner[] = "ISDN TA upgrade procedure starts:";

QByteArray withCr(const char* command) { return QByteArray(command) + '\r'; }
}  // namespace

void TaSession::advanceScan(ScanMove move) {
    switch (move) {
    case ScanMove::Start:
        Timer1.setInterval(ScanTickMs);
        Timer2.setInterval(EvaluateWaitMs);
        Timer3.setInterval(ProbeWaitMs);
        Timer1.setEnabled(true);
        return;
    case ScanMove::Resume:       // the program's own scan: the timers as they stand
    case ScanMove::PortSkipped:  // the next tick tries the next port
    case ScanMove::NextTick:     // the next port, or the read-back of the TA found
        Timer1.setEnabled(true);
        return;
    case ScanMove::TickTaken: Timer1.setEnabled(false); return;
    case ScanMove::Probed: Timer3.setEnabled(true); return;
    case ScanMove::FirstWaitOver:
        Timer3.setEnabled(false);
        Timer2.setEnabled(true);
        return;
    case ScanMove::Evaluated: Timer2.setEnabled(false); return;
    case ScanMove::LineLost:
        Timer2.setEnabled(false);
        Timer3.setEnabled(false);
        Timer1.setInterval(ScanTickMs);
        Timer1.setEnabled(true);
        return;
    }
}

void TaSession::StartScan() {
    beginJob(Job::Scan);
    lastScanPort_ = LastComPort;
    advanceScan(ScanMove::Resume);
}

void TaSession::Scan() { Label1Click(); }

void TaSession::Label1Click() {
    // A scan takes over from any job: a run, a write or an earlier scan ends here.
    beginJob(Job::Scan);
    setUpgradeType(RunType);
    ClearAllID();
    ShowStatus(StatusMoment::Startup);
    setGaugeMax(LastComPort);
    advanceScan(ScanMove::Start);
    observer_.versionShown(VersionRow::Old, QString());
    Matcher.awaitNothing();
    ScanPort = 0;
    lastScanPort_ = LastComPort;
}

void TaSession::ProbePort(int com, UpgradeType type) {
    Label1Click();
    setUpgradeType(type);
    // The same scan, over one port: it starts just before it and ends just after it.
    ScanPort = com - 1;
    lastScanPort_ = com;
    onePortScan_ = true;
}

void TaSession::Timer1Timer() {
    advanceScan(ScanMove::TickTaken);
    // The read-back has just parsed the console; it stays for the user to read.
    if (settingsJob_ != Job::ReadBack) consoleClear();
    closePort();
    // A settings write has ended: it only needed the port closed.
    if (settingsJob_ == Job::SettingsWrite) return;

    ++ScanPort;
    if (ScanPort > lastScanPort_) {
        setGaugeProgress(0);
        StepIndex = 0;
        ShowStatus(StatusMoment::SelectPortFile);
        std::function<void()> noTaBox;
        if (ModemFound == 0) noTaBox = [this] { MessageDlg(BoxMessage::DetectError, platform::BoxKind::Error); };
        // A TA found (and read, or waiting inside its upgrade procedure) is the scan's
        // success; the flag ModemFound may still hold an earlier scan's find.
        if (job_ != Job::Idle) {
            const bool found = jobPort_ != 0;
            const Reason notFound = !scanOpenFailure_.isEmpty() ? Reason::PortNotOpened
                                    : scanLineLost_             ? Reason::LineLost
                                                                : Reason::NoTaFound;
            JobResult result = resultOf(found ? Outcome::Succeeded : Outcome::Failed, found ? Reason::None : notFound);
            if (result.reason == Reason::PortNotOpened) result.detail = scanOpenFailure_;
            if (result.reason == Reason::PortNotOpened) result.portError = Comm1.OpenFailure();
            finish(std::move(result), Step::ScanOver, ScanPort, noTaBox);
        } else if (noTaBox) {
            noTaBox();
        }
        return;
    }
    enter(Step::Open, ScanPort);
    ShowStatus({StatusMoment::DetectCom, ScanPort});
    setGaugeProgress(ScanPort);

    if (!openPort(ScanPort)) {
        // Skipped silently; the scan of this one port says why it found nothing.
        if (onePortScan_) scanOpenFailure_ = Comm1.OpenError();
        advanceScan(ScanMove::PortSkipped);
        return;
    }
    consoleClear();
    Comm1.PurgeInput();
    Comm1.PurgeOutput();
    observer_.portShown(ScanPort);

    Comm1.WaitMs(ProbePauseMs);
    const QByteArray echoOn = withCr("ATE1");
    Comm1.WriteData(echoOn.constData(), int(echoOn.size()));
    Comm1.WaitMs(ProbePauseMs);
    const QByteArray probe = withCr(probeCommandOf(upgradeType_));
    Comm1.WriteData(probe.constData(), int(probe.size()));
    commandSent(probe);
    if (lineLostNow()) return;
    advanceScan(ScanMove::Probed);
}

void TaSession::Timer3Timer() {
    enter(Step::ProbeWait, ScanPort);
    advanceScan(ScanMove::FirstWaitOver);
}

void TaSession::Timer2Timer() {
    const int probedPort = ScanPort;
    enter(Step::Evaluate, probedPort);
    ModemFound = 0;
    advanceScan(ScanMove::Evaluated);
    const char* probe = probeCommandOf(upgradeType_);

    SearchVer(0, probe);
    observer_.versionShown(VersionRow::Old, QString::fromLatin1(lastLine_));
    if (SearchVer(0, UpgradeBanner) > 0) {
        ModemFound = 1;
        CancelRequested = 1;
        observer_.versionShown(VersionRow::Old, QStringLiteral("UNKNOW"));
        ScanPort = lastScanPort_;
        jobPort_ = probedPort;
        lastFoundPort_ = probedPort;
        insideUpgrade_ = true;
        phase_ = UpgradePhase::Announced;
    } else {
        // The banner search has replaced the answer line.
        SearchVer(0, probe);
        if (lastLine_.isEmpty())
            observer_.versionShown(VersionRow::Old, QStringLiteral("ERROR"));
        else if (lastLine_.contains("ISDN"))
            ModemFound = 1;
        if (ModemFound == 1) {
            jobPort_ = probedPort;
            lastFoundPort_ = probedPort;
            foundVersion_ = QString::fromLatin1(lastLine_);
        }
    }
    observer_.repaintNow(false);
    consoleClear();
    StepIndex = 0;

    if (CancelRequested == 0 && ModemFound == 1) {
        // The job becomes the read-back: Timer1's next tick is its first query.
        settingsJob_ = Job::ReadBack;
        ScanPort = lastScanPort_;
        job_ = Job::ReadBack;
        enter(Step::Found, probedPort);
    }
    advanceScan(ScanMove::NextTick);
}

// The first console line from StartLine on that qualifies: once a line beginning with
// Name has been seen, the first non-empty line that does not begin with "AT" or is longer
// than Name (so the echo itself is passed over). Leaves the line, cut to TextCut, in
// lastLine_, and over the front of the receive block: the reply check of the step after
// the upgrade gate reads what the TA then says over the rest of the banner line.
// 0 also stands for "no match".
int TaSession::SearchVer(int StartLine, const char* Name) {
    const dialogue::ConsoleMatch match = dialogue::searchConsole(Memo1.Lines(), StartLine, Name);
    if (match.lastLine) {
        lastLine_ = *match.lastLine;
        Matcher.overlayFront(lastLine_);
    }
    return match.line;
}

int TaSession::GetPort(const QString& comPortText) {
    // Only the digit after "COM" counts; anything else fails the conversion.
    return StrToInt(comPortText.mid(3, 1));
}

void TaSession::ClearID() {
    // Odd ports name the OLD row, even ports the NEW row.
    observer_.versionShown(ScanPort % 2 == 1 ? VersionRow::Old : VersionRow::New, QString());
    observer_.repaintNow(false);
}

void TaSession::ClearAllID() {
    for (ScanPort = 1; ScanPort <= LastComPort; ++ScanPort) ClearID();
    ScanPort = LastComPort;
}
