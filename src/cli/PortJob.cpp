#include "cli/PortJob.h"

#include "cli/DialogueLog.h"
#include "core/Dialogue.h"
#include "core/Lists.h"
#include "core/Session.h"
#include "i18n/Texts.h"
#include "platform/QtCorePlatform.h"
#include "platform/QtSerial.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <optional>

namespace cli {

namespace {

constexpr int StopPollMs = 50;

// The script lines of the Upgrade button's run (WorkMode 2) that the stop rules look at.
constexpr int AtupgLine = 0;    // "ATUPG": the TA enters its upgrade procedure
constexpr int EraseLine = 1;    // "Y": the TA erases its flash and waits for the file
constexpr int TransferLine = 2; // "SEND3": the file
constexpr int ResetLine = 3;    // "N": the TA restarts with what it has

void fillEnglishTexts(StatusTexts& s) { s = statusTextsOf(i18n::textsFor(i18n::EnglishIndex).status); }

// The TA's answer to ATI5 in the console the read-back leaves.
QString modelFrom(const QStringList& lines) {
    const dialogue::ConsoleMatch match = dialogue::searchConsole(lines, 0, "ATI5");
    if (match.line == 0 || !match.lastLine) return {};
    const QString model = QString::fromLatin1(*match.lastLine).trimmed();
    for (const QString& code : design::ResponseListItems())
        if (model == code) return {};
    return model;
}

// The command of a line of the upgrade script.
QString upgradeCommand(int line) {
    const QStringList script = design::ListBox3Items();
    if (line < 0 || line >= script.size()) return {};
    return script[line].section(QLatin1Char(';'), 0, 0);
}

// The work of one job, on its thread: the session's observer and the steps between jobs.
class PortWork : public SessionObserver {
public:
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
        host_ = &host;
        host.setDevicePathForCom(spec_.target.com, spec_.target.device);
        host.setMessageSink([this](platform::BoxKind kind, const QString& text) { box(kind, text); });
        TaSession session(host, *this);
        session_ = &session;
        fillEnglishTexts(session.StatusText);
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
    void statusShown(const QString& text) override {
        lastStatus_ = text;
        progress_.status = text;
        const QString loading = session_->StatusText.MsgLoading + QStringLiteral(" ...");
        if (text.startsWith(loading)) {
            const QStringList counts = text.mid(loading.size()).split(QLatin1Char('/'));
            progress_.lines = counts.value(0).toInt();
            progress_.total = counts.value(1).toInt();
            // Plain output: a line at each tenth of the file, not one per firmware line.
            const int tenth = progress_.total > 0 ? progress_.lines * 10 / progress_.total : 0;
            if (tenth != lastTenth_ || progress_.lines == 1) {
                lastTenth_ = tenth;
                job_.notice(progressLine(progress_), false);
            }
        } else {
            job_.notice(progressLine(progress_), false);
        }
        job_.setProgress(progress_);
    }
    void messageBox(platform::BoxKind kind, const QString& text) override { box(kind, text); }
    void versionShown(VersionRow row, const QString& text) override {
        (row == VersionRow::Old ? oldVersion_ : newVersion_) = text;
    }
    void portShown(int /*com*/) override {}
    void gaugeRange(int /*maxValue*/) override {}
    void gaugeProgress(int /*value*/) override {}
    void consoleAdded(const QString& /*text*/) override {}
    void consoleCleared() override {}
    void repaintNow(bool /*progressOnly*/) override {}
    void scriptLineSelected(ScriptId /*list*/, int /*index*/) override {}
    void settingsRead(const settings::ReadBack& values) override { readBack_ = values; }
    settings::SettingsRecord settingsToWrite() override { return record_; }
    void writeNoticeDone() override {}
    void jobStep(Job job, const char* step, int index) override {
        // The machine stays awake while an upgrade runs (one inhibitor for the process).
        if (host_) host_->stayAwake(job == Job::UpgradeRun);
        if (spec_.log)
            spec_.log->note(spec_.target.name, QStringLiteral("%1 %2 %3").arg(QLatin1String(jobName(job)), QLatin1String(step)).arg(index));
        lastStep_ = QLatin1String(step);
        if (lastStep_ == QLatin1String("line lost")) lineLost_ = true;
        if (job == Job::UpgradeRun && lastStep_ == QLatin1String("send")) lastSent_ = index;
        // The job's end is taken up once the handler that ended it has returned (a box
        // may still follow it).
        if (job == Job::Idle && phase_ != Phase::Done && !endQueued_) {
            endQueued_ = true;
            QMetaObject::invokeMethod(context_, [this] { jobEnded(); }, Qt::QueuedConnection);
        }
    }

private:
    enum class Phase { Start, Probe, Write, Upgrade, Done };

