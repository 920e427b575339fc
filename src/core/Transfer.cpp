// File transfers of the SEND steps: the upgrade or INIT file down the serial line, line
// by line, with progress. Both hold the window's thread until the whole file is written;
// the runner arms the step's reply check and watchdog only afterwards.
//
//   SendFile  (SEND1, SEND2): count the lines -> per line: wait until the transmit
//             queue is empty (1 ms polls, at most 10 s without progress), write the line
//   Send2File (SEND3): quiet receive handler (no step end is armed yet) -> count the lines ->
//             per line: hold until 4 ms after the previous line's write, write the
//             line and its CR in one write (the TA's answers reach only the quiet
//             handler)
//             -> 3000 ms pause, drop the input
//   both:     a line counts as sent once the system has taken all of it; the next line
//             waits until then (1 ms polls, at most 10 s without a byte taken)
//
// A line is whole or not begun. A system whose buffer is full (a TA or terminal server
// that stopped reading) takes part of a write and leaves the rest with the port, so no
// line is handed over while part of the one before still waits: at most one line is ever
// begun and not whole, and the count of lines sent never includes it. Where the system
// stops taking bytes for good, the transfer ends with an error that says what the TA was
// sent, and, once its flash is erased, that it has no working firmware.
//
// A file is read as core/FirmwareFile.h says; a line too long for the line buffer, or one
// with a NUL, refuses the whole file before anything is sent. A lost line ends a transfer
// before its next line.

#include "core/FirmwareFile.h"
#include "core/Session.h"

#include <cstring>

namespace {

constexpr int LinePauseMs = 4;         // Send2File's pace between lines
constexpr int AfterTransferMs = 3000;  // Send2File: the TA's last answers to the lines come in
constexpr int DrainStallMs = 10000;    // no byte left the queue (or was taken) for this long

constexpr char Cr = 13;

// A line goes out up to its first NUL, as the line buffer holds it.
int sendLength(const QByteArray& line) {
    const qsizetype nul = line.indexOf('\0');
    return int(nul < 0 ? line.size() : nul);
}

}  // namespace

// Holds until count() is 0, or until it has not fallen for DrainStallMs: then false. A
// queue that the port's handshake or a far end that stopped reading holds back would hang
// the window for ever. A stop request or a lost line ends the wait at once (true: the
// caller looks at both).
bool TaSession::waitUntilEmpty(const std::function<qint64()>& count) {
    qint64 left = count();
    qint64 movedAt = host_.nowMs();
    while (left > 0) {
        if (stopRequested_.load(std::memory_order_relaxed) || Comm1.LineLost()) return true;
        host_.holdMs(DrainPollMs);
        const qint64 now = count();
        if (now < left) {
            left = now;
            movedAt = host_.nowMs();
        } else if (host_.nowMs() - movedAt >= DrainStallMs) {
            return false;
        }
    }
    return true;
}

// The port took nothing for DrainStallMs: the transfer ends here. Once the TA has erased
// its flash, the error says so and how many lines it was sent whole.
void TaSession::transferStalled(const QString& FileName) const {
    const QString seconds = QString::number(DrainStallMs / 1000);
    if (upgradePhase() == UpgradePhase::Erasing)
        throw i18n::TextError({&i18n::ProgramTexts::TransferStalledErased,
                               {FileName, seconds, QString::number(result_.linesSent), QString::number(result_.linesTotal)}});
    throw i18n::TextError({&i18n::ProgramTexts::TransferStalled, {FileName, seconds}});
}

void TaSession::transferStopped(const QString& FileName) const {
    throw i18n::TextError({&i18n::ProgramTexts::TransferStopped,
                           {FileName, QString::number(result_.linesSent), QString::number(result_.linesTotal)}});
}

// What both transfers share: the wait moment of the kind, the line count and the gauge,
// then per line the gauge, the line sent by sendLine, the wait until the system has taken
// all of it, the progress moment and the repaint, and at the end the end moment of the kind.
bool TaSession::TransferLines(const QString& FileName, TransferKind Mode,
                              const std::function<void(const QByteArray&)>& sendLine) {
    ShowStatus(Mode == TransferKind::Init ? StatusMoment::InitialWait : StatusMoment::UpgradeWait);

    const int count = firmware::countLines(FileName);
    setGaugeMax(count - 1);  // an empty file is refused here, by the gauge
    result_.linesSent = 0;
    result_.linesTotal = count;

    firmware::FirmwareLines lines(FileName);
    QByteArray line;
    for (int i = 0; i < count && lines.next(line); ++i) {
        if (stopRequested_.load(std::memory_order_relaxed)) transferStopped(FileName);
        // A lost line takes nothing more: the progress stops where it is.
        if (Comm1.LineLost()) return false;
        setGaugeProgress(i);
        sendLine(line);
        // Sent once the system holds all of it; until then nothing else goes.
        if (!waitUntilEmpty([this] { return Comm1.UntakenCount(); })) transferStalled(FileName);
        if (Comm1.LineLost()) return false;
        if (Comm1.UntakenCount() > 0) transferStopped(FileName);  // a stop request ended the wait
        result_.linesSent = i + 1;
        observer_.transferProgress(i + 1, count);
        ShowStatus({StatusMoment::Loading, 0, i + 1, count});
        view_.repaintNow(true);
    }

    ShowStatus(Mode == TransferKind::Init ? StatusMoment::InitialOver : StatusMoment::UpgradeOver);
    return true;
}

void TaSession::SendFile(const QString& FileName, TransferKind Mode) {
    TransferLines(FileName, Mode, [&](const QByteArray& line) {
        if (!waitUntilEmpty([this] { return qint64(Comm1.OutQueueCount()); })) transferStalled(FileName);
        if (stopRequested_.load(std::memory_order_relaxed)) transferStopped(FileName);
        if (Comm1.LineLost()) return;
        Comm1.WriteData(line.constData(), sendLength(line));
    });
}

void TaSession::Send2File(const QString& FileName, TransferKind Mode) {
    // The TA answers every line; those answers are matched but not logged, and the
    // handler stays so until the next "ATI0" step.
    setReceiveHandler(&TaSession::Comm1ReceiveClear);

    // Each line goes LinePauseMs after the previous one's write, an absolute deadline:
    // the gauge, status line and repaint of a line are part of the pause, not added to it.
    qint64 nextLineAtMs = host_.nowMs() + LinePauseMs;
    QByteArray framed;  // the line and its CR: one write, one pass down the serial layer
    const bool whole = TransferLines(FileName, Mode, [&](const QByteArray& line) {
        const qint64 waitMs = nextLineAtMs - host_.nowMs();
        if (waitMs > 0) host_.holdMs(int(waitMs));
        nextLineAtMs = host_.nowMs() + LinePauseMs;
        const int length = sendLength(line);
        framed.resize(length + 1);
        std::memcpy(framed.data(), line.constData(), size_t(length));
        framed[length] = Cr;
        Comm1.WriteData(framed.constData(), length + 1);
    });

    if (!whole) return;
    host_.holdMs(AfterTransferMs);
    Comm1.PurgeInput();
}
