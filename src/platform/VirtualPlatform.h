#pragma once
// The virtual backend for tests: a virtual millisecond clock and one ordered event queue.
// Timers, serial deliveries and the replies of simulated devices are events in that queue;
// nothing sleeps. Message boxes and dialogs are recorded or scripted, and every status
// text and box is kept in order for assertions. A box can be held open for a virtual time
// as a user reading it would: its modal loop runs the window's events meanwhile (timer
// ticks, deliveries), as the real box's event loop does, and then OK is pressed.
//
// Two kinds of events: window events (timer ticks, deliveries) run on the "window's
// thread" and never while a handler holds it; line events (a device's bytes arriving at
// the port, the 250 ms end of a burst) belong to the serial component's own thread and
// also run during holdMs(), as the reader thread does while the window's thread is held.

#include "platform/Platform.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace platform {

// A device on a virtual serial port (the TA model, or a scripted device in a test).
class VirtualDevice {
public:
    struct Chunk {
        qint64 atMs;       // virtual time at which the bytes reach the port
        QByteArray bytes;
    };
    virtual ~VirtualDevice() = default;
    // Bytes from the program, arriving at nowMs; returns the device's replies.
    virtual std::vector<Chunk> receive(const QByteArray& bytes, qint64 nowMs) = 0;
    // The port was opened or closed by the program.
    virtual void opened(qint64 /*nowMs*/) {}
    virtual void closed(qint64 /*nowMs*/) {}
};

struct RecordedBox {
    BoxKind kind;
    QString text;
    qint64 atMs;           // when it opened
    qint64 closedAtMs;     // when OK was pressed (the same moment unless held open)
    qint64 writtenBefore;  // bytes the program had written to every port when it opened
    qint64 writtenWhileOpen;  // bytes it wrote to any port while it was open
};

class VirtualPlatform : public Platform {
public:
    // Line speed used for the transmit queue: 115200 baud, 10 bits a byte.
    static constexpr double BytesPerMs = 11.52;
    static constexpr int BurstSilenceMs = 250;
    static constexpr int BurstMaxBytes = 22048;

    VirtualPlatform();
    ~VirtualPlatform() override;

    // ---- Platform
    qint64 nowMs() override { return now_; }
    void holdMs(int ms) override;
    std::unique_ptr<TimerBackend> createTimer(std::function<void()> onFire) override;
    std::unique_ptr<SerialBackend> createSerial() override;
    // Recorded as it opens, held open as holdBoxesOpen says (its modal loop runs the window's
    // events meanwhile), then answered.
    void showMessage(BoxKind kind, const QString& text) override;
    std::optional<QString> runOpenDialog(const OpenDialogSettings& settings) override;
    // Counted, and run at once.
    void repaintNow(const std::function<void()>& paint) override;
    quint16 userLanguageId() override { return languageId_; }
    void statusShown(const QString& text) override;

    // ---- driving virtual time
    // Runs every event due within the next ms milliseconds, in order; the clock ends at
    // now + ms.
    void advance(qint64 ms);
    // Runs events until the condition holds (checked after each event) or limitMs pass;
    // returns whether the condition holds.
    bool runUntil(const std::function<bool()>& condition, qint64 limitMs);

    // ---- the simulated world
    void attach(int comNumber, std::shared_ptr<VirtualDevice> device);
    void detach(int comNumber);
    // The line of COM<n> hangs up now: what has arrived is still delivered, then the
    // backend holding the port is told the line is lost; nothing more goes either way.
    void hangUp(int comNumber);
    // The far end of COM<n> stops taking bytes (a TA or terminal server that stops reading):
    // from now on nothing leaves the port's driver, which takes at most roomBytes more; the
    // rest of a write waits in the port (untakenBytes), as in a real port object's buffer.
    // What was on the wire still arrives. Holds across opens until resumeTaking.
    void stopTaking(int comNumber, int roomBytes);
    // The far end takes bytes again: what waited goes on, in order, at the line rate.
    void resumeTaking(int comNumber);
    // A device that cannot be opened (busy, no permission) although it exists.
    void setUnopenable(int comNumber, bool unopenable);
    void setUserLanguageId(quint16 id) { languageId_ = id; }
    // Everything the program wrote to the port of this COM number, in order.
    QByteArray written(int comNumber) const;
    void clearWritten(int comNumber);
    // How often a port was opened.
    int openCount(int comNumber) const;
    bool isPortOpen(int comNumber) const;

    // ---- message boxes
    // Every box from now on stays open for ms of virtual time before its OK is pressed;
    // 0 (the start) answers each at once.
    void holdBoxesOpen(qint64 ms) { boxHoldMs_ = ms; }
    // Bytes written to every port so far.
    qint64 writtenTotal() const;

    // ---- what the window showed
    // In the order they opened.
    const std::vector<RecordedBox>& boxes() const { return boxes_; }
    const QStringList& statusTexts() const { return status_; }
    int repaintCount() const { return repaints_; }
    // Answers for the next open-file dialogs, in order; nothing queued means cancel.
    void queueDialogAnswer(std::optional<QString> answer) { dialogAnswers_.push_back(std::move(answer)); }
    const std::vector<OpenDialogSettings>& dialogsShown() const { return dialogs_; }

    // ---- used by the backends
    enum class Kind { Window, Line };
    quint64 schedule(qint64 atMs, Kind kind, std::function<void()> fn);
    void cancel(quint64 id);

    struct PortState;  // one virtual serial line
    PortState& port(int comNumber);

private:
    struct Event {
        qint64 at;
        quint64 seq;
        Kind kind;
        std::function<void()> fn;
    };
    bool runNextDue(qint64 until, bool lineOnly);

    qint64 now_ = 0;
    quint64 nextSeq_ = 1;
    std::map<std::pair<qint64, quint64>, Event> queue_;
    std::map<quint64, std::pair<qint64, quint64>> byId_;
    int holdDepth_ = 0;
    std::map<int, std::unique_ptr<PortState>> ports_;
    std::vector<RecordedBox> boxes_;
    qint64 boxHoldMs_ = 0;
    QStringList status_;
    int repaints_ = 0;
    quint16 languageId_ = 0x0409;
    std::deque<std::optional<QString>> dialogAnswers_;
    std::vector<OpenDialogSettings> dialogs_;
};

}  // namespace platform
