#include "cli/PortJob.h"

#include "cli/DialogueLog.h"
#include "cli/FirmwareFacts.h"
#include "core/Session.h"
#include "i18n/Texts.h"
#include "platform/QtCorePlatform.h"
#include "serial/PortHolder.h"
#include "wording/SessionWords.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace cli {

// Used both for the open check in begin() and for a session job that ends with PortBusy, so the
// two read alike.
QString busyPortText(const QString& device) {
    const QString holder = platform::describePortHolder(device);  // empty where the system does not tell
    return holder.isEmpty() ? QStringLiteral("%1 is in use by another program").arg(device)
                            : QStringLiteral("%1 is in use: %2").arg(device, holder);
}

namespace {

// A first-level stop is noticed at the next tick, so it can wait about this long even when the
// session is idle.
constexpr int StopPollMs = 50;

// What a settings write that did not succeed left stored. Only what the TA said is
// claimed: a command it was sent and did not answer (no answer, or the line gone after it)
// may still be carried out; a store so may still be made.
QString storedText(const JobResult& result) {
    const bool unanswered =
        !result.command.isEmpty() && (result.reason == Reason::NoAnswer || result.reason == Reason::LineLost);
    const bool storeSent = result.command == settings::StoreCommand;
    QString stored = result.reason == Reason::SettingsRefused ? QStringLiteral("the other settings were stored")
                     : unanswered && storeSent ? QStringLiteral("the settings may or may not be stored; read them back")
                                               : QStringLiteral("the settings were not stored");
    if (unanswered && !storeSent)
        stored += QStringLiteral(" (the TA may still carry out '%1' until it restarts)").arg(escapeBytes(result.command));
    return stored;
}

// The work of one job, on its thread: the session's observer and the steps between jobs.
class PortWork : public SessionObserver {
public:
    // spec_ refers to the job's own copy, so the PortJob must outlive this object; its destructor
    // waits for the thread.
    PortWork(PortJob& job, const JobSpec& order) : job_(job), spec_(order) {
        progress_.port = order.target.name;
        report_.port = order.target.name;
        report_.device = order.target.device;
    }

    void run() {
        QEventLoop loop;
        loop_ = &loop;
        QObject context;
        context_ = &context;
        platform::QtCorePlatform host;
        host.setDevicePathForCom(spec_.target.com, spec_.target.device);
        host.setMessageSink([this](platform::BoxKind kind, const QString& text) { box(kind, text); });
        TaSession session(host, *this);
        session_ = &session;
        if (spec_.log) {
            session.setDialogueTap([this](platform::CommPort::Direction direction, const QByteArray& bytes) {
                spec_.log->bytes(spec_.target.name, direction == platform::CommPort::Direction::Sent ? "tx" : "rx", bytes);
            });
        }
        job_.setSession(&session);

        QTimer poll;
        poll.setInterval(StopPollMs);
        QObject::connect(&poll, &QTimer::timeout, &context, [this] { checkStop(); });
        poll.start();
        QMetaObject::invokeMethod(&context, [this] { begin(); }, Qt::QueuedConnection);
        loop.exec();

        poll.stop();
        job_.setSession(nullptr);
        session.Close();
        session_ = nullptr;
    }

