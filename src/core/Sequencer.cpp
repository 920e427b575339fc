// The settings sequencer: one line of the query list (read-back, WorkMode 4) or of the
// set list (write, WorkMode 5) per tick of Timer1.
//
// Timer chain:
//   Timer1 GetSetCMD: send line StepIndex, arm the matcher with its reply
//     -> Timer1 GetSetCMD after SettingsStepMs, or ~2 ms once the reply is complete
//        (the matcher shortens Timer1's interval)
//     ... after the last line:
//     -> GetSetCMDP (read-back: parse the console, Timer1 back to Timer1Timer)
//     -> EndSettingsWrite (write: the store's answer awaited, then CheckStoreAnswer)

#include "core/Dialogue.h"
#include "core/Session.h"

#include <cstring>

namespace {
constexpr int SettingsStepMs = 1000;  // a step whose reply does not come lasts this long
constexpr char NoReply[] = "NO";      // reply field of a line that awaits nothing
}  // namespace

void TaSession::GetSetCMD() {
    Timer1.setOnTimer(&TaSession::GetSetCMD);
    Timer1.setEnabled(false);

    // A write's first command waits for late replies to the job before it.
    if (WorkMode == WriteMode && StepIndex == 0 && !settleFirstCommand()) return;

    const ScriptId id = WorkMode == ReadBackMode ? ScriptId::ReadBackQueries : ScriptId::SetCommands;
    const QStringList& list = scripts_[size_t(id)];
    const int lastLine = int(list.size()) - 1;

    if (StepIndex < 0 || StepIndex > lastLine)
        throw i18n::TextError({&i18n::ProgramTexts::ListIndexOutOfBounds, {QString::number(StepIndex)}});
    enter(Step::Command, StepIndex);
    observer_.scriptLineSelected(id, StepIndex);
    const QByteArray line = list[StepIndex].left(TextCut).toLatin1();
    char reply[ReplyBufSize] = {};
    dialogue::GetCommand(line.constData(), CmdBuf.data(), CmdBufSize, reply, ReplyBufSize);

    if (WorkMode == WriteMode) {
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
        Timer1.setInterval(SettingsStepMs);
        Timer1.setEnabled(true);
    } else if (WorkMode == ReadBackMode) {
        // The last reply is not awaited: the parse runs at once.
        GetSetCMDP();
    } else {
        EndSettingsWrite();
    }
}
