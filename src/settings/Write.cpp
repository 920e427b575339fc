// Settings write: how each command of the set list (ListBox6) takes its value from the
// page, the one reply check of a write, and the end of a write.
//
// Timer chain (the sequencer GetSetCMD runs every step; this file fills two of its points):
//   Button2Click -> Timer1: GetSetCMD, one command per tick (1000 ms, or 2 ms after "OK")
//     step 0   "ATP=<code>"                  CompleteSetCommand
//     step 1   "ATSPID0=<SPID1>"             CompleteSetCommand; RxBuf must hold "OK",
//              else abandon: Timer1 -> Timer1Timer (100 ms), port closed, notice hidden, box
//     ...      one command per tick, completed from the page as it stands
//     step 11  "AT&W0&W1", then EndSettingsWrite: Timer1 -> Timer1Timer (100 ms, which
//              stops at once in WorkMode 5); the port closes once the command is on the line

#include "ui/TForm1.h"

#include <QByteArray>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int HandBackMs = 100;          // Timer1Timer's interval when it gets Timer1 back
constexpr int DrainPollMs = 1;           // hold between two looks at the transmit queue
constexpr int DrainStallLimitMs = 2000;  // close anyway after this long without progress
constexpr int MaxCommandChars = TextCut - 1;  // the CR takes the last of the 80 places

// Hands Timer1 back to the scan tick, which closes nothing more and stops at once
// (WorkMode 5).
void handTimer1Back(TForm1& f) {
    f.Timer1.setOnTimer(&TForm1::Timer1Timer);
    f.Timer1.setInterval(HandBackMs);
    f.Timer1.setEnabled(true);
}

// Ends a write before its list is done: nothing further reaches the TA.
void abandonWrite(TForm1& f, const QString& text) {
    handTimer1Back(f);
    f.Comm1.ClosePort();
    f.Button4->hide();
    f.MessageDlg(text, platform::BoxKind::Error);
}

QByteArray pairValue(const platform::EditBox* msn, const platform::EditBox* sad) {
    return msn->text().toLatin1() + '*' + sad->text().toLatin1();
}

QString tooLongText(const char* field) {
    return QStringLiteral("The %1 value is too long to send: a setting command holds at most %2 "
                          "characters.\rThe settings were not written.")
        .arg(QLatin1String(field))
        .arg(MaxCommandChars);
}

}  // namespace

bool TForm1::CompleteSetCommand() {
    const QByteArray command(CmdBuf.data(), qsizetype(strnlen(CmdBuf.data(), CmdBuf.size())));
    QByteArray completed = command;
    const char* field = "";  // the value's name, for the box when it does not fit

    if (command == "ATP=") {
        completed += QByteArray::number(CountryType->ItemIndex());
        // The reply check reads RxBuf as one text: start it empty, so that only the TA's
        // answer to this command can confirm it, never a remnant of an earlier job.
        std::fill(RxBuf.begin(), RxBuf.end(), '\0');
        field = "Country Type";
    } else if (command == "ATSPID0=") {
        completed += SPID1->text().toLatin1();
        field = "SPID1";
        if (!std::strstr(RxBuf.data(), "OK")) {
            abandonWrite(*this, StatusText.MsgModemError);
            return false;
        }
    } else if (command == "ATSPID1=") {
        completed += SPID2->text().toLatin1();
        field = "SPID2";
    } else if (command == "ATSTBY=") {
        completed += DialS->Text().toLatin1();
        field = "Dial Standby";
    } else if (command == "ATCODEC=") {
        completed += CodeC->ItemIndex() == 1 ? '1' : '0';  // item 1: "u-Law"
    } else if (command == "AT&N0") {
        if (CallC->ItemIndex() == 1) completed = "AT&N1";  // item 1: "3.1K Audio"
    } else if (command == "AT&ZI0=") {
        completed += pairValue(MSN1, SAD1);
        field = "POTS1 MSN/SAD";
    } else if (command == "AT&ZI1=") {
        completed += pairValue(MSN2, SAD2);
        field = "POTS2 MSN/SAD";
    } else if (command == "AT&ZO0=") {
        completed += pairValue(MSN3, SAD3);
        field = "POTS1 calling party MSN/SAD";
    } else if (command == "AT&ZO1=") {
        completed += pairValue(MSN4, SAD4);
        field = "POTS2 calling party MSN/SAD";
    }

    // A cut command would give the TA a wrong setting without its CR: refuse it whole.
    if (completed.size() > MaxCommandChars) {
        abandonWrite(*this, tooLongText(field));
        return false;
    }
    std::memcpy(CmdBuf.data(), completed.constData(), size_t(completed.size()));
    CmdBuf[size_t(completed.size())] = '\0';
    return true;
}

void TForm1::EndSettingsWrite() {
    handTimer1Back(*this);

    // Closing discards what still waits to be sent: wait until "AT&W0&W1" and its CR are
    // on the line. A queue that stops draining (a line held by flow control, a driver that
    // reports no progress) must not hold the window for ever.
    int pending = Comm1.OutQueueCount();
    qint64 lastProgressMs = platform().nowMs();
    while (pending > 0 && platform().nowMs() - lastProgressMs < DrainStallLimitMs) {
        platform().holdMs(DrainPollMs);
        const int now = Comm1.OutQueueCount();
        if (now < pending) lastProgressMs = platform().nowMs();
        pending = now;
    }
    if (pending > 0)
        std::fprintf(stderr,
                     "isdn-ta-tool: %d bytes of the settings store command were still unsent after "
                     "%d ms without progress; closing the port anyway\n",
                     pending, DrainStallLimitMs);
    Comm1.ClosePort();
}
