// The read-back of a TA the scan found: one query of the settings table's rows per tick
// of Timer1, then the TA's answers read out of the console log (settings::parseReadBack)
// and handed to the observer; the scan's tick after that ends the job.
//
// The read-back's machine (advanceReadBack arms every timer of it):
//   Found (Timer2Timer) -> Timer1 at the scan's tick: GetSetCMD, the first query
//     -> Timer1 at SettingsStepMs (~2 ms once its "OK" is whole): GetSetCMD, the next
//     ... (last query written) -> GetSetCMDP at once: the console parsed, the settings
//   reported -> Timer1 at ScanTickMs: EndReadBack (closes the port, ends the scan)
// A value that does not convert ends the read-back in an error box, after the fields read
// before it are reported; Timer1 stays stopped and the port is closed. A lost line ends
// it with the box of a TA not found.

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

void TaSession::beginReadBack(int port) {
    // The scan goes no further: its end follows the read-back.
    ScanPort = lastScanPort_;
    job_ = Job::ReadBack;
    enter(Step::Found, port);
    // The first query on the scan's next tick.
    advanceReadBack(Step::Command, ScanTickMs);
}

void TaSession::readBackTick() {
    switch (next_) {
    case Step::Command: GetSetCMD(); return;
    case Step::ScanOver: EndReadBack(); return;
    default: return;
    }
}

void TaSession::advanceReadBack(Step next, int intervalMs) {
    next_ = next;
    Timer1.setInterval(intervalMs);
    Timer1.setEnabled(true);
}

void TaSession::readBackLineLost(const JobResult& lost) {
    enter(Step::LineLost, StepIndex);
    stopTimers();
    closePort();
    ShowStatus(StatusMoment::SelectPortFile);
    finish(lost, Step::LineLost, StepIndex, [this] { MessageDlg(BoxMessage::DetectError, platform::BoxKind::Error); });
}

void TaSession::GetSetCMD() {
    const std::span<const settings::Setting* const> rows = settings::readBackOrder();
    const int lastLine = int(rows.size()) - 1;
    if (StepIndex < 0 || StepIndex > lastLine)
        throw i18n::TextError({&i18n::ProgramTexts::ListIndexOutOfBounds, {QString::number(StepIndex)}});
    enter(Step::Command, StepIndex);
    view_.scriptLineSelected(ScriptId::ReadBackQueries, StepIndex);
    const settings::Setting* const row = rows[size_t(StepIndex)];
    if (!sendSettingsCommand(row, row->query)) return;
    ++StepIndex;

    if (StepIndex <= lastLine)
        advanceReadBack(Step::Command, SettingsStepMs);
    else
        GetSetCMDP();  // the last reply is not awaited: the parse runs at once
}

void TaSession::GetSetCMDP() {
    enter(Step::Parse, 0);

    view_.scriptLineSelected(ScriptId::ReadBackQueries, int(settings::readBackOrder().size()) - 1);
    const settings::ReadBack values = settings::parseReadBack(Memo1.Lines());
    result_.settings = values;
    result_.model = modelFrom(Memo1.Lines());
    view_.settingsRead(values);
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

    // The scan's tick ends the job: it closes the port and leaves the console for the
    // user to read.
    advanceReadBack(Step::ScanOver, ScanTickMs);
}

void TaSession::EndReadBack() {
    closePort();
    ++ScanPort;
    endScan();
}
