#pragma once
// The TA session on the virtual backend, with an observer that records what it is told:
// no window, no widget. What a user sees is what the observer got.

// The TA model's header goes before any Qt header (TaDevice.h includes it first).
#include "support/TaDevice.h"

#include "core/Session.h"
#include "model/Firmware.h"
#include "support/SerialPrinters.h"
#include "support/ScriptedDevice.h"
#include "support/UpgradeProbePlatform.h"
#include "wording/SessionWords.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// What the system says when a file is not there ("No such file or directory" on POSIX
// systems, "The system cannot find the file specified." on Windows), as a box shows it.
inline QString missingFileReason(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString() : file.errorString();
}

struct RecordedStep {
    Job job;
    std::string step;
    int index;
    bool operator==(const RecordedStep&) const = default;
};

inline void PrintTo(const RecordedStep& s, std::ostream* os) {
    *os << '(' << jobName(s.job) << ", " << s.step << ", " << s.index << ')';
}

struct ObservedBox {
    platform::BoxKind kind;
    QString text;
};

// The English text of the status slot that words a moment or a box, without its values.
inline QString englishOf(StatusMoment moment) {
    return QString::fromUtf8(i18n::textsFor(i18n::EnglishIndex).status.*wording::slotOf(moment));
}
inline QString englishOf(BoxMessage message) {
    return QString::fromUtf8(i18n::textsFor(i18n::EnglishIndex).status.*wording::slotOf(message));
}

class RecordingObserver : public SessionObserver, public SessionView {
public:
    // Worded in English as isdn-ta-cli words them; the events kept as they came.
    void statusShown(const StatusEvent& event) override {
        events.push_back(event);
        statuses << wording::english(event);
    }
    void boxShown(const SessionBox& box) override {
        sessionBoxes.push_back(box);
        boxes.push_back({box.kind, wording::english(box)});
    }
    void programBox(platform::BoxKind kind, const std::vector<i18n::Message>& lines) override {
        boxes.push_back({kind, wording::english(lines)});
    }
    void valueRefusedBox(const settings::Refusal& refusal) override {
        boxes.push_back({platform::BoxKind::Error, wording::english(refusal)});
    }
    void versionShown(VersionRow row, const QString& text) override { versions.emplace_back(row, text); }
    void portShown(int com) override { ports.push_back(com); }
    void gaugeRange(int maxValue) override { gaugeMax = maxValue; }
    void gaugeProgress(int value) override {
        gauge = value;
        if (onGaugeProgress) onGaugeProgress(value);
    }
    void consoleAdded(const QString& text) override { console << text; }
    void consoleCleared() override { ++consoleClears; }
    void repaintNow(bool /*progressOnly*/) override { ++repaints; }
    void scriptLineSelected(ScriptId list, int index) override { scriptLines.emplace_back(list, index); }
    void settingsRead(const settings::ReadBack& values) override { reads.push_back(values); }
    void writeNoticeDone() override { ++noticesDone; }
    void transferProgress(int line, int total) override { progress.emplace_back(line, total); }
    void jobStep(Job job, Step step, int index) override { steps.push_back({job, stepName(step), index}); }
    void jobEnded(const JobResult& result) override { results.push_back(result); }

    // What a write sends, asked at each of its steps: toWrite as it stands then.
    settings::SettingsRecord settingsToWrite() {
        ++writeAsks;
        return toWrite;
    }

    // The text the row shows now: the last one it was given.
    QString version(VersionRow row) const {
        for (auto it = versions.rbegin(); it != versions.rend(); ++it)
            if (it->first == row) return it->second;
        return {};
    }

