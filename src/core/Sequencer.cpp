// The settings sequencer: one line of the query list (the read-back job) or of the set
// list (the write job) per tick of Timer1; each job's advance arms it.
//
// Timer chain:
//   Timer1 GetSetCMD: Timer1 off, send line StepIndex, arm the matcher with its reply
//     -> Timer1 at SettingsStepMs on: GetSetCMD again, or ~2 ms once the reply is
//        complete (the matcher shortens Timer1's interval)
//     ... after the last line:
//     -> GetSetCMDP (read-back: parse the console, Timer1 to the scan's end tick)
//     -> EndSettingsWrite (write: the store's answer awaited, then CheckStoreAnswer)

#include "core/Dialogue.h"
#include "core/Session.h"

#include <cstring>

namespace {
constexpr int SettingsStepMs = 1000;  // a step whose reply does not come lasts this long
constexpr int ScanTickMs = 100;       // the scan's tick that ends a read-back
constexpr char NoReply[] = "NO";      // reply field of a line that awaits nothing
}  // namespace

void TaSession::advanceReadBack(ReadBackMove move) {
    switch (move) {
    case ReadBackMove::TickTaken: Timer1.setEnabled(false); return;
    case ReadBackMove::LineSent:
        Timer1.setInterval(SettingsStepMs);
        Timer1.setEnabled(true);
        return;
    case ReadBackMove::Parsed:
        // The scan's tick ends the job: it closes the port and leaves the console.
        Timer1.setInterval(ScanTickMs);
        Timer1.setEnabled(true);
        return;
    }
}

void TaSession::GetSetCMD() {
    const bool write = job_ == Job::SettingsWrite;
    if (write)
        advanceWrite(WriteMove::TickTaken);
    else
        advanceReadBack(ReadBackMove::TickTaken);

    // A write's first command waits for late replies to the job before it.
    if (write && StepIndex == 0) {
        if (const int waitMs = settleFirstCommand()) {
            advanceWrite(WriteMove::Settle, waitMs);
            return;
        }
    }

    const ScriptId id = write ? ScriptId::SetCommands : ScriptId::ReadBackQueries;
    const QStringList& list = scripts_[size_t(id)];
    const int lastLine = int(list.size()) - 1;

    if (StepIndex < 0 || StepIndex > lastLine)
        throw i18n::TextError({&i18n::ProgramTexts::ListIndexOutOfBounds, {QString::number(StepIndex)}});
    enter(Step::Command, StepIndex);
    observer_.scriptLineSelected(id, StepIndex);
    const QByteArray line = list[StepIndex].left(TextCut).toLatin1();
    char reply[ReplyBufSize] = {};
    dialogue::GetCommand(line.constData(), CmdBuf.data(), CmdBufSize, reply, ReplyBufSize);

    if (write) {
        // A set command the TA refused did not take: the write will say which.
        if (StepIndex > 0 && dialogue::answerHasLine(answer_, "ERROR")) refusedCommands_.push_back(lastCommand_);
        if (!CompleteSetCommand()) return;
    }

    // Every text put together in CmdBuf is cut to TextCut characters: a command that
    // already fills them has no room left for its CR.
    CmdBuf[TextCut] = '\0';
    const size_t length = std::strlen(CmdBuf.data());
    if (length < size_t(TextCut)) {
        CmdBuf[length] = '\r';
        CmdBuf[length + 1] = '\0';
    }

    if (std::strcmp(reply, NoReply) == 0)
        GotData = 1;
    else
        WaitString(reply);

    Comm1.WriteData(CmdBuf.data(), int(std::strlen(CmdBuf.data())));
    commandSent(QByteArray(CmdBuf.data()));
    if (lineLostNow()) return;
    ++StepIndex;

    // The wait notice of a write goes once the call-type command is out.
    if (std::strncmp(CmdBuf.data(), "AT&N", 4) == 0) observer_.writeNoticeDone();

    if (StepIndex <= lastLine) {
        if (write)
            advanceWrite(WriteMove::LineSent);
        else
            advanceReadBack(ReadBackMove::LineSent);
    } else if (!write) {
        // The last reply is not awaited: the parse runs at once.
        GetSetCMDP();
    } else {
        EndSettingsWrite();
    }
}
