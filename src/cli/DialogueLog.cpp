/*
 * Turns the calls of many session threads into timestamped lines of one file: bytes() and note()
 * both end in write(), which formats the line first and holds the mutex just for the write and
 * flush. open() takes no lock, so it has to come before the threads start logging.
 */
#include "cli/DialogueLog.h"

#include "cli/Report.h"

namespace cli {

DialogueLog::DialogueLog() : start_(std::chrono::steady_clock::now()) {}

bool DialogueLog::open(const QString& path, QString& error) {
    if (path == QLatin1String("-")) {
        standardOutput_ = file_.open(stdout, QIODevice::WriteOnly);
        if (standardOutput_) return true;
        error = file_.errorString();
        return false;
    }
    file_.setFileName(path);
    if (file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) return true;
    error = file_.errorString();
    return false;
}

void DialogueLog::bytes(const QString& port, const char* direction, const QByteArray& data) {
    write(port, direction, escapeBytes(data));
}

void DialogueLog::note(const QString& port, const QString& text) { write(port, "--", text); }

void DialogueLog::write(const QString& port, const char* direction, const QString& text) {
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
    const QByteArray line = logLine(ms, port, direction, text).toUtf8();
    std::lock_guard lock(mutex_);
    // A log that was not opened, or failed to open, drops its lines without an error.
    if (!file_.isOpen()) return;
    file_.write(line);
    // A line at a time reaches the file: a log of a run that is cut off keeps its end.
    file_.flush();
}

}  // namespace cli