    void box(platform::BoxKind kind, const QString& text) {
        const QString kindName = kind == platform::BoxKind::Error ? QStringLiteral("error") : QStringLiteral("warning");
        report_.boxes.push_back({kindName, text});
        QString line = text;
        line.replace(QLatin1Char('\r'), QLatin1Char(' '));
        job_.notice(QStringLiteral("%1: message (%2): %3").arg(spec_.target.name, kindName, line), true);
    }

    QString comText() const { return QStringLiteral("COM%1").arg(spec_.target.com); }

    // What the boxes since `from` said, in one line; empty when none came.
    QString boxesSince(size_t from) const {
        QStringList texts;
        for (size_t i = from; i < report_.boxes.size(); ++i) texts << report_.boxes[i].text;
        QString text = texts.join(QStringLiteral("; "));
        text.replace(QLatin1Char('\r'), QLatin1Char(' '));
        return text;
    }

    void begin() {
        clock_.start();
        const QString why = platform::openFailureReason(spec_.target.device);
        if (!why.isEmpty()) {
            finish(spec_.searchSlot ? Result::NotFound : Result::Failed,
                   QStringLiteral("cannot open %1: %2").arg(spec_.target.device, why));
            return;
        }
        phase_ = Phase::Probe;
        boxesBefore_ = report_.boxes.size();
        session_->ProbePort(spec_.target.com);
    }

    void jobEnded() {
        endQueued_ = false;
        if (phase_ == Phase::Done) return;
        if (job_.stopLevel() > 0) {
            stopped();
            return;
        }
        switch (phase_) {
        case Phase::Probe: probeEnded(); break;
        case Phase::Write: writeEnded(); break;
        case Phase::Upgrade: upgradeEnded(); break;
        default: break;
        }
    }

    void probeEnded() {
        const bool found = session_->ModemFound == 1;
        const bool insideUpgrade = session_->CancelRequested > 0;
        if (!found && lineLost_) {
            finish(Result::Failed, QStringLiteral("%1 on %2").arg(lineLostText(session_->LostLineReason()), spec_.target.device));
            return;
        }
        if (!found) {
            const QString said = boxesSince(boxesBefore_);
            finish(spec_.searchSlot ? Result::NotFound : Result::Failed,
                   QStringLiteral("no TA answered on %1%2").arg(spec_.target.device, said.isEmpty() ? QString() : QStringLiteral(" (") + said + QLatin1Char(')')));
            return;
        }
        report_.oldVersion = oldVersion_;
        report_.model = modelFrom(session_->Console().Lines());
        const QString readError = readBack_ && readBack_->Error ? *readBack_->Error : QString();
        const QString insideText =
            QStringLiteral("the TA is waiting inside its upgrade procedure (its version is unknown)");

        switch (spec_.command) {
        case Command::Detect:
            finish(Result::Succeeded, insideUpgrade ? insideText : QString());
            return;
        case Command::Read:
        case Command::Write: {
            if (insideUpgrade) {
                finish(Result::Failed, insideText + QStringLiteral(": no settings can be read; finish it with 'upgrade'"));
                return;
            }
            if (!readBack_ || !readError.isEmpty()) {
                finish(Result::Failed, QStringLiteral("the settings read-back failed: %1").arg(readError.isEmpty() ? QStringLiteral("no answer") : readError));
                return;
            }
            const SettingValues values = valuesFromReadBack(*readBack_);
            if (spec_.command == Command::Read) {
                report_.settings = values;
                finish(Result::Succeeded, {});
                return;
            }
            const WriteRecord toWrite = recordToWrite(values, spec_.changes);
            if (!toWrite.record) {
                finish(Result::Failed, QStringLiteral("nothing written: %1").arg(toWrite.error));
                return;
            }
            record_ = *toWrite.record;
            phase_ = Phase::Write;
            boxesBefore_ = report_.boxes.size();
            if (!session_->Button2Click(comText()))
                finish(Result::Failed, QStringLiteral("the write could not start: %1").arg(boxesSince(boxesBefore_)));
            return;
        }
        case Command::Upgrade:
            session_->UpgradeFileName = spec_.firmwareFile;
            session_->InitFileName = spec_.initFile;
            // As the window's TYPE=: the mode the session starts from (the Upgrade run
            // itself always follows the Upgrade button's script).
            if (spec_.type > 0) session_->WorkMode = uint8_t(spec_.type - 1);
            phase_ = Phase::Upgrade;
            boxesBefore_ = report_.boxes.size();
            session_->UPGRADEClick(comText());
            if (session_->job() != Job::UpgradeRun) finish(Result::Failed, QStringLiteral("the upgrade did not start: %1").arg(lastStatus_));
            return;
        case Command::Ports:
            break;
        }
        finish(Result::Failed, QStringLiteral("nothing to do"));
    }

