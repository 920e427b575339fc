// Detection: the port scan that finds the TA on COM1..COM8, the console search that reads
// its answers, and the port number of the port box.
//
// Timer chain of one probe:
//   Timer1 (ScanTickMs)  Timer1Timer: close last port, open next, "ATE1", probe
//     -> Timer3 (ProbeWaitMs)  Timer3Timer: first wait
//       -> Timer2 (EvaluateWaitMs)  Timer2Timer: read the answer from the console
//         -> Timer1  Timer1Timer (next port) | GetSetCMD (TA found: settings read-back)
// The scan ends on the tick that raises ScanPort past LastComPort.

#include "app/Convert.h"
#include "ui/TForm1.h"

#include <cstring>

namespace {
constexpr int ScanTickMs = 100;      // from one port to the next
constexpr int ProbeWaitMs = 1000;    // first part of the wait for the answer
constexpr int EvaluateWaitMs = 800;  // second part; then the console is read
constexpr int ProbePauseMs = 300;    // before "ATE1" and before the probe
constexpr int LastComPort = 8;
constexpr char UpgradeBanner[] = "ISDN TA upgrade procedure starts:";

// The identification query: "ATI0" for the upgrade modes 2 and 3, "ATI3" otherwise.
const char* probeCommand(int workMode) { return workMode == 2 || workMode == 3 ? "ATI0" : "ATI3"; }

void writeCommand(platform::CommPort& comm, const char* command) {
    QByteArray bytes(command);
    bytes.append('\r');
    comm.WriteData(bytes.constData(), int(bytes.size()));
}
}  // namespace

void TForm1::Label1Click() {
    WorkMode = 2;
    ClearAllID();
    ShowStatus(StatusText.MsgStartup);
    Progress->setMaxValue(LastComPort);
    Timer1.setInterval(ScanTickMs);
    Timer2.setInterval(EvaluateWaitMs);
    Timer3.setInterval(ProbeWaitMs);
    Timer1.setOnTimer(&TForm1::Timer1Timer);
    Timer2.setOnTimer(&TForm1::Timer2Timer);
    Timer3.setOnTimer(&TForm1::Timer3Timer);
    Timer1.setEnabled(true);
    Panel7->setText(QString());
    LineBuf[0] = '\0';
    ScanPort = 0;
    // A run that stopped after its file transfer leaves the quiet handler installed, and
    // then the console would stay empty and every port would read "ERROR".
    setReceiveHandler(&TForm1::Comm1ReceiveData);
}

void TForm1::Timer1Timer() {
    Timer1.setEnabled(false);
    // The read-back has just parsed the console; it stays for the user to read.
    if (WorkMode != 4) Memo1->Clear();
    if (PortOpened == 1) Comm1.ClosePort();
    // A settings write has ended: it only needed the port closed.
    if (WorkMode == 5) return;

    ++ScanPort;
    if (ScanPort > LastComPort) {
        Progress->setProgress(0);
        StepIndex = 0;
        ShowStatus(StatusText.MsgSelectPortFile);
        if (ModemFound == 0) MessageDlg(StatusText.MsgDetectError, platform::BoxKind::Error);
        return;
    }
    ShowStatus(StatusText.MsgDetectCom + QString::number(ScanPort) + QStringLiteral("..."));
    Progress->setProgress(ScanPort);

    Comm1.Port = ScanPort;
    if (!Comm1.OpenPort()) {
        Timer1.setEnabled(true);  // skipped silently; the next tick tries the next port
        return;
    }
    Memo1->Clear();
    Comm1.PurgeInput();
    Comm1.PurgeOutput();
    ComPort->setText(QStringLiteral("COM") + QString::number(ScanPort));
    PortOpened = 1;

    Comm1.WaitMs(ProbePauseMs);
    writeCommand(Comm1, "ATE1");
    Comm1.WaitMs(ProbePauseMs);
    writeCommand(Comm1, probeCommand(WorkMode));
    Timer3.setEnabled(true);
}

void TForm1::Timer3Timer() {
    Timer3.setEnabled(false);
    Timer2.setEnabled(true);
}

void TForm1::Timer2Timer() {
    ModemFound = 0;
    Timer2.setEnabled(false);
    const char* probe = probeCommand(WorkMode);

    SearchVer(0, probe);
    Panel7->setText(QString::fromLatin1(RxBuf.data()));
    if (SearchVer(0, UpgradeBanner) > 0) {
        ModemFound = 1;
        CancelRequested = 1;
        Panel7->setText(QStringLiteral("UNKNOW"));
        ScanPort = LastComPort;
    } else {
        // The banner search has replaced the answer line in RxBuf.
        SearchVer(0, probe);
        if (RxBuf[0] == '\0')
            Panel7->setText(QStringLiteral("ERROR"));
        else if (std::strstr(RxBuf.data(), "ISDN"))
            ModemFound = 1;
    }
    RepaintNow();
    Memo1->Clear();
    StepIndex = 0;

    if (CancelRequested == 0 && ModemFound == 1) {
        WorkMode = 4;
        Timer1.setOnTimer(&TForm1::GetSetCMD);
        ScanPort = LastComPort;
    }
    Timer1.setEnabled(true);
}

// The first console line from StartLine on that qualifies: once a line beginning with
// Name has been seen, the first non-empty line that does not begin with "AT" or is longer
// than Name (so the echo itself is passed over). Leaves the line, cut to TextCut, in
// RxBuf. 0 also stands for "no match".
int TForm1::SearchVer(int StartLine, const char* Name) {
    const QStringList lines = Memo1->Lines();
    const int Count = int(lines.size());
    const size_t nameLength = std::strlen(Name);
    bool found = false;
    if (Count < StartLine) return 0;

    for (int i = StartLine; i <= Count; ++i) {
        // Index Count, one past the last line, reads as an empty line.
        const QByteArray text = i < Count ? lines[i].left(TextCut).toLatin1() : QByteArray();
        std::memcpy(RxBuf.data(), text.constData(), size_t(text.size()));
        RxBuf[size_t(text.size())] = '\0';

        const size_t length = std::strlen(RxBuf.data());
        if (std::strncmp(RxBuf.data(), Name, nameLength) == 0) found = true;
        if (found && length > 0 && (std::strncmp(RxBuf.data(), "AT", 2) != 0 || length > nameLength)) return i;
    }
    return found ? Count + 1 : 0;
}

int TForm1::GetPort() {
    // Only the digit after "COM" counts; anything else fails the conversion.
    const int port = StrToInt(ComPort->Text().mid(3, 1));
    Timer3.setOnTimer(&TForm1::CheckResponse);
    Timer2.setOnTimer(&TForm1::Timer2C);
    return port;
}

void TForm1::ClearID() {
    // Odd ports name the OLD row, even ports the NEW row.
    (ScanPort % 2 == 1 ? Panel7 : Panel9)->setText(QString());
    RepaintNow();
}

void TForm1::ClearAllID() {
    for (ScanPort = 1; ScanPort <= LastComPort; ++ScanPort) ClearID();
    ScanPort = LastComPort;
}
