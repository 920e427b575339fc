#pragma once
// The serial component's virtual backend: one open session on a virtual line. Bytes go
// out at the line rate to the attached device; the device's replies come back as line
// events and are gathered into bursts that end after 250 ms of silence or at 22048
// bytes; each burst is handed to the window as a window event (a delivery).
//
//   write --(line rate)--> device.receive --(chunk.atMs)--> gather
//   gather --(250 ms silence, or 22048 bytes at once)--> delivery on the window's thread
//
// A line whose far end stops taking bytes (VirtualPlatform::stopTaking) holds everything
// in the driver up to its room; the rest of a write waits in the port (untakenBytes), and
// all of it goes on when the far end takes bytes again.
//
// A read is always under way, as with the real port's thread: purgeInput() finds nothing
// in the driver and leaves the burst being gathered and the waiting deliveries alone;
// close() ends the read and its bytes are lost. An open that fails keeps its reason
// (openError()), as the real port does.
//
// Private to the virtual backend: tests use VirtualPlatform, not this class.

#include "platform/VirtualPlatform.h"

#include <deque>
#include <limits>
#include <memory>

namespace platform {

class VirtualSerial;

// One virtual COM line: what is attached to it, who holds it open, what was written.
struct VirtualPlatform::PortState {
    std::shared_ptr<VirtualDevice> device;
    bool unopenable = false;
    VirtualSerial* holder = nullptr;  // the backend that has the port open, if any
    bool farEndStopped = false;  // nothing leaves the driver (stopTaking)
    int driverRoom = 0;          // what the driver takes beyond what it holds at the stop
    QByteArray written;
    qint64 writtenEver = 0;  // clearWritten() leaves it
    int openCount = 0;
};

class VirtualSerial : public SerialBackend {
public:
    explicit VirtualSerial(VirtualPlatform& platform);
    ~VirtualSerial() override;

    bool open(int comNumber) override;
    void close() override;
    bool isOpen() const override { return port_ != nullptr; }
    void write(const QByteArray& bytes) override;
    void purgeInput() override;
    void purgeOutput() override;
    int outQueueCount() override;
    qint64 untakenBytes() override { return untaken_.size(); }
    void setDeliverySink(DeliverySink sink) override { sink_ = std::move(sink); }
    void setLineLostSink(LineLostSink sink) override { lostSink_ = std::move(sink); }
    bool lineLost() const override { return lost_; }
    // A virtual port's own reasons: nothing attached, made unopenable, held by another.
    SerialError openError() const override { return openError_; }

    // The line hangs up (VirtualPlatform::hangUp).
    void loseLine();
    // The far end stops or starts taking bytes (VirtualPlatform::stopTaking, resumeTaking).
    void farEndStopped();
    void farEndResumed();

    // A chunk of the device's reply has reached the port.
    void arrive(const QByteArray& bytes);

private:
    // Times on the wire are kept in exact units: one byte takes 25 units, a millisecond
    // has 288, which is 11.52 bytes a millisecond.
    static constexpr qint64 UnitsPerByte = 25;
    static constexpr qint64 UnitsPerMs = 288;
    static_assert(double(UnitsPerMs) / double(UnitsPerByte) == VirtualPlatform::BytesPerMs);

    struct Outgoing {
        qint64 startUnits;  // when its first byte goes on the wire (NotOnTheWire: held)
        QByteArray bytes;
        quint64 eventId;  // the line event that hands it to the device
    };

    // The start of bytes the driver holds while the far end takes none.
    static constexpr qint64 NotOnTheWire = std::numeric_limits<qint64>::max();

    void sendOut(const QByteArray& bytes);
    qint64 driverHeld() const;
    qint64 nowUnits() const;
    int sentOf(const Outgoing& out) const;
    void transmitted();
    void dropUnsent();
    void handToDevice(const QByteArray& bytes);
    void endBurst();
    void deliver(const QByteArray& bytes);

    VirtualPlatform& platform_;
    VirtualPlatform::PortState* port_ = nullptr;
    DeliverySink sink_;
    LineLostSink lostSink_;
    bool lost_ = false;
    SerialError openError_;
    std::deque<Outgoing> outgoing_;
    QByteArray untaken_;       // what the driver had no room for while the far end stopped
    qint64 driverLimit_ = 0;   // what the driver holds at most while it does
    qint64 txBusyUntilUnits_ = 0;
    QByteArray burst_;
    quint64 silenceEvent_ = 0;
    // Deliveries already posted outlive close(), but not this object.
    std::shared_ptr<VirtualSerial*> self_;
};

}  // namespace platform