    void writeEnded() {
        const QString said = boxesSince(boxesBefore_);
        if (lineLost_)
            finish(Result::Failed, QStringLiteral("%1: the write was abandoned; the settings were not stored")
                                       .arg(lineLostText(session_->LostLineReason())));
        else if (!said.isEmpty())
            finish(Result::Failed, QStringLiteral("the write was abandoned: %1").arg(said));
        else if (lastStep_ == QLatin1String("write closed"))
            finish(Result::Succeeded, {});
        else
            finish(Result::Failed, QStringLiteral("the write ended at its step '%1'").arg(lastStep_));
    }

    void upgradeEnded() {
        if (lastStep_ == QLatin1String("done") && lastStatus_ == session_->StatusText.MsgUpgradeDone) {
            report_.newVersion = newVersion_;
            finish(Result::Succeeded, {});
            return;
        }
        UpgradeEnd end;
        end.lastStep = lastStep_;
        end.status = lastStatus_;
        end.boxes = boxesSince(boxesBefore_);
        end.command = upgradeCommand(lastSent_);
        end.scriptLine = lastSent_ + 1;
        end.lostReason = session_->LostLineReason();
        finish(Result::Failed, upgradeFailure(end));
    }

    // A stop request, between steps.
    void checkStop() {
        const int level = job_.stopLevel();
        if (level == 0 || phase_ == Phase::Done) return;
        if (level >= 2) {
            session_->Close();
            finish(Result::Interrupted, QStringLiteral("stopped at once (second signal)") + leftText());
            return;
        }
        if (phase_ == Phase::Upgrade && session_->job() == Job::UpgradeRun && lastSent_ == EraseLine) {
            if (!deferTold_) {
                deferTold_ = true;
                job_.notice(QStringLiteral("%1: the TA has erased its flash for the new firmware: the transfer is finished "
                                           "first, then the port is closed (a second signal stops at once)")
                                .arg(spec_.target.name),
                            true);
            }
            return;
        }
        stopped();
    }

    // Level 1, at a point where the TA can be left: a TA waiting inside its upgrade
    // procedure is told "N" as the window's Cancel tells it; then the port is closed.
    void stopped() {
        QString reason;
        const bool running = phase_ == Phase::Upgrade && session_->job() == Job::UpgradeRun;
        if (running && (lastSent_ == AtupgLine || lastSent_ == TransferLine)) {
            session_->CancelRequested = 1;
            reason = lastSent_ == AtupgLine
                         ? QStringLiteral("stopped inside the TA's upgrade procedure before the erase: the TA was told N and "
                                          "keeps its firmware")
                         : QStringLiteral("stopped after the firmware transfer: the TA was told N and restarts with the new "
                                          "firmware (its version was not read)");
        } else if (running && lastSent_ >= ResetLine) {
            reason = QStringLiteral("stopped after the TA was told to restart (its new version was not read)");
        } else if (session_->CancelRequested > 0) {
            reason = QStringLiteral("stopped; the TA was waiting inside its upgrade procedure and was told N");
        } else {
            reason = QStringLiteral("stopped before the job was done") + leftText();
        }
        // Cancel sends "N" only to a TA known to be waiting inside its procedure.
        session_->CancelClick();
        session_->Close();
        finish(Result::Interrupted, reason);
    }

