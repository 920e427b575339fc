#pragma once
// The --log file: the dialogue of every port, one line per burst of bytes sent or
// delivered and per step of a job, from every session's thread.
//
//   a session's thread  bytes/note --> queue (bounded; a line that finds it full is
//                                      dropped and counted) --> returns at once
//   the log's thread    queue --> write, flush, a batch at a time
//   the end             finish: the queue written out, or given up after a while
//
// A log that cannot keep up (a FIFO whose reader stopped, a slow disk) never holds a
// session: a firmware transfer goes on at its own pace. A log that cannot be written (a
// full disk, a reader gone) loses lines; lost() then says so for the exit status.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>

namespace platform {
class CommandLineFile;
}

namespace cli {

class DialogueLog {
public:
    // At most this many bytes wait for the log's thread.
    static constexpr qint64 MaxQueuedBytes = 8 << 20;

    // The clock starts here; times are milliseconds since.
    DialogueLog();
    // Gives the log's thread what finish() gives it, if finish() was not called.
    ~DialogueLog();
    DialogueLog(const DialogueLog&) = delete;
    DialogueLog& operator=(const DialogueLog&) = delete;

    // False (with the reason in error) when the file cannot be written, a FIFO that no
    // program reads among them. "-" is standard output.
    bool open(const QString& path, QString& error);
    bool isOpen() const { return open_; }
    bool toStandardOutput() const { return standardOutput_; }

    // The notes name file as its user named it, not by the path the session reads it
    // through (platform::CommandLineFile::shownIn). Before the jobs start; file outlives them.
    void nameAsShown(const platform::CommandLineFile* file) { shownFile_ = file; }

    // direction: "tx" bytes to the TA, "rx" bytes from it, "--" a step of the job.
    void bytes(const QString& port, const char* direction, const QByteArray& bytes);
    void note(const QString& port, const QString& text);

    // Waits until every line queued is written, or for at most limit while the log takes
    // nothing; then no more lines are taken.
    void finish(std::chrono::milliseconds limit);
    // Empty when every line reached the log; else what was lost and why.
    QString lost() const;

private:
    void write(const QString& port, const char* direction, const QString& text);

    struct Shared;  // the queue and the file, shared with the log's thread
    std::shared_ptr<Shared> shared_;
    bool open_ = false;
    bool standardOutput_ = false;
    const platform::CommandLineFile* shownFile_ = nullptr;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace cli