    // ---- SessionObserver
    void statusShown(const StatusEvent& event) override {
        // The window's words, in English: kept in the log, never read; what happened comes
        // from the job's result.
        if (spec_.log)
            spec_.log->note(spec_.target.name, QStringLiteral("status: ") + oneLine(wording::english(event)));
    }
    void transferProgress(int line, int total) override {
        report_.firmwareLinesSent = line;
        progress_.lines = line;
        progress_.total = total;
        // Plain output: a line at each tenth of the file, not one per firmware line.
        const int tenth = total > 0 ? line * 10 / total : 0;
        if (tenth != lastTenth_ || line == 1) {
            lastTenth_ = tenth;
            job_.notice(progressLine(progress_), PortJob::Notice::Kind::Activity);
        }
        job_.setProgress(progress_);
    }
    void boxShown(const SessionBox& shown) override { box(shown.kind, wording::english(shown)); }
    void programBox(platform::BoxKind kind, const std::vector<i18n::Message>& lines) override {
        box(kind, wording::english(lines));
    }
    void valueRefusedBox(const settings::Refusal& refusal) override { box(platform::BoxKind::Error, wording::english(refusal)); }
    void jobStep(Job job, Step step, int index) override {
        const QString stepText = QStringLiteral("%1 %2 %3").arg(QLatin1String(jobName(job)), QLatin1String(stepName(step))).arg(index);
        if (spec_.log) spec_.log->note(spec_.target.name, stepText);
        if (spec_.steps) job_.notice(QStringLiteral("%1: %2").arg(spec_.target.name, stepText), PortJob::Notice::Kind::Step);
        // Until the first probe's port is open the job is still opening: a scan's probe
        // wait comes only once its port opened and the probe went out.
        if (job == Job::Scan && step == Step::ProbeWait) portOpened_ = true;
        if (job != shownJob_ && portOpened_) {
            shownJob_ = job;
            activity(activityOf(job));
        }
    }
    void jobEnded(const JobResult& result) override {
        // What a write ended with is known at once, for a stop acted on before it is taken.
        if (result.job == Job::SettingsWrite) writeResult_ = result;
        resultPending_ = true;
        // Taken up once the handler that ended the job has returned.
        QMetaObject::invokeMethod(context_, [this, result] { taken(result); }, Qt::QueuedConnection);
    }

private:
    // AfterUpgrade: the read once the upgrade has succeeded; Restore, RestoreVerify:
    // --keep-settings, when it found other settings.
    enum class Phase { Start, Probe, Write, Verify, Upgrade, AfterUpgrade, Restore, RestoreVerify, Done };

    // One log entry must stay one line. CR and LF are replaced singly, so a CRLF leaves two
    // blanks.
    static QString oneLine(QString text) {
        text.replace(QLatin1Char('\r'), QLatin1Char(' '));
        return text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    }

    // A message box of the window's: its words go to the log; the job's result tells
    // the terminal what happened.
    void box(platform::BoxKind kind, const QString& text) {
        const QString kindName = kind == platform::BoxKind::Error ? QStringLiteral("error") : QStringLiteral("warning");
        if (spec_.log) spec_.log->note(spec_.target.name, QStringLiteral("message (%1): %2").arg(kindName, oneLine(text)));
    }

    QString activityOf(Job job) const {
        switch (job) {
        case Job::Scan: return phase_ == Phase::AfterUpgrade ? QStringLiteral("probing after the restart") : QStringLiteral("probing");
        case Job::ReadBack:
            if (phase_ == Phase::Verify || phase_ == Phase::RestoreVerify) return QStringLiteral("reading the settings back");
            if (phase_ == Phase::AfterUpgrade) return QStringLiteral("reading the settings after the restart");
            return QStringLiteral("reading the settings");
        case Job::UpgradeRun: return QStringLiteral("upgrading");
        case Job::SettingsWrite:
            return phase_ == Phase::Restore ? QStringLiteral("writing the old settings back") : QStringLiteral("writing the settings");
        case Job::Idle: break;
        }
        return {};
    }

    void activity(const QString& text) {
        // The same activity again must not get through: the counts below would fall back to zero
        // in the middle of a transfer.
        if (text.isEmpty() || text == progress_.activity) return;
        progress_.activity = text;
        progress_.lines = progress_.total = 0;
        job_.setProgress(progress_);
        job_.notice(progressLine(progress_), PortJob::Notice::Kind::Activity);
    }

    void fail(const QString& reason, const QString& hint) {
        // The hint has to be in place first, since finish() publishes the report.
        report_.hint = hint;
        finish(Result::Failed, reason);
    }

    void begin() {
        clock_.start();
        activity(QStringLiteral("opening"));
        // The probe's open is the only one: why it failed comes back with its result.
        phase_ = Phase::Probe;
        // --type is the window's TYPE=: the mode its first scan probes in (ATI3 for types 1
        // and 2). The run afterwards starts from the Upgrade button's mode, whatever the type.
        session_->ProbePort(spec_.target.com, upgradeTypeOf(spec_.type).value_or(TaSession::RunType));
    }

    // The reason of a failed job, in the words of failureText, with its hint.
    void failed(const JobResult& result, const QString& context = {}) {
        const QString text = result.reason == Reason::PortBusy ? busyPortText(spec_.target.device) : failureText(result);
        const QString hint = result.reason == Reason::PortBusy ? platform::portHolderHint() : failureHint(result);
        // The context is joined on directly, so callers begin it with their own separator, as in
        // "; the settings were not stored".
        fail(context.isEmpty() ? text : QStringLiteral("%1%2").arg(text, context), hint);
    }

