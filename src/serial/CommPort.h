#pragma once
// The serial component Comm1: the operations the window uses on its serial port. The
// bytes move on the backend's own thread; deliveries reach OnReceiveData on the window's
// thread, one call per burst, through the dispatch point. Its failures are data: why an
// open failed (OpenError) and why the line went (the line-lost handler's reason).

#include "platform/Host.h"
#include "serial/SerialBackend.h"

namespace platform {

class CommPort {
public:
    using ReceiveFn = std::function<void(const char* buffer, int bufferLength)>;

    explicit CommPort(Host& host);
    ~CommPort();
    CommPort(const CommPort&) = delete;
    CommPort& operator=(const CommPort&) = delete;

    int Port = 1;  // COM number used by the next OpenPort

    // False when the port is already open or the device cannot be opened; false changes
    // nothing.
    bool OpenPort();
    // Why the last OpenPort() that reached the device failed, in words (see
    // SerialBackend::openError); empty once one succeeds.
    QString OpenError() const;
    // The same with the system's word for it, for a caller that decides on it.
    SerialError OpenFailure() const;
    // Discards unread input and unsent output; does nothing when closed.
    void ClosePort();
    bool IsOpen() const;
    // Copies the bytes and returns at once; false, with nothing sent, when closed or when
    // the line is lost.
    bool WriteData(const char* data, int count);
    void PurgeInput();
    void PurgeOutput();
    // Holds the window's thread; no event is handled meanwhile.
    void WaitMs(int ms);
    int OutQueueCount();
    // Of those, the bytes the system has not taken yet (see SerialBackend::untakenBytes).
    qint64 UntakenCount();
    // True once the open port's line is gone (hung up, device removed) until it is closed.
    bool LineLost() const;
    // Why, once LineLost() is true (empty where the backend does not tell).
    QString LineLostReason() const;
    // Called on the window's thread when the line is lost, after the last delivery.
    void setLineLostHandler(SerialBackend::LineLostSink fn) { lineLost_ = std::move(fn); }

    // The installed receive handler; Buffer holds BufferLength bytes and one extra zero
    // byte, valid only during the call.
    void setReceiveHandler(ReceiveFn fn) { receive_ = std::move(fn); }

    // An optional tap on the line (a dialogue log): told of the bytes WriteData hands to
    // the port and of each delivery before its handler runs. Unset, it costs one test.
    enum class Direction { Sent, Received };
    using TapFn = std::function<void(Direction direction, const QByteArray& bytes)>;
    void setTap(TapFn fn) { tap_ = std::move(fn); }

private:
    Host& host_;
    std::unique_ptr<SerialBackend> backend_;
    ReceiveFn receive_;
    SerialBackend::LineLostSink lineLost_;
    TapFn tap_;
};

// The text delivered in place of data when the driver reports line errors:
// "Comm Event: CE_FRAME and CE_OVERRUN, EvtMask = 10".
QByteArray lineErrorText(quint32 errorWord);

}  // namespace platform
