#pragma once
// What isdn-ta-cli tells: the report of every port (the table at the end, or one JSON
// object), the progress line of a port, and the lines of the dialogue log. Pure.

#include "cli/SettingNames.h"
#include "core/Job.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace cli {

enum class Result { Succeeded, Failed, Interrupted, NotFound };
const char* resultName(Result result);

// A message box of the dialogue, as a report line.
struct BoxLine {
    QString kind;  // "error" or "warning"
    QString text;
};

struct PortReport {
    QString port;     // as given ("COM3" or a device path)
    QString device;   // the device it stands for
    Result result = Result::Failed;
    QString reason;   // why it failed or what the interruption left; empty on success
    QString model;
    QString oldVersion;
    QString newVersion;
    qint64 timeMs = 0;
    std::vector<BoxLine> boxes;
    std::optional<SettingValues> settings;  // what a read found
};

struct Report {
    QString command;
    std::vector<PortReport> ports;
    bool interrupted = false;
};

// 0 every port succeeded (a detect over all slots: a TA was found and nothing failed);
// 130 interrupted; 1 otherwise.
int exitStatus(const Report& report, bool searchAllSlots);

// One JSON object: command, exit-status, interrupted, and ports[] with port, device,
// result, reason, model, old-version, new-version, time-ms, messages[] and (read) settings.
QByteArray toJson(const Report& report, int status);
// The table: one row per port (port, device, result, old and new version, time), then
// for each port its reason and its messages.
QString formatTable(const Report& report);

// A COM slot as 'ports' shows it.
struct SlotInfo {
    QString port;
    QString device;  // empty: no device on this system
    bool opens = false;
    QString reason;  // why it does not open
};
QString formatSlots(const std::vector<SlotInfo>& comSlots);
QByteArray slotsToJson(const std::vector<SlotInfo>& comSlots);

// A port's progress as one line: port, percentage and line n/N while a file goes out,
// and the status text.
struct Progress {
    QString port;
    QString status;
    int lines = 0;  // lines of the file sent so far
    int total = 0;  // lines of the file; 0 before (or without) a transfer
    bool done = false;
    Result result = Result::Failed;
};
QString progressLine(const Progress& progress);

// Why a job that did not succeed ended, from its result, for a terminal: the command
// and what the TA answered to it, the cause of a line lost, a file's problem.
QString failureText(const JobResult& result);
// "line lost (<reason>)".
QString lineLostText(const QString& reason);

// Bytes for the dialogue log: printable ASCII as it is, backslash as "\\", CR, LF and TAB
// as "\r", "\n", "\t", every other byte as "\xHH".
QString escapeBytes(const QByteArray& bytes);
// A log line: "<ms> <port> <direction> <text>", ms with three decimals.
QString logLine(double ms, const QString& port, const char* direction, const QString& text);

}  // namespace cli