    void taken(const JobResult& result) {
        resultPending_ = false;
        if (phase_ == Phase::Done) return;
        if (job_.stopLevel() > 0 && result.outcome != Outcome::Refused) {
            // What the TA confirmed before the stop was acted on is told as it is: an
            // upgrade that ended with its new version read; without --keep-settings, the
            // read after it, which writes nothing.
            if (phase_ == Phase::Upgrade && result.succeeded()) {
                upgradeEnded(result);
                return;
            }
            if (phase_ == Phase::AfterUpgrade && !spec_.keepSettings) {
                afterUpgradeEnded(result);
                return;
            }
            // A transfer that failed while the stop waited for it ends as it would have
            // ended without the stop, interrupted.
            if (result.reason == Reason::TransferFailed) {
                report_.hint = failureHint(result);
                finish(Result::Interrupted, failureText(result) + withoutFirmwareText(result));
                return;
            }
            // A write that ended meanwhile says what it stored (writeResult_).
            stopped();
            return;
        }
        switch (phase_) {
        case Phase::Probe: probeEnded(result); break;
        case Phase::Write: writeEnded(result); break;
        case Phase::Verify: verifyEnded(result); break;
        case Phase::Upgrade: upgradeEnded(result); break;
        case Phase::AfterUpgrade: afterUpgradeEnded(result); break;
        case Phase::Restore: restoreEnded(result); break;
        case Phase::RestoreVerify: restoreVerifyEnded(result); break;
        default: break;
        }
    }

    // The probe's port did not open: a port another program holds is named as in use, any
    // other failure with the port's reason.
    void notOpened(const platform::SerialError& error) {
        const QString& device = spec_.target.device;
        if (platform::heldByAnotherProgram(device, error.code)) {
            report_.hint = platform::portHolderHint();
            finish(spec_.searchSlot ? Result::NotFound : Result::Failed, busyPortText(device));
            return;
        }
        report_.hint = QStringLiteral("'isdn-ta-cli ports' lists the serial devices and whether each opens");
        finish(spec_.searchSlot ? Result::NotFound : Result::Failed,
               QStringLiteral("cannot open %1: %2").arg(device, platform::withPortHolder(error.reason, device)));
    }

    void probeEnded(const JobResult& result) {
        // A terminal server that took the connection but will not speak the COM port option
        // is the probe's failure, told in its words like any other.
        if (result.reason == Reason::PortNotOpened && result.portError &&
            result.portError->code != QSerialPort::UnsupportedOperationError) {
            notOpened(*result.portError);
            return;
        }
        if (!result.succeeded()) {
            if (result.reason == Reason::NoTaFound && spec_.searchSlot) {
                finish(Result::NotFound, QStringLiteral("no TA answered"));
                return;
            }
            // A slot of a search whose line went during the probe has no TA to offer either;
            // the reason still names the loss.
            if (result.reason == Reason::LineLost && spec_.searchSlot) {
                finish(Result::NotFound, failureText(result));
                return;
            }
            failed(result);
            return;
        }
        report_.oldVersion = result.version;
        report_.model = result.model;
        const QString insideText =
            QStringLiteral("the TA is waiting inside its upgrade procedure (its version is unknown)");

        switch (spec_.command) {
        case Command::Detect:
            finish(Result::Succeeded, result.insideUpgrade ? insideText : QString());
            return;
        case Command::Read:
        case Command::Write: {
            if (result.insideUpgrade) {
                fail(insideText + QStringLiteral(": no settings can be read"),
                     QStringLiteral("finish the upgrade with 'isdn-ta-cli upgrade'"));
                return;
            }
            if (!result.settings) {
                fail(QStringLiteral("the settings read-back gave nothing"), {});
                return;
            }
            const SettingValues values = valuesFromReadBack(*result.settings);
            report_.settings = values;
            if (spec_.command == Command::Read) {
                finish(Result::Succeeded, {});
                return;
            }
            const WriteRecord toWrite = recordToWrite(values, spec_.changes);
            if (!toWrite.record) {
                fail(QStringLiteral("nothing written: %1").arg(toWrite.error), {});
                return;
            }
            report_.changes = changesOf(values);
            if (spec_.dryRun) {
                finish(Result::Succeeded, {});
                return;
            }
            record_ = *toWrite.record;
            phase_ = Phase::Write;
            session_->WriteSettings(spec_.target.com, [record = record_] { return record; });
            return;
        }
        case Command::Upgrade:
            if (result.settings && !result.insideUpgrade) report_.settingsBeforeUpgrade = valuesFromReadBack(*result.settings);
            if (upgradeGuarded(result)) return;
            // The Upgrade button's script sends the firmware file alone: no INIT file.
            session_->setUpgradeFile(spec_.firmwareFile);
            phase_ = Phase::Upgrade;
            report_.firmwareLinesSent = 0;
            session_->Upgrade(spec_.target.com);
            return;
        case Command::Ports:
            break;
        }
        finish(Result::Failed, QStringLiteral("nothing to do"));
    }

