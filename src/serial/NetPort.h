#pragma once
// A network port: a port on a terminal server or a ser2net host, reached with RFC 2217
// (Telnet with the COM port option) or as a raw TCP stream. Its shape is the local device's,
// on the same ThreadedSerial: a QTcpSocket served by the port's thread, deliveries posted
// back to the thread that created the port through a bounded SerialMailbox, the same 250 ms
// burst rule.
//
//   ThreadedSerial (owner's thread) --> NetWorker (socket's thread, QTcpSocket, TCP_NODELAY)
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

}  // namespace platform