    QStringList statuses;
    std::vector<StatusEvent> events;
    std::vector<ObservedBox> boxes;         // every box, worded
    std::vector<SessionBox> sessionBoxes;   // the boxes of the TA's failures, as they came
    std::vector<std::pair<VersionRow, QString>> versions;
    std::vector<int> ports;
    int gaugeMax = -1;
    int gauge = -1;
    QStringList console;  // every delivery the console was given, clears aside
    int consoleClears = 0;
    int repaints = 0;
    std::vector<std::pair<ScriptId, int>> scriptLines;
    std::vector<settings::ReadBack> reads;
    settings::SettingsRecord toWrite;  // what settingsToWrite() answers
    int writeAsks = 0;
    int noticesDone = 0;
    std::vector<RecordedStep> steps;
    std::vector<JobResult> results;
    std::vector<std::pair<int, int>> progress;  // (line, total) of each transfer step
    // Called at each gauge position, while a transfer holds the session's thread.
    std::function<void(int)> onGaugeProgress;
};

class SessionFixture : public ::testing::Test {
public:
    static constexpr int TaCom = 3;  // where the tests put the TA

protected:
    std::shared_ptr<TaDevice> attachTa(int com = TaCom, sim::TaOptions options = {}) {
        auto device = std::make_shared<TaDevice>(std::move(options));
        vp.attach(com, device);
        return device;
    }

    // A device that answers from a table (support/ScriptedDevice.h) on COM<com>.
    std::shared_ptr<ScriptedDevice> attachScripted(int com = TaCom) {
        auto device = std::make_shared<ScriptedDevice>();
        vp.attach(com, device);
        return device;
    }

    // The write's source of settings: the observer's record at each step.
    TaSession::SettingsSource recordSource() {
        return [this] { return observer.settingsToWrite(); };
    }

    // The result of the job that ended last.
    const JobResult& lastResult() const {
        static const JobResult none;
        return observer.results.empty() ? none : observer.results.back();
    }

    void runUntil(const std::function<bool()>& condition, qint64 limitMs) {
        ASSERT_TRUE(vp.runUntil(condition, limitMs)) << "condition not reached within " << limitMs << " virtual ms";
    }

    // A box the user was shown: one the session raised, or the error box of a step that
    // threw (the dispatch point shows those through the platform).
    bool boxShown(const QString& text) const {
        for (const ObservedBox& box : observer.boxes)
            if (box.text == text) return true;
        for (const platform::RecordedBox& box : vp.boxes())
            if (box.text == text) return true;
        return false;
    }

    int boxCount() const { return int(observer.boxes.size() + vp.boxes().size()); }

    // A port of COM1..COM8 that the session holds open.
    bool anyPortOpen() const {
        for (int com = 1; com <= 8; ++com)
            if (vp.isPortOpen(com)) return true;
        return false;
    }

    QString lastStatus() const { return observer.statuses.isEmpty() ? QString() : observer.statuses.back(); }

    // A file of the given bytes in the test's own folder; its full path.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            ADD_FAILURE() << "cannot write " << path.toStdString();
        return path;
    }

    // Runs until the session writes these bytes (from write fromWrite on); the time of
    // that write, -1 when it never comes.
    qint64 runUntilWritten(const QByteArray& bytes, size_t fromWrite = 0, qint64 limitMs = 120000) {
        qint64 at = -1;
        const auto found = [&] {
            for (const auto& w : vp.writesFrom(fromWrite))
                if (w.bytes == bytes) {
                    at = w.atMs;
                    return true;
                }
            return false;
        };
        EXPECT_TRUE(vp.runUntil(found, limitMs)) << "never written: " << bytes.toStdString();
        return at;
    }

    // A valid S-record file whose S0 header carries the version; its full path.
    QString writeFirmware(int lines, const std::string& version) {
        sim::FirmwareLayout layout;
        layout.lines = lines;
        layout.version = version;
        const QByteArray text = QByteArray::fromStdString(sim::generateFirmware(layout));
        const QString path = dir.filePath(QStringLiteral("fw.s37"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            ADD_FAILURE() << "cannot write " << path.toStdString();
        return path;
    }

    QTemporaryDir dir;
    // Every write recorded with its time: the timing of the dialogue is what the TA sees.
    UpgradeProbePlatform vp;
    RecordingObserver observer;
    TaSession session{vp, observer, &observer};
};
