// Settings write: the settings OK that starts it, how each command of the set list takes
// its value (settings::completeSetCommand), the one reply check of a write, and its end.
//
// Timer chain (the sequencer GetSetCMD runs every step; this file fills two of its points):
//   Button2Click -> Timer1: GetSetCMD, one command per tick (1000 ms, or 2 ms after "OK")
//     step 0   "ATP=<code>"                  CompleteSetCommand
//     step 1   "ATSPID0=<SPID1>"             CompleteSetCommand; RxBuf must hold "OK",
//              else abandon: Timer1 -> Timer1Timer (100 ms), port closed, notice done, box
//     ...      one command per tick, completed from the settings as they stand
//     step 11  "AT&W0&W1", then EndSettingsWrite: Timer1 -> Timer1Timer (100 ms, which
//              stops at once in WorkMode 5); the port closes once the command is on the line

#include "core/Session.h"

#include <QByteArray>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int HandBackMs = 100;          // Timer1Timer's interval when it gets Timer1 back
constexpr int DrainPollMs = 1;           // hold between two looks at the transmit queue
constexpr int DrainStallLimitMs = 2000;  // close anyway after this long without progress

QString tooLongText(const QString& field) {
    return QStringLiteral("The %1 value is too long to send: a setting command holds at most %2 "
                          "characters.\rThe settings were not written.")
        .arg(field)
        .arg(settings::MaxCommandChars);
}

}  // namespace

bool TaSession::Button2Click(const QString& comPortText) {
    // An upgrade run is never cut short by a write: the TA could be left without firmware.
    if (job_ == Job::UpgradeRun) return false;
    const int port = GetPort(comPortText);
    // The port is still open while a detection, read-back or write runs: then the click
    // is refused and that job goes on.
    if (Comm1.IsOpen()) {
        MessageDlg(StatusText.MsgModemError, platform::BoxKind::Warning);
        return false;
    }
    if (!openPort(port)) {
        MessageDlg(StatusText.MsgModemError, platform::BoxKind::Warning);
        return false;
    }
    // The port was free, so a scan was between two ports: the write takes over from it.
    beginJob(Job::SettingsWrite);
    StepIndex = 0;
    WorkMode = 5;
    Timer1.setOnTimer(&TaSession::GetSetCMD);
    Timer1.setEnabled(true);
    return true;
}

// Hands Timer1 back to the scan tick, which closes nothing more and stops at once
// (WorkMode 5).
void TaSession::handTimer1Back() {
    Timer1.setOnTimer(&TaSession::Timer1Timer);
    Timer1.setInterval(HandBackMs);
    Timer1.setEnabled(true);
}

// Ends a write before its list is done: nothing further reaches the TA.
void TaSession::abandonWrite(const QString& text) {
    step("abandoned", StepIndex);
    handTimer1Back();
    closePort();
    observer_.writeNoticeDone();
    MessageDlg(text, platform::BoxKind::Error);
}

bool TaSession::CompleteSetCommand() {
    const QByteArray command(CmdBuf.data(), qsizetype(strnlen(CmdBuf.data(), CmdBuf.size())));

    if (command == "ATP=") {
        // The reply check reads RxBuf as one text: start it empty, so that only the TA's
        // answer to this command can confirm it, never a remnant of an earlier job.
        clearRxBuf();
    } else if (command == "ATSPID0=" && !std::strstr(RxBuf.data(), "OK")) {
        abandonWrite(StatusText.MsgModemError);
        return false;
    }

    // A cut command would give the TA a wrong setting without its CR: refuse it whole.
    const settings::SetCommand completed = settings::completeSetCommand(command, observer_.settingsToWrite());
    if (!completed.fits) {
        abandonWrite(tooLongText(completed.field));
        return false;
    }
    std::memcpy(CmdBuf.data(), completed.command.constData(), size_t(completed.command.size()));
    CmdBuf[size_t(completed.command.size())] = '\0';
    return true;
}

void TaSession::EndSettingsWrite() {
    step("store sent", StepIndex);
    handTimer1Back();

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
    if (pending > 0)
        std::fprintf(stderr,
                     "isdn-ta: %d bytes of the settings store command were still unsent after "
                     "%d ms without progress; closing the port anyway\n",
                     pending, DrainStallLimitMs);
    closePort();
}
