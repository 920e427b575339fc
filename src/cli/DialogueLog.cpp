#include "cli/DialogueLog.h"

#include "cli/Report.h"
#include "platform/CommandLineFiles.h"
#include "platform/Terminal.h"

#include <QFile>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace cli {

struct DialogueLog::Shared {
    std::mutex mutex;
    std::condition_variable wake;     // a line queued, or the end
    std::condition_variable written;  // the thread has written what it took
    std::deque<QByteArray> queue;
    qint64 queuedBytes = 0;
    bool writing = false;  // the thread is writing lines it took from the queue
    bool stop = false;
    bool gaveUp = false;   // finish() stopped waiting for a log that took nothing
    qint64 lostLines = 0;
    QString writeError;
    QFile file;
    std::thread thread;

    // The log's thread: takes what is queued, writes it, and again, until the end.
    void run() {
        for (;;) {
            std::deque<QByteArray> batch;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stop || !queue.empty(); });
                if (queue.empty()) return;
                batch.swap(queue);
                queuedBytes = 0;
                writing = true;
            }
            QByteArray bytes;
            for (const QByteArray& line : batch) bytes += line;
            // A batch at a time reaches the file: a log of a run that is cut off keeps its end.
            const bool ok = file.write(bytes) == bytes.size() && file.flush();
            {
                std::lock_guard lock(mutex);
                writing = false;
                if (!ok) {
                    lostLines += qint64(batch.size());
                    if (writeError.isEmpty()) writeError = file.errorString();
                }
            }
            written.notify_all();
        }
    }
};

DialogueLog::DialogueLog() : shared_(std::make_shared<Shared>()), start_(std::chrono::steady_clock::now()) {}

DialogueLog::~DialogueLog() { finish(std::chrono::seconds(2)); }

bool DialogueLog::open(const QString& path, QString& error) {
    QFile& file = shared_->file;
    if (path == QLatin1String("-")) {
        standardOutput_ = file.open(stdout, QIODevice::WriteOnly);
        if (!standardOutput_) {
            error = file.errorString();
            return false;
        }
    } else if (!platform::openOutputFile(file, path, error)) {
        return false;
    }
    open_ = true;
    shared_->thread = std::thread([shared = shared_] { shared->run(); });
    return true;
}

void DialogueLog::bytes(const QString& port, const char* direction, const QByteArray& data) {
    write(port, direction, escapeBytes(data));
}

void DialogueLog::note(const QString& port, const QString& text) {
    write(port, "--", shownFile_ ? shownFile_->shownIn(text) : text);
}

void DialogueLog::write(const QString& port, const char* direction, const QString& text) {
    if (!open_) return;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
    QByteArray line = logLine(ms, port, direction, text).toUtf8();
    Shared& s = *shared_;
    {
        std::lock_guard lock(s.mutex);
        // The caller is a session in the middle of its dialogue: it never waits for the log.
        if (s.stop || s.queuedBytes + line.size() > MaxQueuedBytes) {
            ++s.lostLines;
            return;
        }
        s.queuedBytes += line.size();
        s.queue.push_back(std::move(line));
    }
    s.wake.notify_one();
}

void DialogueLog::finish(std::chrono::milliseconds limit) {
    Shared& s = *shared_;
    if (!s.thread.joinable()) return;
    {
        std::unique_lock lock(s.mutex);
        const auto done = [&s] { return s.queue.empty() && !s.writing; };
        // Each batch written starts the wait anew: a slow log is waited for, a stuck one not.
        while (!done()) {
            if (s.written.wait_for(lock, limit) == std::cv_status::timeout && !done() && s.writing) {
                s.gaveUp = true;
                s.lostLines += qint64(s.queue.size());
                s.queue.clear();
                s.queuedBytes = 0;
                break;
            }
        }
        s.stop = true;
    }
    s.wake.notify_all();
    // A thread held in a write that never returns is left to the end of the process; it
    // keeps what it uses.
    if (s.gaveUp)
        s.thread.detach();
    else
        s.thread.join();
}

QString DialogueLog::lost() const {
    Shared& s = *shared_;
    std::lock_guard lock(s.mutex);
    if (s.lostLines == 0 && !s.gaveUp) return {};
    const QString why = !s.writeError.isEmpty() ? s.writeError
                        : s.gaveUp              ? QStringLiteral("the log took nothing more")
                                                : QStringLiteral("the log did not keep up");
    return QStringLiteral("%1 lines of the log were lost: %2").arg(s.lostLines).arg(why);
}

}  // namespace cli