    QString leftText() const {
        if (phase_ == Phase::Write) return QStringLiteral(" (the settings write was cut short: nothing was stored)");
        if (phase_ == Phase::Upgrade && lastSent_ >= EraseLine && lastSent_ <= TransferLine)
            return QStringLiteral(" (the TA may be left without firmware: run the upgrade again)");
        return {};
    }

    void finish(Result result, const QString& reason) {
        if (phase_ == Phase::Done) return;
        phase_ = Phase::Done;
        report_.result = result;
        report_.reason = reason;
        if (report_.oldVersion.isEmpty() && result == Result::Interrupted) report_.oldVersion = oldVersion_;
        report_.timeMs = clock_.isValid() ? clock_.elapsed() : 0;
        progress_.done = true;
        progress_.result = result;
        if (!reason.isEmpty()) progress_.status = reason;
        job_.setReport(report_);
        job_.setProgress(progress_);
        job_.notice(QStringLiteral("%1: %2%3").arg(spec_.target.name, QLatin1String(resultName(result)),
                                                   reason.isEmpty() ? QString() : QStringLiteral(": ") + reason),
                    true);
        loop_->quit();
    }

    PortJob& job_;
    const JobSpec& spec_;
    QEventLoop* loop_ = nullptr;
    QObject* context_ = nullptr;
    TaSession* session_ = nullptr;
    platform::QtCorePlatform* host_ = nullptr;  // the session's, while run() lasts
    QElapsedTimer clock_;
    Phase phase_ = Phase::Start;
    Progress progress_;
    PortReport report_;
    QString lastStatus_;
    QString lastStep_;
    QString oldVersion_, newVersion_;
    std::optional<settings::ReadBack> readBack_;
    settings::SettingsRecord record_;
    size_t boxesBefore_ = 0;
    int lastSent_ = -1;
    int lastTenth_ = -1;
    bool endQueued_ = false;
    bool deferTold_ = false;
    bool lineLost_ = false;  // the session lost the line during this job
};

}  // namespace

PortJob::PortJob(JobSpec order) : spec_(std::move(order)) {
    progress_.port = spec_.target.name;
    progress_.status = QStringLiteral("waiting");
    report_.port = spec_.target.name;
    report_.device = spec_.target.device;
}

PortJob::~PortJob() {
    if (thread_) {
        requestStop(2);
        thread_->wait();
    }
}

void PortJob::start() {
    thread_.reset(QThread::create([this] {
        PortWork work(*this, spec_);
        work.run();
        finished_ = true;
    }));
    thread_->setObjectName(QStringLiteral("job ") + spec_.target.name);
    thread_->start();
}

void PortJob::requestStop(int level) {
    int now = stop_.load();
    while (now < level && !stop_.compare_exchange_weak(now, level)) {
    }
    if (level >= 2) {
        std::lock_guard lock(mutex_);
        if (session_) session_->RequestStop();
    }
}

bool PortJob::wait(int ms) { return !thread_ || thread_->wait(QDeadlineTimer(ms)); }

Progress PortJob::progress() const {
    std::lock_guard lock(mutex_);
    return progress_;
}

std::vector<PortJob::Notice> PortJob::takeNotices() {
    std::lock_guard lock(mutex_);
    std::vector<Notice> out;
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

void PortJob::notice(const QString& text, bool important) {
    std::lock_guard lock(mutex_);
    notices_.push_back({text, important});
}

void PortJob::setReport(const PortReport& report) {
    std::lock_guard lock(mutex_);
    report_ = report;
}

void PortJob::setSession(TaSession* session) {
    std::lock_guard lock(mutex_);
    session_ = session;
    if (session && stop_.load() >= 2) session->RequestStop();
}

}  // namespace cli