    std::optional<QString> readValue(const SettingValues& values, SettingId id) const {
        for (const auto& [field, value] : values)
            if (field == id) return value;
        // No value means that the setting was not among those read, which is different from one
        // read as empty.
        return std::nullopt;
    }
    // What the write changes: each value set that differs from what was read.
    std::vector<SettingChange> changesOf(const SettingValues& read) const {
        std::vector<SettingChange> out;
        for (const auto& [id, value] : spec_.changes) {
            // The value asked for is brought to its canonical form first, so another spelling of
            // the value already stored is not listed as a change. A setting that was not read
            // never equals it and is listed without a "before". An empty list does not hold back
            // the write.
            const QString after = canonicalValue(id, value);
            const std::optional<QString> before = readValue(read, id);
            if (before != after) out.push_back({id, before, after});
        }
        return out;
    }

    // Before an upgrade: a TA that already has the file's version is skipped (unless
    // --force); settings to keep must be ones a write can send back; a dry run ends here.
    // True when the job has ended.
    bool upgradeGuarded(const JobResult& probe) {
        const QString& banner = probe.version;
        if (!spec_.force && !probe.insideUpgrade && sameVersion(banner, spec_.fileVersion)) {
            if (!spec_.expectVersion.isEmpty() && !banner.contains(spec_.expectVersion)) {
                fail(QStringLiteral("the TA reports '%1', the version the file names, which does not contain '%2'")
                         .arg(banner, spec_.expectVersion),
                     {});
                return true;
            }
            finish(Result::Skipped, QStringLiteral("the TA already reports %1, the version the file names "
                                                   "(--force upgrades it anyway)")
                                        .arg(banner));
            return true;
        }
        if (spec_.keepSettings && !settingsKeepable(probe)) return true;
        if (!spec_.dryRun) return false;
        if (!spec_.expectVersion.isEmpty() && !spec_.fileVersion.isEmpty() && !spec_.fileVersion.contains(spec_.expectVersion)) {
            fail(QStringLiteral("the file names the version '%1', which does not contain '%2'")
                     .arg(spec_.fileVersion, spec_.expectVersion),
                 {});
            return true;
        }
        finish(Result::Succeeded, {});
        return true;
    }

    // --keep-settings keeps only what it can put back: every setting read, and each value
    // one the write takes. Refused before the upgrade, nothing is lost. False when the job
    // has ended.
    bool settingsKeepable(const JobResult& probe) {
        const QString notKept = QStringLiteral("; nothing was sent after the probe");
        if (probe.insideUpgrade || !report_.settingsBeforeUpgrade) {
            fail(QStringLiteral("the TA is waiting inside its upgrade procedure: it has no settings for --keep-settings "
                                "to keep") + notKept,
                 QStringLiteral("finish the upgrade without --keep-settings"));
            return false;
        }
        QStringList notRead;
        for (const auto& [id, value] : *report_.settingsBeforeUpgrade)
            if (!value) notRead << QLatin1String(settingName(id));
        const WriteRecord toWrite = recordToWrite(*report_.settingsBeforeUpgrade, {});
        if (!notRead.isEmpty() || !toWrite.record) {
            const QString why = !notRead.isEmpty()
                                    ? QStringLiteral("the TA did not give %1").arg(notRead.join(QStringLiteral(", ")))
                                    : toWrite.error;
            fail(QStringLiteral("--keep-settings could not write the settings read back: %1").arg(why) + notKept,
                 QStringLiteral("upgrade without --keep-settings, then write the settings with 'isdn-ta-cli write'"));
            return false;
        }
        record_ = *toWrite.record;
        return true;
    }

    void writeEnded(const JobResult& result) {
        if (!result.succeeded()) {
            failed(result, QStringLiteral("; ") + storedText(result));
            return;
        }
        if (!spec_.verify) {
            finish(Result::Succeeded, {});
            return;
        }
        // What the TA stored is what it now answers: read it back and compare.
        phase_ = Phase::Verify;
        session_->ProbePort(spec_.target.com);
    }

