#pragma once
// The serial port a COM slot names, served on a thread of its own: a local device (QSerialPort,
// LocalPort.cpp) or a port on a terminal server (QTcpSocket, "rfc2217://" and "socket://"
// addresses, NetPort.cpp). The slot's device is looked up once per open, and that open gets
// the worker that serves it; the local and the network worker differ only in how they open,
// read, write and purge. Everything else is here:
//
//   open(COMn) --> device of COMn --> "rfc2217://..." / "socket://..." --> network worker
//                                 --> anything else                    --> local worker
//
//   ThreadedSerial (owner's thread)               PortWorker (port's thread)
//   open     -- start the thread, blocking call -->  the worker's open
//   write    -- the driver at once, or queued, in order -->  send
//   purge    -- the worker's choice (queued or blocking) -->  the worker's purge
//   close    -- queued shutdown -->                  the worker's close; the thread ends
//   outQueueCount = our queue + the port object's buffer + the system's queue
//                                                    bytes: burst, 250 ms silence or 22048
//   delivery sink  <-- SerialMailbox, one turn at a time --  hand(burst)
//   line-lost sink <-- SerialMailbox, last --        lose(cause): the cause is kept at
//                                                    once (lineLostReason), the notice
//                                                    follows what came before it
//
// A turn of the owner's thread takes one mail. Where the owner's thread is held with its
// events let in (the window's holds, see HoldGate.h), a gate can be set: while it must wait,
// the mail stays in the mailbox, within its bound, and the turn waits at the gate behind what
// fell due before it.
//
// A reply stays the bytes the port read (QByteArray, shared, not copied) from the read to
// the delivery sink. Nothing is printed. A program that shows its user what goes wrong with
// a port (the window: standard error) sets a teller; it is told, one line each, an open
// failure once per port and scan, a lost line when its notice comes, and the first bytes the
// mailbox's bound drops, once per open. Without one, nothing is told.

#include "serial/SerialBackend.h"
#include "serial/PortMap.h"
#include "serial/SerialMailbox.h"

#include <QObject>
#include <QtGlobal>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QThread;
class QTimer;

namespace platform {

class HoldGate;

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

// The owner's side of the hand-over (ThreadedSerial.cpp).
struct Turns;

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
    using TellFn = std::function<void(const QString& line)>;

    // devicePath: the device of COM<n>; the port map (devicePathForCom) when none is given.
    explicit ThreadedSerial(DevicePathFn devicePath = {});
    ~ThreadedSerial() override;
    ThreadedSerial(const ThreadedSerial&) = delete;
    ThreadedSerial& operator=(const ThreadedSerial&) = delete;

    void setTeller(TellFn tell);
    // The hold gate of the owner's thread (QtPlatform's); set it before the first open.
    void setGate(std::shared_ptr<HoldGate> gate);

    // "COM3 (/dev/ttyUSB0) cannot be opened: <the system's reason><hint>",
    // "COM9: no device on this system; set ISDN_TA_COM9 to the device's path", or
    // "COM3 (rfc2217://ts1:4001) cannot be opened: connection refused".
    bool open(int comNumber) override;
    SerialError openError() const override { return openError_; }
    void close() override;
    bool isOpen() const override { return thread_ != nullptr; }
    void write(const QByteArray& bytes) override;
    void purgeInput() override;
    void purgeOutput() override;
    int outQueueCount() override;
    qint64 untakenBytes() override;
    void setDeliverySink(DeliverySink sink) override;
    void setLineLostSink(LineLostSink sink) override;
    bool lineLost() const override;
    QString lineLostReason() const override;

    // The device (or address) of the last open that found one, open or not.
    QString device() const { return device_; }
    // Received bytes handed to the owner's thread and not yet delivered (at most
    // MaxWaitingBytes); may be asked while that thread is held.
    qint64 waitingBytes() const;
    // Received bytes the bound dropped since the last open; may be asked at any time.
    qint64 droppedBytes() const;

protected:
    // Starts the port's thread named `name` with the worker (taken over) and runs openPort
    // on that thread; it returns why the port did not open (its code and reason), empty when
    // it did. On a failure the thread is ended again and the reason returned. waitMs > 0: an
    // open that has not answered by then fails ("did not answer its open within 3 s",
    // TimeoutError), so that a wedged driver cannot hold the session for ever.
    SerialError startPort(const QString& name, serialdetail::PortWorker* worker,
                          std::function<SerialError()> openPort, int waitMs);

private:
    // The worker of the open under way: a local device (LocalPort.cpp) or a network port
    // (NetPort.cpp). Each says why the port did not open, empty (NoError) when it did.
    enum class Kind { Local, Net };
    SerialError openLocal(const QString& port, const QString& device);
    SerialError openNet(const QString& port, const QString& device, const NetAddress& address);
    // A local port's writes go to the driver from this thread while nothing waits before
    // them; how many it took (LocalPort.cpp).
    qsizetype writeToDriver(const QByteArray& bytes);
    void purgeLocalInput();

    // The thread of an open that did not answer in time is left to it: once the open
    // returns, the worker closes what it opened and the thread ends. A later open of this
    // backend starts with state of its own.
    void leaveThread();
    // Runs on the port's thread: queued (in order with the writes) or waited for.
    enum class Wait { No, Yes };
    void onPort(Wait wait, void (serialdetail::PortWorker::*call)());
    void stopThread();

    DevicePathFn devicePath_;
    // The owner's side of the hand-over (the sinks, the teller, the gate); shared with the
    // turns posted to the owner's thread, none of which runs once the backend is gone.
    std::shared_ptr<serialdetail::Turns> turns_;
    std::shared_ptr<serialdetail::Shared> shared_;
    std::unique_ptr<QThread> thread_;
    serialdetail::PortWorker* worker_ = nullptr;  // lives on thread_, deleted after it ends
    Kind kind_ = Kind::Local;
    QString device_;
    SerialError openError_;
    std::array<bool, 10> told_{};  // by COM number: an open failure told since the scan began
};

}  // namespace platform
