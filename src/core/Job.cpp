// Names of jobs, steps, outcomes and reasons, for logs, traces and reports.

#include "core/Job.h"

// Like the other name functions here, it returns a string literal, which lives as long as the
// program: callers may keep the pointer and must not free it. The switch has no default, so a
// compiler that warns about unhandled enumerators points out a job added to the enum but not named
// here.
const char* jobName(Job job) {
    switch (job) {
    case Job::Idle: return "idle";
    case Job::Scan: return "scan";
    case Job::ReadBack: return "read-back";
    case Job::UpgradeRun: return "upgrade";
    case Job::SettingsWrite: return "write";
    }
    // Reached only by a value outside the enumerators, such as a cast integer. The result is thus
    // never null and can be printed unchecked.
    return "?";
}

// Names are unique within one function, not across them: "line lost" and "no answer" are steps and
// reasons, "failed" and "refused" are steps and outcomes. A log has to say which kind of name it
// prints.
const char* stepName(Step step) {
    switch (step) {
    case Step::None: return "none";
    case Step::Start: return "start";
    case Step::Open: return "open";
    case Step::ProbeWait: return "probe wait";
    case Step::Evaluate: return "evaluate";
    case Step::Found: return "found";
    case Step::Settle: return "settle";
    case Step::Command: return "command";
    case Step::Parse: return "parse";
    case Step::StoreSent: return "store sent";
    case Step::StoreCheck: return "store check";
    case Step::HandBack: return "hand back";
    case Step::Send: return "send";
    case Step::CheckReply: return "check reply";
    case Step::StepEnd: return "step end";
    case Step::ScanOver: return "scan over";
    case Step::Done: return "done";
    case Step::WriteClosed: return "write closed";
    case Step::NoAnswer: return "no answer";
    case Step::GateClosed: return "gate closed";
    case Step::Abandoned: return "abandoned";
    case Step::ParseFailed: return "parse failed";
    case Step::LineLost: return "line lost";
    case Step::Failed: return "failed";
    case Step::Refused: return "refused";
    case Step::Stopped: return "stopped";
    case Step::Closed: return "closed";
    }
    return "?";
}

const char* outcomeName(Outcome outcome) {
    switch (outcome) {
    case Outcome::Succeeded: return "succeeded";
    case Outcome::Failed: return "failed";
    case Outcome::Cancelled: return "cancelled";
    case Outcome::Refused: return "refused";
    }
    return "?";
}

// Gives the category alone. The command, the file's problem or the port's error stay in the other
// fields of JobResult, so a report has to add them itself.
const char* reasonName(Reason reason) {
    switch (reason) {
    case Reason::None: return "none";
    case Reason::NoTaFound: return "no TA found";
    case Reason::PortNotOpened: return "port not opened";
    case Reason::PortBusy: return "port busy";
    case Reason::NoAnswer: return "no answer";
    case Reason::ErrorAnswer: return "ERROR answer";
    case Reason::SettingsRefused: return "settings refused";
    case Reason::UpgradeNotAnnounced: return "upgrade not announced";
    case Reason::LineLost: return "line lost";
    case Reason::FileMissing: return "file missing";
    case Reason::FileRefused: return "file refused";
    case Reason::ValueRefused: return "value refused";
    case Reason::ReplyUnreadable: return "reply unreadable";
    case Reason::TransferFailed: return "transfer failed";
    case Reason::StopRequested: return "stop requested";
    case Reason::TakenOver: return "taken over";
    case Reason::StepError: return "step error";
    }
    return "?";
}

// "announced" and "erasing" must stay distinct in reports: a TA stopped in the first still has its
// firmware, in the second it has none.
const char* upgradePhaseName(UpgradePhase phase) {
    switch (phase) {
    case UpgradePhase::None: return "none";
    case UpgradePhase::Announced: return "announced";
    case UpgradePhase::Erasing: return "erasing";
    case UpgradePhase::Transferred: return "transferred";
    case UpgradePhase::Restarting: return "restarting";
    }
    return "?";
}