    void verifyEnded(const JobResult& result) {
        // Two cases share this exit: the probe failed, or it succeeded but brought no settings.
        // Only the first has a failure text and hint to pass on.
        if (!result.succeeded() || !result.settings) {
            fail(QStringLiteral("the TA confirmed the store, but its settings could not be read back: %1")
                     .arg(result.succeeded() ? QStringLiteral("no settings") : failureText(result)),
                 result.succeeded() ? QString() : failureHint(result));
            return;
        }
        // Replaced before the comparison, so that the report shows what the TA holds now, even
        // when it differs.
        report_.settings = valuesFromReadBack(*result.settings);
        const QStringList differ = differences(record_, *result.settings);
        if (!differ.isEmpty()) {
            fail(QStringLiteral("the settings read back differ from those written: %1").arg(differ.join(QStringLiteral("; "))),
                 QStringLiteral("the TA did not take every value: check that it is a model this program knows"));
            return;
        }
        finish(Result::Succeeded, {});
    }

    void upgradeEnded(const JobResult& result) {
        if (result.succeeded()) {
            report_.newVersion = result.version;
            report_.versionUnchanged =
                !report_.oldVersion.isEmpty() && result.version.simplified() == report_.oldVersion.simplified();
            if (!spec_.expectVersion.isEmpty() && !result.version.contains(spec_.expectVersion)) {
                // Firmware other than the one meant is given no settings.
                fail(QStringLiteral("after the upgrade the TA reports '%1', which does not contain '%2'%3")
                         .arg(result.version, spec_.expectVersion,
                              spec_.keepSettings ? QStringLiteral("; its settings were not compared") : QString()),
                     QStringLiteral("check that the firmware file is the one meant for this version"));
                return;
            }
            if (!spec_.keepSettings && !report_.settingsBeforeUpgrade) {
                // Found waiting inside its upgrade procedure, the TA gave no settings to
                // compare with: nothing is read for nothing.
                finish(Result::Succeeded, QStringLiteral("its settings were not compared: none were read before the "
                                                         "upgrade (the TA was waiting inside its upgrade procedure)"));
                return;
            }
            // A stop that came as the run ended: what the TA confirmed stands, and nothing
            // more is sent.
            if (job_.stopLevel() > 0) {
                if (spec_.keepSettings)
                    finish(Result::Interrupted,
                           QStringLiteral("stopped before the job was done (%1; its settings were not compared)").arg(upgradedText()));
                else
                    notCompared(QStringLiteral("stopped before the read after the restart"));
                return;
            }
            // The run ended with the TA's answers after its restart: it is up again. Its
            // settings are read (a probe, nothing written) to tell whether they survived.
            phase_ = Phase::AfterUpgrade;
            session_->ProbePort(spec_.target.com);
            return;
        }
        failed(result, withoutFirmwareText(result));
    }

    // Without --keep-settings the upgrade is the job: what the read after the restart
    // found, or why it found nothing, is a warning beside the success the TA confirmed.
    void warnAfterUpgrade(const QString& text) {
        report_.warning = true;
        finish(Result::Succeeded, text);
    }
    void notCompared(const QString& why) {
        warnAfterUpgrade(QStringLiteral("the upgrade succeeded, but the settings could not be compared with those read "
                                        "before it: %1")
                             .arg(why));
    }

    // What the upgrade did, for every failure that follows it: it is never hidden.
    QString upgradedText() const {
        return QStringLiteral("the firmware was upgraded (the TA now reports '%1')").arg(report_.newVersion);
    }

    void afterUpgradeEnded(const JobResult& result) {
        if (!result.succeeded() || !result.settings || result.insideUpgrade) {
            const QString why = !result.succeeded()   ? failureText(result)
                                : result.insideUpgrade ? QStringLiteral("the TA is waiting inside its upgrade procedure")
                                                       : QStringLiteral("the read-back gave nothing");
            if (!spec_.keepSettings) {
                notCompared(QStringLiteral("the read after the restart failed: %1").arg(why));
                return;
            }
            fail(upgradedText() + QStringLiteral(", but its settings could not be read after the restart: %1; "
                                                 "nothing was written back")
                                      .arg(why),
                 result.succeeded() ? QString() : failureHint(result));
            return;
        }
        const SettingValues after = valuesFromReadBack(*result.settings);
        report_.settingsAfterUpgrade = after;
        lost_ = valueDifferences(*report_.settingsBeforeUpgrade, after);
        report_.settingsKept = lost_.isEmpty();
        if (lost_.isEmpty()) {
            finish(Result::Succeeded, {});
            return;
        }
        if (!spec_.keepSettings) {
            warnAfterUpgrade(QStringLiteral("after the restart the TA has other settings than before the upgrade: %1; "
                                            "nothing was written back: 'isdn-ta-cli write' puts them back (or upgrade "
                                            "with --keep-settings)")
                                 .arg(lost_.join(QStringLiteral("; "))));
            return;
        }
        phase_ = Phase::Restore;
        session_->WriteSettings(spec_.target.com, [record = record_] { return record; });
    }

