// The settings sequencer: what the read-back (ReadBack.cpp) and the write (Write.cpp)
// share. Each walks its rows of the settings table, one command per tick of Timer1:
//
//   the job's step: the row's command (the query, or the set command completed from the
//   settings) -> sendSettingsCommand: "OK" awaited, the command and its CR written
//   -> the job's advance: Timer1 at SettingsStepMs, or ~2 ms once the reply is complete
//      (the matcher shortens Timer1's interval)
//
// The design's list boxes (ListBox5, ListBox6) show the same rows as script lines; the
// window selects the line being sent.

#include "core/Session.h"

namespace {
constexpr char SettingsReply[] = "OK";  // every command of the settings lists awaits it
}  // namespace

bool TaSession::sendSettingsCommand(const settings::Setting* row, const QByteArray& command) {
    // A command is never cut: a query is short, and a set command that does not fit was
    // refused before it came here.
    const QByteArray line = command + '\r';
    WaitString(SettingsReply);
    Comm1.WriteData(line.constData(), int(line.size()));
    commandSent(line);
    if (lineLostNow()) return false;
    // The wait notice (of a write, or one shown over a read-back) goes once the call
    // type's command is out, its last row to take a while.
    if (row && row->holds(settings::FieldId::CallType)) view_.writeNoticeDone();
    return true;
}
