// The read-back: after the last query of the sequencer, the TA's answers are read out of
// the console log (settings::parseReadBack) and handed to the observer.
//
// Timer chain (advanceReadBack, in Sequencer.cpp, arms it):
//   Found (Timer2Timer) -> Timer1 GetSetCMD per query ... (last query written) ->
//   GetSetCMDP: Timer1 stopped, console parsed, settings reported -> Timer1 at
//   ScanTickMs: Timer1Timer (closes the port, ends the job)
// A value that does not convert ends the read-back in an error box, after the fields read
// before it are reported; Timer1 stays stopped and the port is closed.

#include "core/Dialogue.h"
#include "core/Lists.h"
#include "core/Session.h"

namespace {

// The TA's answer to ATI5 (its model), unless it answered only with a result code.
QString modelFrom(const QStringList& lines) {
    const dialogue::ConsoleMatch match = dialogue::searchConsole(lines, 0, "ATI5");
    if (match.line == 0 || !match.lastLine) return {};
    const QString model = QString::fromLatin1(*match.lastLine).trimmed();
    for (const QString& code : design::ResponseListItems())
        if (model == code) return {};
    return model;
}
}  // namespace

void TaSession::GetSetCMDP() {
    advanceReadBack(ReadBackMove::TickTaken);
    enter(Step::Parse, 0);

    observer_.scriptLineSelected(ScriptId::ReadBackQueries, int(scripts_[size_t(ScriptId::ReadBackQueries)].size()) - 1);
    const settings::ReadBack values = settings::parseReadBack(Memo1.Lines());
    readBack_ = values;
    model_ = modelFrom(Memo1.Lines());
    observer_.settingsRead(values);
    if (values.Error) {
        // The job ends here: nothing more will close the port it holds.
        closePort();
        JobResult failed = resultOf(Outcome::Failed, Reason::ReplyUnreadable);
        if (values.ErrorMessage)
            failed.why = *values.ErrorMessage;
        else
            failed.detail = *values.Error;
        finish(failed, Step::ParseFailed, 0);
        if (values.ErrorMessage) throw i18n::TextError(*values.ErrorMessage);
        throw platform::Error(*values.Error);
    }

    advanceReadBack(ReadBackMove::Parsed);
}