    void restoreEnded(const JobResult& result) {
        if (!result.succeeded()) {
            const QString hint = result.reason == Reason::PortBusy ? platform::portHolderHint() : failureHint(result);
            fail(upgradedText() + QStringLiteral(", but the TA came back with other settings (%1) and the old ones could "
                                                 "not be restored: %2; %3")
                                      .arg(lost_.join(QStringLiteral("; ")), failureText(result), storedText(result)),
                 hint);
            return;
        }
        phase_ = Phase::RestoreVerify;
        session_->ProbePort(spec_.target.com);
    }

    void restoreVerifyEnded(const JobResult& result) {
        if (!result.succeeded() || !result.settings) {
            fail(upgradedText() + QStringLiteral(" and the TA confirmed the store of its old settings, but they could not "
                                                 "be read back: %1")
                                      .arg(result.succeeded() ? QStringLiteral("no settings") : failureText(result)),
                 result.succeeded() ? QString() : failureHint(result));
            return;
        }
        const QStringList differ = differences(record_, *result.settings);
        if (!differ.isEmpty()) {
            fail(upgradedText() + QStringLiteral(", but the settings read back after restoring the old ones differ from "
                                                 "them: %1")
                                      .arg(differ.join(QStringLiteral("; "))),
                 QStringLiteral("the TA did not take every value: check that it is a model this program knows"));
            return;
        }
        report_.settingsRestored = valuesFromReadBack(*result.settings);
        finish(Result::Succeeded, {});
    }

    // A failed upgrade that left the TA erased: the new firmware not whole, or whole at the
    // port but never confirmed by the TA (the transfer's step went unanswered: what the
    // port took may still wait in a buffer on the way, a terminal server's for one).
    bool leftWithoutFirmware(const JobResult& result) {
        if (result.outcome == Outcome::Refused) return false;
        const bool unconfirmed = result.phase == UpgradePhase::Transferred &&
                                 (result.command == "SEND1" || result.command == "SEND3") &&
                                 (result.reason == Reason::NoAnswer || result.reason == Reason::ErrorAnswer ||
                                  result.reason == Reason::LineLost);
        if (unconfirmed) transferUnconfirmed_ = true;
        return unconfirmed || result.phase == UpgradePhase::Erasing;
    }

    // What a failed upgrade adds when it left the TA erased, unless its own words say so.
    QString withoutFirmwareText(const JobResult& result) {
        const bool saidSo = result.why && result.why->text == &i18n::ProgramTexts::TransferStalledErased;
        return leftWithoutFirmware(result) && !saidSo
                   ? QStringLiteral(" (the TA may be left without firmware: run the upgrade again)")
                   : QString();
    }

    // A stop request, between steps.
    void checkStop() {
        const int level = job_.stopLevel();
        if (level == 0 || phase_ == Phase::Done) return;
        // A job has ended and its result waits to be taken: taken() acts on the stop with
        // what the TA confirmed, rather than with a session that has moved on.
        if (resultPending_) return;
        if (level >= 2) {
            const QString left = leftText(session_->upgradePhase());
            session_->Close();
            if (comparingOnly()) {
                notCompared(QStringLiteral("stopped at once during the read after the restart (second signal)"));
                return;
            }
            finish(Result::Interrupted, QStringLiteral("stopped at once (second signal)") + left);
            return;
        }
        if (!session_->stopIsSafe()) {
            if (!deferTold_) {
                deferTold_ = true;
                job_.notice(QStringLiteral("%1: the TA has erased its flash for the new firmware: the transfer is finished "
                                           "first, then the port is closed (a second signal stops at once)")
                                .arg(spec_.target.name),
                            PortJob::Notice::Kind::Important);
            }
            return;
        }
        stopped();
    }

