// File transfers of the SEND steps: the upgrade or INIT file down the serial line, line
// by line, with progress. Both hold the window's thread until the whole file is written;
// the runner arms the step's reply check and watchdog only afterwards.
//
//   SendFile  (SEND1, SEND2): count the lines -> per line: wait until the transmit
//             queue is empty (1 ms polls, at most 10 s without progress), write the line
//   Send2File (SEND3): Timer2 stopped, quiet receive handler -> count the lines ->
//             per line: 4 ms pause, write the line and a CR, drop the input
//             -> 3000 ms pause, drop the input
//
// A file is read as bytes: a CR ends a line, an LF right after that CR belongs to it, a
// lone LF is an ordinary character, Ctrl-Z ends the file and the last line needs no end.

#include "core/Session.h"

#include <QFile>

namespace {

constexpr int LineBufferSize = 200;    // a line and its NUL: at most 199 characters go out
constexpr int LinePauseMs = 4;         // Send2File's pace between lines
constexpr int AfterTransferMs = 3000;  // Send2File: the TA's last answers to the lines come in
constexpr int DrainPollMs = 1;         // SendFile: between two looks at the transmit queue
constexpr int DrainStallMs = 10000;    // SendFile: no byte left the queue for this long

constexpr char Cr = 13;
constexpr char Lf = 10;
constexpr char CtrlZ = 26;

// The lines of a firmware file, read in one pass from its start.
class FirmwareLines {
public:
    explicit FirmwareLines(const QString& name) : file_(name), name_(name) {
        if (!file_.open(QIODevice::ReadOnly))
            throw platform::Error(QStringLiteral("Cannot open file \"%1\": %2").arg(name_, file_.errorString()));
    }

    // The next line without its end; false when the file has no more lines.
    bool next(QByteArray& line) {
        line.clear();
        int c = get();
        if (c < 0) return false;
        while (c >= 0 && c != Cr) {
            line.append(char(c));
            c = get();
        }
        if (c == Cr) {
            const int after = get();
            if (after >= 0 && after != Lf) file_.ungetChar(char(after));
        }
        return true;
    }

private:
    // The next byte, or -1 at the end of the file or at a Ctrl-Z.
    int get() {
        if (ended_) return -1;
        char c = 0;
        if (!file_.getChar(&c)) {
            if (file_.error() != QFileDevice::NoError)
                throw platform::Error(QStringLiteral("Cannot read file \"%1\": %2").arg(name_, file_.errorString()));
            ended_ = true;
            return -1;
        }
        if (c == CtrlZ) {
            ended_ = true;
            return -1;
        }
        return static_cast<unsigned char>(c);
    }

    QFile file_;
    QString name_;
    bool ended_ = false;
};

// The first pass: the number of lines. A line that does not fit the line buffer refuses
// the whole file before anything is sent, since a cut line would corrupt the firmware.
int countLines(const QString& name) {
    FirmwareLines lines(name);
    QByteArray line;
    int count = 0;
    while (lines.next(line)) {
        ++count;
        if (line.size() >= LineBufferSize)
            throw platform::Error(QStringLiteral("File \"%1\": line %2 has %3 characters; at most %4 can be sent.")
                                      .arg(name)
                                      .arg(count)
                                      .arg(line.size())
                                      .arg(LineBufferSize - 1));
    }
    return count;
}

// A line goes out up to its first NUL, as the line buffer holds it.
int sendLength(const QByteArray& line) {
    const qsizetype nul = line.indexOf('\0');
    return int(nul < 0 ? line.size() : nul);
}

// SendFile's wait before each line: until the transmit queue is empty. A queue that the
// port's handshake holds back would hang the window for ever, so a queue from which no
// byte has left for DrainStallMs ends the transfer with an error.
void waitForEmptyQueue(platform::Platform& host, platform::CommPort& comm, const QString& name) {
    int left = comm.OutQueueCount();
    qint64 movedAt = host.nowMs();
    while (left > 0) {
        host.holdMs(DrainPollMs);
        const int now = comm.OutQueueCount();
        if (now < left) {
            left = now;
            movedAt = host.nowMs();
        } else if (host.nowMs() - movedAt >= DrainStallMs) {
            throw platform::Error(
                QStringLiteral("Transfer of \"%1\" stopped: the serial port has sent nothing for %2 s.")
                    .arg(name)
                    .arg(DrainStallMs / 1000));
        }
    }
}

}  // namespace

// What both transfers share: the wait message of the mode, the line count and the gauge,
// then per line the gauge, the line sent by sendLine, the progress text and the repaint,
// and at the end the end message of the mode.
void TaSession::TransferLines(const QString& FileName, int Mode, const std::function<void(const QByteArray&)>& sendLine) {
    if (Mode == 2) ShowStatus(StatusText.MsgInitialWait);
    if (Mode == 1) ShowStatus(StatusText.MsgUpgradeWait);

    const int count = countLines(FileName);
    setGaugeMax(count - 1);  // an empty file is refused here, by the gauge

    FirmwareLines lines(FileName);
    QByteArray line;
    for (int i = 0; i < count && lines.next(line); ++i) {
        setGaugeProgress(i);
        sendLine(line);
        ShowStatus(StatusText.MsgLoading + QStringLiteral(" ...%1/%2").arg(i + 1).arg(count));
        observer_.repaintNow(true);
    }

    if (Mode == 2) ShowStatus(StatusText.MsgInitialOver);
    if (Mode == 1) ShowStatus(StatusText.MsgUpgradeOver);
}

void TaSession::SendFile(const QString& FileName, int Mode) {
    TransferLines(FileName, Mode, [&](const QByteArray& line) {
        waitForEmptyQueue(platform_, Comm1, FileName);
        Comm1.WriteData(line.constData(), sendLength(line));
    });
}

void TaSession::Send2File(const QString& FileName, int Mode) {
    Timer2.setEnabled(false);
    // The TA answers every line; those answers are matched but not logged, and the
    // handler stays so until the next "ATI0" step.
    setReceiveHandler(&TaSession::Comm1ReceiveClear);

    TransferLines(FileName, Mode, [&](const QByteArray& line) {
        platform_.holdMs(LinePauseMs);
        Comm1.WriteData(line.constData(), sendLength(line));
        Comm1.WriteData(&Cr, 1);
        Comm1.PurgeInput();
    });

    platform_.holdMs(AfterTransferMs);
    Comm1.PurgeInput();
}
