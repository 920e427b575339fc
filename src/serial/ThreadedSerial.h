#pragma once
// What a serial backend with a port thread of its own is, whatever the port: the local
// device (QtSerial) and the network port (NetSerial) differ only in how they open, read,
// write and purge, and fill in a PortWorker for that. Everything else is here:
//
//   ThreadedSerial (owner's thread)               PortWorker (port's thread)
//   open     -- start the thread, blocking call -->  the backend's open
//   write    -- the backend's direct write, or queued, in order -->  send
//   purge    -- the backend's choice (queued or blocking) -->  the backend's purge
//   close    -- queued shutdown -->                  the backend's close; the thread ends
//   outQueueCount = our queue + the port object's buffer + the system's queue
//                                                    bytes: burst, 250 ms silence or 22048
//   delivery sink  <-- SerialMailbox, one turn at a time --  hand(burst)
//   line-lost sink <-- SerialMailbox, last --        lose(cause): the cause is kept at
//                                                    once (lineLostReason), the notice
//                                                    follows what came before it
//
// A reply stays the bytes the port read (QByteArray, shared, not copied) from the read to
// the delivery sink. Nothing is printed.

#include "platform/Platform.h"
#include "serial/SerialMailbox.h"

#include <QObject>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QThread;
class QTimer;

namespace platform {

// A read ends after this much silence once a byte has come...
inline constexpr int BurstSilenceMs = 250;
// ...or when this many bytes have gathered.
inline constexpr int BurstMaxBytes = 22048;
inline constexpr int LineBaudRate = 115200;
// How long close() waits for the port's thread before ending it.
inline constexpr int CloseWaitMs = 10000;

namespace serialdetail {

// What the owner's thread reads of the port thread's work without waiting for it.
struct Shared {
    std::atomic<qint64> queued{0};      // handed to write(), not yet given to the port object
    std::atomic<qint64> portBuffer{0};  // the port object's unsent bytes, as last seen
    std::mutex handleMutex;             // held while the handle is asked or closed
    qintptr handle = -1;                // the open port's descriptor, -1 when none
    std::atomic<bool> lineLost{false};  // the line is gone until the port is closed
    QString lostReason;                 // why, under handleMutex
    std::atomic<int> generation{0};     // counts the opens
    SerialMailbox mailbox;
};

// The port's side; everything of it runs on the port's thread, after attach().
class PortWorker : public QObject {
public:
    using Post = std::function<void(SerialMailbox::Mail)>;

    PortWorker();
    ~PortWorker() override;
    PortWorker(const PortWorker&) = delete;
    PortWorker& operator=(const PortWorker&) = delete;

    // Before the worker moves to its thread.
    void attach(std::shared_ptr<Shared> shared, Post post, int generation);

    void write(const QByteArray& bytes);
    virtual void purgeInput() = 0;
    virtual void purgeOutput() = 0;
    // Drops the burst, ends the port (closeDevice) and its timer.
    void shutdown();

protected:
    // The bytes to the port object, when the line is up.
    virtual void send(const QByteArray& bytes) = 0;
    // The port object's unsent bytes; 0 when the line is down.
    virtual qint64 unsentBytes() const = 0;
    // Ends and frees the port object, for good (close()).
    virtual void closeDevice() = 0;
    // After a loss, before the notice: takes up what the port still holds; false when
    // the port is gone already and there is nothing to tell.
    virtual bool takeLast() = 0;
    // After a loss: closes the port object; what it holds unsent is dropped.
    virtual void endLine() = 0;

    // From here on, a burst ends after BurstSilenceMs without a byte.
    void startSilenceTimer();
    // Adds bytes to the burst; a notice (a line-error text) hands the burst and then the
    // notice over at once.
    void gather(const QByteArray& bytes, const QByteArray& notice = {});
    void handBurst();
    // The line is gone, for the given cause: nothing more is sent from now on, and what came
    // before is handed over before the notice. Only the first cause counts.
    void lose(const QString& cause);
    bool failed() const { return failed_; }
    void publishHandle(qintptr handle);
    void notePortBuffer();
    Shared& shared() const { return *shared_; }

private:
    void hand(QByteArray bytes);
    void dropLine(const QString& cause);

    std::shared_ptr<Shared> shared_;
    Post post_;
    int generation_ = 0;
    QTimer* silence_ = nullptr;
    QByteArray burst_;
    bool failed_ = false;
};

}  // namespace serialdetail

class ThreadedSerial : public SerialBackend {
public:
    // The device (or address) of COM<n>.
    using DevicePathFn = std::function<QString(int comNumber)>;

    ~ThreadedSerial() override;
    ThreadedSerial(const ThreadedSerial&) = delete;
    ThreadedSerial& operator=(const ThreadedSerial&) = delete;

    void close() override;
    bool isOpen() const override { return thread_ != nullptr; }
    void write(const QByteArray& bytes) override;
    void purgeOutput() override;
    int outQueueCount() override;
    qint64 untakenBytes() override;
    void setDeliverySink(DeliverySink sink) override;
    void setLineLostSink(LineLostSink sink) override;
    bool lineLost() const override;
    QString lineLostReason() const override;
    QString openError() const override { return openError_; }

    // The device (or address) of the last open that found one, open or not.
    QString device() const { return device_; }
    // Received bytes handed to the owner's thread and not yet delivered (at most
    // MaxWaitingBytes); may be asked while that thread is held.
    qint64 waitingBytes() const;
    // Received bytes the bound dropped since the last open; may be asked at any time.
    qint64 droppedBytes() const;

protected:
    explicit ThreadedSerial(DevicePathFn devicePath);

    const DevicePathFn& devicePath() const { return devicePath_; }
    void setDevice(const QString& device) { device_ = device; }
    void setOpenError(const QString& error) { openError_ = error; }
    serialdetail::Shared& shared() const { return *shared_; }

    // Starts the port's thread named `name` with the worker (taken over) and runs openPort
    // on that thread; it returns why the port did not open, empty when it did. On a failure
    // the thread is ended again and the reason returned.
    QString startPort(const QString& name, serialdetail::PortWorker* worker, const std::function<QString()>& openPort);
    // How many of the bytes the backend wrote at once from this thread (none by default),
    // when nothing written before still waits; the rest is queued for the port's thread.
    virtual qsizetype writeAtOnce(const QByteArray& bytes);
    // Runs on the port's thread: queued (in order with the writes) or waited for.
    enum class Wait { No, Yes };
    void onPort(Wait wait, void (serialdetail::PortWorker::*call)());

private:
    void stopThread();

    DevicePathFn devicePath_;
    // Lives on the thread that created the backend (the window's or a session's), so
    // deliveries, posted to it, are handled there; none is handled once the backend is gone.
    std::unique_ptr<QObject> receiver_;
    std::shared_ptr<DeliverySink> sink_;
    std::shared_ptr<LineLostSink> lostSink_;
    std::shared_ptr<serialdetail::Shared> shared_;
    std::unique_ptr<QThread> thread_;
    serialdetail::PortWorker* worker_ = nullptr;  // lives on thread_, deleted after it ends
    QString device_;
    QString openError_;
    qint64 droppedBeforeOpen_ = 0;  // the mailbox's count when the last open began
};

}  // namespace platform