    // Level 1, at a point where the TA can be left: the session tells a TA waiting inside
    // its upgrade procedure "N", as the window's Cancel does, and closes the port. Only an
    // "N" the port took is claimed.
    void stopped() {
        if (comparingOnly()) {
            session_->Stop();
            notCompared(QStringLiteral("stopped during the read after the restart"));
            return;
        }
        const UpgradePhase phase = session_->upgradePhase();
        const bool running = session_->job() == Job::UpgradeRun;
        const bool tellsNo = phase == UpgradePhase::Announced || phase == UpgradePhase::Transferred;
        const QString left = leftText(phase);  // while the job under way still says where it is
        session_->Stop();
        const bool told = tellsNo && session_->upgradePhase() == UpgradePhase::Restarting;
        QString reason;
        if (tellsNo && !told)
            reason = phase == UpgradePhase::Transferred
                         ? QStringLiteral("stopped after the firmware transfer; the port did not take the N that ends "
                                          "the TA's upgrade procedure: the TA may still be waiting inside it (its version "
                                          "was not read)")
                         : QStringLiteral("stopped; the port did not take the N that ends the TA's upgrade procedure: the "
                                          "TA may still be waiting inside it, with its firmware");
        else if (running && phase == UpgradePhase::Announced)
            reason = QStringLiteral("stopped inside the TA's upgrade procedure before the erase: the TA was told N and "
                                    "keeps its firmware");
        else if (running && phase == UpgradePhase::Transferred)
            reason = QStringLiteral("stopped after the firmware transfer: the TA was told N and restarts with the new "
                                    "firmware (its version was not read)");
        else if (running && phase == UpgradePhase::Restarting)
            reason = QStringLiteral("stopped after the TA was told to restart (its new version was not read)");
        else if (phase == UpgradePhase::Announced)
            reason = QStringLiteral("stopped; the TA was waiting inside its upgrade procedure and was told N");
        else
            reason = QStringLiteral("stopped before the job was done") + left;
        finish(Result::Interrupted, reason);
    }

    // The read after a successful upgrade without --keep-settings: the job's work is done,
    // and a stop only leaves the settings not compared.
    bool comparingOnly() const { return phase_ == Phase::AfterUpgrade && !spec_.keepSettings; }

    // What a settings write cut short by a stop left stored: a write that ended says so
    // itself; a store the TA was sent and has not answered may or may not have been made.
    QString cutShortText() const {
        if (writeResult_) {
            if (writeResult_->succeeded()) return QStringLiteral("the TA confirmed the store of the settings, which were not read back");
            return QStringLiteral("the settings write failed: %1").arg(storedText(*writeResult_));
        }
        if (session_ && session_->step() == Step::StoreSent)
            return QStringLiteral("the settings write was cut short while the TA's answer to '%1' was awaited: the settings "
                                  "may or may not be stored; read them back ('isdn-ta-cli read')")
                .arg(QLatin1String(settings::StoreCommand));
        return QStringLiteral("the settings write was cut short: nothing was stored");
    }

    QString leftText(UpgradePhase phase) const {
        if (phase_ == Phase::Write) return QStringLiteral(" (%1)").arg(cutShortText());
        if (phase_ == Phase::Verify) return QStringLiteral(" (the TA confirmed the store of the settings, which were not read back)");
        if (phase_ == Phase::Upgrade && phase == UpgradePhase::Erasing)
            return QStringLiteral(" (the TA may be left without firmware: run the upgrade again)");
        if (phase_ == Phase::AfterUpgrade) return QStringLiteral(" (%1; its settings were not compared)").arg(upgradedText());
        if (phase_ == Phase::Restore && writeResult_) {
            if (writeResult_->succeeded()) return QStringLiteral(" (%1 and the TA confirmed the store of its old settings, "
                                                                 "which were not verified)").arg(upgradedText());
            return QStringLiteral(" (%1; the write of its old settings failed: %2)").arg(upgradedText(), storedText(*writeResult_));
        }
        if (phase_ == Phase::Restore) {
            // The store may be out and unanswered: then nothing is claimed either way.
            const bool storeSent = session_ && session_->step() == Step::StoreSent;
            return QStringLiteral(" (%1; the write of its old settings was cut short: %2)")
                .arg(upgradedText(), storeSent ? QStringLiteral("they may or may not be stored; read them back")
                                               : QStringLiteral("they were not stored"));
        }
        if (phase_ == Phase::RestoreVerify)
            return QStringLiteral(" (%1 and the TA confirmed the store of its old settings, which were not verified)")
                .arg(upgradedText());
        return {};
    }

