#pragma once
// What a serial port is to the code above it (CommPort, the session): one device, opened by
// its COM number, whose deliveries and lost line come back through sinks. ThreadedSerial is
// the real one, VirtualSerial the tests'.

#include "serial/SerialError.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>

namespace platform {

// One serial device. Deliveries (bursts of received bytes, or a line-error text) reach
// the sink on the thread that created the backend (the window's, or a session's), in
// order, through the dispatch point.
class SerialBackend {
public:
    using DeliverySink = std::function<void(const QByteArray&)>;
    virtual ~SerialBackend() = default;
    // Opens COM<comNumber> exclusively at 115200 8N1; false when it cannot be opened.
    virtual bool open(int comNumber) = 0;
    // Why the last open() of a closed backend failed: the system's word for it and one line
    // that names the port (and its device) with a hint where the system's reason alone does
    // not help; empty (NoError) once an open succeeds. Nothing is printed: the program shows
    // it where its user looks.
    virtual SerialError openError() const = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Copies the bytes and queues them; returns at once. Bytes of successive calls go out
    // in call order.
    virtual void write(const QByteArray& bytes) = 0;
    virtual void purgeInput() = 0;
    virtual void purgeOutput() = 0;
    // Bytes written but not yet on the wire (our queue and the driver's).
    virtual int outQueueCount() = 0;
    // Bytes written that the system has not taken yet: they still wait in this program
    // (our queue, the port object's buffer). At 0 the system holds every byte written; a
    // write the system took only part of leaves the rest here. A backend that hands each
    // write to its device whole keeps the default.
    virtual qint64 untakenBytes() { return 0; }
    virtual void setDeliverySink(DeliverySink sink) = 0;

    // Told once, on the thread that created the backend and after the last delivery, when
    // the line is gone for good (the device hung up or was removed). From then until
    // close() nothing is read and nothing is sent.
    using LineLostSink = std::function<void(const QString& reason)>;
    virtual void setLineLostSink(LineLostSink sink) = 0;
    // True once the line is gone; may be asked while that thread is held.
    virtual bool lineLost() const = 0;
    // Why the line is gone, once lineLost() is true: what the line-lost sink will be told,
    // for a caller that learns of the loss while its thread is held (a transfer). Empty
    // where the backend does not tell it.
    virtual QString lineLostReason() const { return {}; }
};

}  // namespace platform
