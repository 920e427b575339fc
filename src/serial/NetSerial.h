#pragma once
// The serial component's network backend: a port on a terminal server or a ser2net host,
// reached with RFC 2217 (Telnet with the COM port option) or as a raw TCP stream. Its shape
// is QtSerial's, on the same ThreadedSerial: a QTcpSocket served by a thread of its own,
// deliveries posted back to the thread that created the backend through a bounded
// SerialMailbox, the same 250 ms burst rule.
//
//   NetSerial (owner's thread) --> NetWorker (socket's thread, QTcpSocket, TCP_NODELAY)
//       open: connect (at most ConnectTimeoutMs); RFC 2217: the greeting, the server's
//             DO COM-PORT (at most OptionAnswerMs), the line settings (never awaited)
//       write: IACs doubled --> socket          readyRead: Telnet decoded --> burst
//   NetWorker --> SerialMailbox --> delivery / line-lost sink (owner's thread)
//
// A refused connection, an unknown host, a connect that times out and a server that will
// not speak the COM port option are open failures (openError()); a connection the server
// closes or resets afterwards is a lost line with its cause. Nothing is printed.

#include "serial/PortMap.h"
#include "serial/ThreadedSerial.h"

namespace platform {

// How long a connect may take before the port counts as not opening.
inline constexpr int ConnectTimeoutMs = 3000;
// How long an RFC 2217 server may take to agree to the COM port option.
inline constexpr int OptionAnswerMs = 2000;

// Connects to the address and closes again, within ConnectTimeoutMs: empty when it connects,
// else why not ("connection refused", "host not found", ...).
QString netConnectFailure(const QString& address);

class NetSerial : public ThreadedSerial {
public:
    // The address of COM<n> ("rfc2217://HOST:PORT" or "socket://HOST:PORT").
    using DevicePathFn = ThreadedSerial::DevicePathFn;

    explicit NetSerial(DevicePathFn devicePath);
    ~NetSerial() override;

    // Fails with "COM3 (rfc2217://ts1:4001) cannot be opened: connection refused".
    bool open(int comNumber) override;
    // Drops what this side has received and not yet read; over RFC 2217 the server also
    // drops what its port has received.
    void purgeInput() override;
    // Over RFC 2217 the server drops what it has not yet sent to its port (ThreadedSerial
    // asks the worker, and waits for it).
};

}  // namespace platform