    void finish(Result result, const QString& reason) {
        if (phase_ == Phase::Done) return;
        phase_ = Phase::Done;
        report_.result = result;
        // Where the run left the TA: erased, and the new firmware not whole.
        report_.flashErased = transferUnconfirmed_ || (session_ && session_->upgradePhase() == UpgradePhase::Erasing);
        report_.reason = reason;
        report_.timeMs = clock_.isValid() ? clock_.elapsed() : 0;
        if (result == Result::Succeeded || result == Result::Skipped) report_.hint.clear();
        progress_.done = true;
        progress_.result = result;
        job_.setReport(report_);
        job_.setProgress(progress_);
        // The result alone: its reason is told once, at the end of the run.
        job_.notice(progressLine(progress_), PortJob::Notice::Kind::Activity);
        loop_->quit();
    }

    PortJob& job_;
    const JobSpec& spec_;
    QEventLoop* loop_ = nullptr;
    QObject* context_ = nullptr;
    TaSession* session_ = nullptr;
    QElapsedTimer clock_;
    Phase phase_ = Phase::Start;
    Progress progress_;
    PortReport report_;
    settings::SettingsRecord record_;  // write: the record sent; --keep-settings: the one to send back
    QStringList lost_;                 // what the restart changed
    std::optional<JobResult> writeResult_;  // the settings write, once it has ended (a stop may come first)
    bool resultPending_ = false;            // a job has ended; taken() has not yet had its result
    int lastTenth_ = -1;
    bool deferTold_ = false;
    bool transferUnconfirmed_ = false;  // the TA never confirmed a transfer the port took whole
    Job shownJob_ = Job::Idle;
    bool portOpened_ = false;  // the first probe's port has opened
};

}  // namespace

// The names are filled in now, so progress() and report() can be asked before the thread runs.
// They come from spec_, as order has been moved from.
PortJob::PortJob(JobSpec order) : spec_(std::move(order)) {
    progress_.port = spec_.target.name;
    progress_.activity = QStringLiteral("waiting");
    report_.port = spec_.target.name;
    report_.device = spec_.target.device;
}

PortJob::~PortJob() {
    // A running QThread must not be destroyed, so the destructor waits. It asks for level 2
    // because level 1 could first wait for a whole firmware transfer. Without start() there is no
    // thread and nothing to do.
    if (thread_) {
        requestStop(2);
        thread_->wait();
    }
}

void PortJob::start() {
    thread_.reset(QThread::create([this] {
        PortWork work(*this, spec_);
        work.run();
        // Set once run() has returned, when the final report is stored and the session closed.
        finished_ = true;
    }));
    thread_->setObjectName(QStringLiteral("job ") + spec_.target.name);
    thread_->start();
}

void PortJob::requestStop(int level) {
    int now = stop_.load();
    // The level only rises: with 2 stored, a request for 1 changes nothing. A failed exchange
    // reloads now, so a higher level set meanwhile by another thread ends the loop.
    while (now < level && !stop_.compare_exchange_weak(now, level)) {
    }
    if (level >= 2) {
        // The mutex keeps the session alive during the call, since run() must take it to withdraw
        // the pointer. Level 1 needs no call; checkStop() finds it.
        std::lock_guard lock(mutex_);
        if (session_) session_->RequestStop();
    }
}

// True when the thread has ended or was never started, false when the time ran out first.
bool PortJob::wait(int ms) { return !thread_ || thread_->wait(QDeadlineTimer(ms)); }

Progress PortJob::progress() const {
    std::lock_guard lock(mutex_);
    return progress_;
}

std::vector<PortJob::Notice> PortJob::takeNotices() {
    std::lock_guard lock(mutex_);
    std::vector<Notice> out;
    // Swapping hands each notice out once and keeps the lock short for the job's thread.
    out.swap(notices_);
    return out;
}

PortReport PortJob::report() const {
    std::lock_guard lock(mutex_);
    return report_;
}

void PortJob::setProgress(const Progress& progress) {
    std::lock_guard lock(mutex_);
    progress_ = progress;
}

void PortJob::notice(const QString& text, Notice::Kind kind) {
    std::lock_guard lock(mutex_);
    notices_.push_back({text, kind});
}

void PortJob::setReport(const PortReport& report) {
    std::lock_guard lock(mutex_);
    report_ = report;
}

void PortJob::setSession(TaSession* session) {
    std::lock_guard lock(mutex_);
    session_ = session;
    // Covers a stop that came before the session existed. requestStop() stores the level before it
    // takes the mutex, so either it finds the pointer or this line finds the level; the request
    // cannot fall between the two.
    if (session && stop_.load() >= 2) session->RequestStop();
}

}  // namespace cli
