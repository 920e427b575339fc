#pragma once
// The Telnet side of a network serial port (RFC 854 and RFC 2217, "Telnet Com Port
// Control"), as plain functions over bytes: no socket, no clock, so that it is tested as
// tables and against scripted listeners alike.
//
//   client                                  server (ser2net, a terminal server)
//   greeting():  WILL COM-PORT, WILL/DO BINARY, WILL/DO SGA   -->
//                                       <-- DO COM-PORT (agreed) or DONT (refused)
//   lineSetup(): SB SET-BAUDRATE 115200, SET-DATASIZE 8, SET-PARITY NONE,
//                SET-STOPSIZE 1, SET-CONTROL NONE                              -->
//                                       <-- the same codes + 100 (told, never awaited)
//   escape(data) -->                    <-- TelnetDecoder::feed(): data, replies to send
//   purgeReceive(): SB PURGE-DATA 1 (the server drops what its port has received)  -->
//
// An IAC (255) in the data goes doubled, both ways; the decoder keeps its state between
// reads, so a command or a doubled IAC split across two reads comes out whole. Options
// other than those three are refused, each at most once, so that two sides cannot loop.

#include <QByteArray>
#include <QtGlobal>

#include <array>
#include <vector>

namespace platform::telnet {

inline constexpr quint8 IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
inline constexpr quint8 OptBinary = 0, OptSuppressGoAhead = 3, OptComPort = 44;

// The client's COM-PORT-OPTION commands; the server answers each with its code + 100.
enum class ComPortCommand : quint8 {
    SetBaudRate = 1,
    SetDataSize = 2,
    SetParity = 3,
    SetStopSize = 4,
    SetControl = 5,
    PurgeData = 12,
};
inline constexpr quint8 ServerReplyOffset = 100;
inline constexpr quint8 ParityNone = 1, StopBitsOne = 1, ControlNoFlow = 1, PurgeReceiveBuffer = 1;

// A subnegotiation longer than this is not one this client reads: the rest up to its SE is
// dropped, so that a server that never ends one cannot grow memory.
inline constexpr int MaxSubnegotiationBytes = 64;

// Data with each IAC doubled.
QByteArray escape(const QByteArray& data);

// What the client says first: it will speak COM-PORT-OPTION, and asks for binary both ways
// and no go-ahead (so that a CR goes as it is, without the NUL a plain Telnet line adds).
QByteArray greeting();
// The line settings: 115200 baud, 8 data bits, no parity, 1 stop bit, no flow control.
QByteArray lineSetup(quint32 baudRate);
// The server drops the bytes its port has received and not yet sent on.
QByteArray purgeReceive();
// One COM-PORT-OPTION command with its value (IACs in the value doubled).
QByteArray comPortCommand(ComPortCommand command, const QByteArray& value);

// A server's answer to a COM-PORT-OPTION command: the command it answers and its value.
struct ComPortReply {
    quint8 command = 0;  // the client's code (the server's code - 100)
    QByteArray value;
};

// Reads a Telnet stream: the data, with the commands taken out and answered.
class TelnetDecoder {
public:
    struct Output {
        QByteArray data;     // the serial line's bytes
        QByteArray replies;  // what to send back (option answers), empty when none
        std::vector<ComPortReply> comPortReplies;
    };

    // Where the COM-PORT-OPTION stands: not yet answered, agreed (DO) or refused (DONT).
    enum class ComPort { Pending, Agreed, Refused };

    Output feed(const QByteArray& bytes);
    ComPort comPort() const { return comPort_; }
    // Whether the server sends in binary (else a CR NUL it sends is a CR).
    bool serverBinary() const { return serverBinary_; }
    // Whether the server takes binary from us (else a CR we send goes as CR NUL).
    bool clientBinary() const { return clientBinary_; }
    // Commands and subnegotiations read so far (the stream's traffic besides data).
    qint64 commandCount() const { return commands_; }

private:
    enum class State { Data, Iac, Option, Sub, SubIac };

    void option(quint8 verb, quint8 opt, Output& out);
    void endSubnegotiation(Output& out);

    State state_ = State::Data;
    quint8 verb_ = 0;
    QByteArray sub_;
    bool subOverflow_ = false;
    bool lastWasCr_ = false;
    ComPort comPort_ = ComPort::Pending;
    bool serverBinary_ = false;
    bool clientBinary_ = false;
    std::array<bool, 256> refusedDo_{};    // DONT sent for the option once
    std::array<bool, 256> refusedWill_{};  // WONT sent for the option once
    qint64 commands_ = 0;
};

// Data to send when the server has not agreed to binary from us: a CR alone goes as CR NUL.
QByteArray toNetworkVirtualTerminal(const QByteArray& data);

}  // namespace platform::telnet
