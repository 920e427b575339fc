// Detection: the port scan that finds the TA on COM1..COM8, the console search that reads
// its answers, and the port number of the port box.
//
// Timer chain of one probe:
//   Timer1 (ScanTickMs)  Timer1Timer: close last port, open next, "ATE1", probe
//     -> Timer3 (ProbeWaitMs)  Timer3Timer: first wait
//       -> Timer2 (EvaluateWaitMs)  Timer2Timer: read the answer from the console
//         -> Timer1  Timer1Timer (next port) | GetSetCMD (TA found: settings read-back)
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

// The identification query: "ATI0" for the upgrade modes 2 and 3, "ATI3" otherwise.
const char* probeCommand(int workMode) { return workMode == 2 || workMode == 3 ? "ATI0" : "ATI3"; }

QByteArray withCr(const char* command) { return QByteArray(command) + '\r'; }
}  // namespace

void TaSession::StartScan() {
    beginJob(Job::Scan);
    lastScanPort_ = LastComPort;
    Timer1.setOnTimer(&TaSession::Timer1Timer);
    Timer1.setEnabled(true);
}

void TaSession::Scan() { Label1Click(); }

void TaSession::Label1Click() {
    // A scan takes over from any job: a run, a write or an earlier scan ends here.
    beginJob(Job::Scan);
    WorkMode = RunMode;
    ClearAllID();
    ShowStatus(StatusMoment::Startup);
    setGaugeMax(LastComPort);
    Timer1.setInterval(ScanTickMs);
    Timer2.setInterval(EvaluateWaitMs);
    Timer3.setInterval(ProbeWaitMs);
    Timer1.setOnTimer(&TaSession::Timer1Timer);
    Timer2.setOnTimer(&TaSession::Timer2Timer);
    Timer3.setOnTimer(&TaSession::Timer3Timer);
    Timer1.setEnabled(true);
    observer_.versionShown(VersionRow::Old, QString());
    Matcher.awaitNothing();
    ScanPort = 0;
    lastScanPort_ = LastComPort;
}

void TaSession::ProbePort(int com, int upgradeMode) {
    Label1Click();
    setUpgradeMode(upgradeMode);
    // The same scan, over one port: it starts just before it and ends just after it.
    ScanPort = com - 1;
    lastScanPort_ = com;
}

void TaSession::Timer1Timer() {
    Timer1.setEnabled(false);
    // The read-back has just parsed the console; it stays for the user to read.
    if (WorkMode != ReadBackMode) consoleClear();
    closePort();
    // A settings write has ended: it only needed the port closed.
    if (WorkMode == WriteMode) return;

    ++ScanPort;
    if (ScanPort > lastScanPort_) {
        setGaugeProgress(0);
        StepIndex = 0;
        ShowStatus(StatusMoment::SelectPortFile);
        if (ModemFound == 0) MessageDlg(BoxMessage::DetectError, platform::BoxKind::Error);
        // A TA found (and read, or waiting inside its upgrade procedure) is the scan's
        // success; the flag ModemFound may still hold an earlier scan's find.
        if (job_ != Job::Idle) {
            const bool found = jobPort_ != 0;
            finish(resultOf(found ? Outcome::Succeeded : Outcome::Failed, found ? Reason::None : Reason::NoTaFound),
                   Step::ScanOver, ScanPort);
        }
        return;
    }
    enter(Step::Open, ScanPort);
    ShowStatus({StatusMoment::DetectCom, ScanPort});
    setGaugeProgress(ScanPort);

    if (!openPort(ScanPort)) {
        Timer1.setEnabled(true);  // skipped silently; the next tick tries the next port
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
    const QByteArray probe = withCr(probeCommand(WorkMode));
    Comm1.WriteData(probe.constData(), int(probe.size()));
    commandSent(probe);
    if (lineLostNow()) return;
    Timer3.setEnabled(true);
}

void TaSession::Timer3Timer() {
    enter(Step::ProbeWait, ScanPort);
    Timer3.setEnabled(false);
    Timer2.setEnabled(true);
}

void TaSession::Timer2Timer() {
    const int probedPort = ScanPort;
    enter(Step::Evaluate, probedPort);
    ModemFound = 0;
    Timer2.setEnabled(false);
    const char* probe = probeCommand(WorkMode);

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
        WorkMode = ReadBackMode;
        Timer1.setOnTimer(&TaSession::GetSetCMD);
        ScanPort = lastScanPort_;
        job_ = Job::ReadBack;
        enter(Step::Found, probedPort);
    }
    Timer1.setEnabled(true);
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
