// Detection: the port scan that finds the TA on COM1..COM8, the console search that reads
// its answers, and the port number of the port box.
//
// The scan's machine (advanceScan arms every timer of it):
//   Label1Click  Timer1 100, Timer2 800, Timer3 1000 set; Timer1 on: Open pending
//   Timer1 (ScanTickMs)  Timer1Timer: close last port, open next, "ATE1", probe (ATI0 or
//                        ATI3, by the upgrade type) -> Timer3 on: ProbeWait
//     (a port that does not open: Timer1 on again, the next tick tries the next port)
//     -> Timer3 (ProbeWaitMs)  Timer3Timer: first wait over; Timer2 on: Evaluate
//       -> Timer2 (EvaluateWaitMs)  Timer2Timer: the answer read from the console ->
//          Timer1 on: Timer1Timer (next port) | the read-back of the TA found
//          (ReadBack.cpp: its first query on the same tick)
//   a line lost: the probe's waits off, Timer1 on (the next port)
// The scan ends on the tick that raises ScanPort past its last port (COM8, or the one
// port of ProbePort).

#include "core/Convert.h"
#include "core/Dialogue.h"
#include "core/Session.h"

#include <cstring>

namespace {
constexpr int ProbePauseMs = 300;  // before "ATE1" and before the probe

QByteArray withCr(const char* command) { return QByteArray(command) + '\r'; }
}  // namespace

void TaSession::scanTick(TimerId timer) {
    switch (timer) {
    case TimerId::Timer1: Timer1Timer(); return;
    case TimerId::Timer3: Timer3Timer(); return;
    case TimerId::Timer2: Timer2Timer(); return;
    }
}

void TaSession::advanceScan(Step next) {
    next_ = next;
    switch (next) {
    case Step::Open:
        // The next port (or the scan's end) on Timer1's tick; a probe's waits that a lost
        // line cut short are over.
        Timer1.setInterval(ScanTickMs);
        Timer2.setInterval(EvaluateWaitMs);
        Timer3.setInterval(ProbeWaitMs);
        Timer2.setEnabled(false);
        Timer3.setEnabled(false);
        Timer1.setEnabled(true);
        return;
    case Step::ProbeWait: Timer3.setEnabled(true); return;
    case Step::Evaluate: Timer2.setEnabled(true); return;
    default: return;
    }
}

// No TA answers on this port: the scan goes on with the next one (the scan of one port
// ends, and says why).
void TaSession::scanLineLost() {
    enter(Step::LineLost, ScanPort);
    advanceScan(Step::Open);
    closePort();
    ModemFound = 0;
    if (onePortScan_) scanLineLost_ = true;
}

void TaSession::StartScan() {
    beginJob(Job::Scan);
    lastScanPort_ = LastComPort;
    advanceScan(Step::Open);
}

void TaSession::Scan() { Label1Click(); }

void TaSession::Label1Click() {
    // A scan takes over from any job: a run, a write or an earlier scan ends here.
    beginJob(Job::Scan);
    setUpgradeType(RunType);
    ClearAllID();
    ShowStatus(StatusMoment::Startup);
    setGaugeMax(LastComPort);
    advanceScan(Step::Open);
    view_.versionShown(VersionRow::Old, QString());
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
    consoleClear();
    closePort();

    ++ScanPort;
    if (ScanPort > lastScanPort_) {
        endScan();
        return;
    }
    enter(Step::Open, ScanPort);
    ShowStatus({StatusMoment::DetectCom, ScanPort});
    setGaugeProgress(ScanPort);

    if (!openPort(ScanPort)) {
        // Skipped silently; the scan of this one port says why it found nothing.
        if (onePortScan_) scanOpenFailure_ = Comm1.OpenError();
        advanceScan(Step::Open);
        return;
    }
    consoleClear();
    Comm1.PurgeInput();
    Comm1.PurgeOutput();
    view_.portShown(ScanPort);

    Comm1.WaitMs(ProbePauseMs);
    const QByteArray echoOn = withCr("ATE1");
    Comm1.WriteData(echoOn.constData(), int(echoOn.size()));
    Comm1.WaitMs(ProbePauseMs);
    const QByteArray probe = withCr(probeCommandOf(upgradeType_));
    Comm1.WriteData(probe.constData(), int(probe.size()));
    commandSent(probe);
    if (lineLostNow()) return;
    advanceScan(Step::ProbeWait);
}

void TaSession::Timer3Timer() {
    enter(Step::ProbeWait, ScanPort);
    advanceScan(Step::Evaluate);
}

void TaSession::endScan() {
    setGaugeProgress(0);
    StepIndex = 0;
    ShowStatus(StatusMoment::SelectPortFile);
    std::function<void()> noTaBox;
    if (ModemFound == 0) noTaBox = [this] { MessageDlg(BoxMessage::DetectError, platform::BoxKind::Error); };
    // A TA found (and read, or waiting inside its upgrade procedure) is the scan's
    // success; the flag ModemFound may still hold an earlier scan's find.
    const bool found = result_.port != 0;
    const Reason notFound = !scanOpenFailure_.isEmpty() ? Reason::PortNotOpened
                            : scanLineLost_             ? Reason::LineLost
                                                        : Reason::NoTaFound;
    JobResult result = resultOf(found ? Outcome::Succeeded : Outcome::Failed, found ? Reason::None : notFound);
    if (result.reason == Reason::PortNotOpened) {
        result.detail = scanOpenFailure_;
        result.portError = Comm1.OpenFailure();
    }
    finish(std::move(result), Step::ScanOver, ScanPort, noTaBox);
}

void TaSession::Timer2Timer() {
    const int probedPort = ScanPort;
    enter(Step::Evaluate, probedPort);
    ModemFound = 0;
    const char* probe = probeCommandOf(upgradeType_);

    SearchVer(0, probe);
    view_.versionShown(VersionRow::Old, QString::fromLatin1(lastLine_));
    if (SearchVer(0, dialogue::UpgradeBanner) > 0) {
        ModemFound = 1;
        CancelRequested = 1;
        view_.versionShown(VersionRow::Old, QStringLiteral("UNKNOW"));
        ScanPort = lastScanPort_;
        result_.port = probedPort;
        lastFoundPort_ = probedPort;
        result_.insideUpgrade = true;
        result_.phase = UpgradePhase::Announced;
    } else {
        // The banner search has replaced the answer line.
        SearchVer(0, probe);
        if (lastLine_.isEmpty())
            view_.versionShown(VersionRow::Old, QStringLiteral("ERROR"));
        else if (lastLine_.contains("ISDN"))
            ModemFound = 1;
        if (ModemFound == 1) {
            result_.port = probedPort;
            lastFoundPort_ = probedPort;
            result_.version = QString::fromLatin1(lastLine_);
        }
    }
    view_.repaintNow(false);
    consoleClear();
    StepIndex = 0;

    if (CancelRequested == 0 && ModemFound == 1) {
        beginReadBack(probedPort);
        return;
    }
    advanceScan(Step::Open);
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
    view_.versionShown(ScanPort % 2 == 1 ? VersionRow::Old : VersionRow::New, QString());
    view_.repaintNow(false);
}

void TaSession::ClearAllID() {
    for (ScanPort = 1; ScanPort <= LastComPort; ++ScanPort) ClearID();
    ScanPort = LastComPort;
}
