#pragma once
// What isdn-ta-cli tells: the report of every port (the table at the end, or one JSON
// object), the progress line of a port, and the lines of the dialogue log. Pure.

#include "cli/FirmwareFacts.h"
#include "cli/SettingNames.h"
#include "core/Job.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace cli {

// Skipped: an upgrade not run because the TA already has the file's version.
enum class Result { Succeeded, Failed, Interrupted, NotFound, Skipped };
const char* resultName(Result result);

// A setting a write changes: as read (nothing when the TA did not give it), as sent.
struct SettingChange {
    SettingId id;
    std::optional<QString> before;
    QString after;
};

struct PortReport {
    QString port;     // as given ("COM3" or a device path)
    QString device;   // the device it stands for
    Result result = Result::Failed;
    // Why it failed, was skipped, or what the interruption left; on success a note, or
    // the warning below, or empty.
    QString reason;
    // A success whose reason is a warning: the settings an upgrade changed, or could not
    // compare. The terminal tells it with the failures; the JSON has it as the reason.
    bool warning = false;
    QString hint;     // with a failure: what to try
    QString model;
    QString oldVersion;  // the TA's banner before (detect, read, write: its only one)
    QString newVersion;  // after an upgrade
    bool versionUnchanged = false;  // an upgrade after which the TA reports the old version
    // Upgrade: the firmware lines the port took whole, once the run began; null otherwise.
    std::optional<int> firmwareLinesSent;
    bool flashErased = false;  // the run left the TA with its flash erased, the new firmware not whole
    qint64 timeMs = 0;
    std::optional<SettingValues> settings;  // what the last read of the TA found
    std::vector<SettingChange> changes;     // write: what it changes (a dry run: would)
    // Upgrade: the settings its probe read before the run (null: none read); after an
    // upgrade the TA confirmed, those read after its restart (null: the read failed or was
    // not made) and whether they were the same (null: not compared); with --keep-settings
    // the old ones written back, stored and read back alike.
    std::optional<SettingValues> settingsBeforeUpgrade;
    std::optional<SettingValues> settingsAfterUpgrade;
    std::optional<bool> settingsKept;
    std::optional<SettingValues> settingsRestored;
};

struct Report {
    QString command;
    QDateTime started;
    bool dryRun = false;
    std::optional<FileFacts> firmware;  // upgrade
    std::vector<PortReport> ports;
    bool interrupted = false;
};

// 0 every port succeeded or was skipped (a detect over all slots: a TA was found and
// nothing failed); 130 interrupted; 1 otherwise.
int exitStatus(const Report& report, bool searchAllSlots);
// Instead of 0: every port did as reported, but standard output, standard error or the
// log could not take all that was written to it.
constexpr int OutputLostStatus = 3;

// The JSON format's number: raised only when a key is removed or changes its meaning.
constexpr int JsonFormat = 1;
// "2026-12-18T09:30:00+01:00": ISO 8601, always with the offset from UTC.
QString isoTime(const QDateTime& time);

// One JSON object (see isdn-ta-cli(1), JSON FORMAT): format, program, program-version,
// started, command, dry-run, exit-status, interrupted, firmware, init (always null), and
// ports[] with port, device, result, reason, hint, model, old-version(-number),
// new-version(-number), version-unchanged, firmware-lines-sent, flash-erased, time-ms,
// settings, changes, settings-before-upgrade, settings-after-upgrade, settings-kept and
// settings-restored. What is missing is null.
QByteArray toJson(const Report& report, int status);
// A usage error or refused input as JSON: format, program, program-version, command
// (null when none was understood), error, exit-status.
QByteArray errorJson(const QString& command, const QString& error, int status);
// The table: one row per port (port, device, result, old and new version, time), then
// for each port its model, its notes (a skipped upgrade, a version that did not change,
// the settings an upgrade kept or restored) and, for a write, its changes. Failures and
// warnings are not in it: failureLines and warningLines tell them.
QString formatTable(const Report& report);
// One line per port that failed or was interrupted: the port, its device, what went
// wrong and what to try.
QString failureLines(const Report& report);
// One line per port that succeeded with a warning: the port, its device, "warning:" and
// the warning.
QString warningLines(const Report& report);
// "3 ports: 2 succeeded, 1 failed" (with the dry run said).
QString summaryLine(const Report& report);

// A COM slot as 'ports' shows it.
struct SlotInfo {
    QString port;
    QString device;  // empty: no device on this system
    bool opens = false;
    QString reason;  // why it does not open
};
QString formatSlots(const std::vector<SlotInfo>& comSlots);
QByteArray slotsToJson(const std::vector<SlotInfo>& comSlots, const QDateTime& started);

// A port's progress as one line: port, percentage and line n/N while a file goes out,
// and what it does in the program's own words (never the window's status texts); at the
// end only its result, whose reason is told once, at the end of the run.
struct Progress {
    QString port;
    QString activity;  // "probing", "upgrading", ...
    int lines = 0;  // lines of the file sent so far
    int total = 0;  // lines of the file; 0 before (or without) a transfer
    bool done = false;
    Result result = Result::Failed;
};
QString progressLine(const Progress& progress);

// Why a job that did not succeed ended, from its result, for a terminal: the command
// and what the TA answered to it, the cause of a line lost, a file's problem.
QString failureText(const JobResult& result);
// What to try after such a failure (power, cable, the port list, ModemManager); empty when
// nothing helps more than running it again. The busy-port hint is platform::portHolderHint().
QString failureHint(const JobResult& result);
// "line lost (<reason>)".
QString lineLostText(const QString& reason);

// Bytes for the dialogue log: printable ASCII as it is, backslash as "\\", CR, LF and TAB
// as "\r", "\n", "\t", every other byte as "\xHH".
QString escapeBytes(const QByteArray& bytes);
// A log line: "<ms> <port> <direction> <text>", ms with three decimals.
QString logLine(double ms, const QString& port, const char* direction, const QString& text);

}  // namespace cli
