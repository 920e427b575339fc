#pragma once
// The --log file: the dialogue of every port, one line per burst of bytes sent or
// delivered and per step of a job, from every session's thread.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <chrono>
#include <mutex>

namespace cli {

class DialogueLog {
public:
    // The clock starts here; times are milliseconds since.
    DialogueLog();
    // False (with the reason in error) when the file cannot be written. "-" is standard
    // output.
    bool open(const QString& path, QString& error);
    bool isOpen() const { return file_.isOpen(); }
    bool toStandardOutput() const { return standardOutput_; }

    // direction: "tx" bytes to the TA, "rx" bytes from it, "--" a step of the job.
    void bytes(const QString& port, const char* direction, const QByteArray& bytes);
    void note(const QString& port, const QString& text);

private:
    void write(const QString& port, const char* direction, const QString& text);

    std::mutex mutex_;
    QFile file_;
    bool standardOutput_ = false;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace cli
