// The Telnet side of a network serial port: escaping, the client's commands, and the
// decoder's state machine (see Rfc2217.h).
//
//   Data --IAC--> Iac --IAC--> Data (one 255 of data)
//                     --WILL/WONT/DO/DONT--> Option --opt--> Data (answered)
//                     --SB--> Sub --IAC--> SubIac --SE--> Data (subnegotiation read)
//                                                 --IAC--> Sub (one 255 of its value)
//                     --other command--> Data (passed over)

#include "serial/Rfc2217.h"

namespace platform::telnet {

namespace {

constexpr quint8 CR = 13, NUL = 0;

// The options this client wants on both sides; every other one is refused.
bool wantedHere(quint8 opt) { return opt == OptComPort || opt == OptBinary || opt == OptSuppressGoAhead; }
bool wantedThere(quint8 opt) { return opt == OptBinary || opt == OptSuppressGoAhead; }

QByteArray command(quint8 verb, quint8 opt) {
    QByteArray bytes;
    bytes.append(char(IAC)).append(char(verb)).append(char(opt));
    return bytes;
}

QByteArray bigEndian32(quint32 value) {
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = char((value >> (8 * (3 - i))) & 0xff);
    return bytes;
}

}  // namespace

QByteArray escape(const QByteArray& data) {
    if (!data.contains(char(IAC))) return data;
    QByteArray out;
    out.reserve(data.size() + data.count(char(IAC)));
    for (const char c : data) {
        out.append(c);
        if (quint8(c) == IAC) out.append(c);
    }
    return out;
}

QByteArray toNetworkVirtualTerminal(const QByteArray& data) {
    if (!data.contains(char(CR))) return data;
    QByteArray out;
    out.reserve(data.size() + data.count(char(CR)));
    for (qsizetype i = 0; i < data.size(); ++i) {
        out.append(data[i]);
        // A CR followed by an LF is a Telnet newline already; any other CR takes a NUL.
        if (quint8(data[i]) == CR && (i + 1 >= data.size() || data[i + 1] != '\n')) out.append(char(NUL));
    }
    return out;
}

QByteArray greeting() {
    return command(WILL, OptComPort) + command(WILL, OptBinary) + command(DO, OptBinary) +
           command(WILL, OptSuppressGoAhead) + command(DO, OptSuppressGoAhead);
}

QByteArray comPortCommand(ComPortCommand cmd, const QByteArray& value) {
    QByteArray bytes;
    bytes.append(char(IAC)).append(char(SB)).append(char(OptComPort)).append(char(cmd));
    bytes.append(escape(value));
    bytes.append(char(IAC)).append(char(SE));
    return bytes;
}

QByteArray lineSetup(quint32 baudRate) {
    return comPortCommand(ComPortCommand::SetBaudRate, bigEndian32(baudRate)) +
           comPortCommand(ComPortCommand::SetDataSize, QByteArray(1, char(8))) +
           comPortCommand(ComPortCommand::SetParity, QByteArray(1, char(ParityNone))) +
           comPortCommand(ComPortCommand::SetStopSize, QByteArray(1, char(StopBitsOne))) +
           comPortCommand(ComPortCommand::SetControl, QByteArray(1, char(ControlNoFlow)));
}

QByteArray purgeReceive() { return comPortCommand(ComPortCommand::PurgeData, QByteArray(1, char(PurgeReceiveBuffer))); }

TelnetDecoder::Output TelnetDecoder::feed(const QByteArray& bytes) {
    Output out;
    out.data.reserve(bytes.size());
    for (const char c : bytes) {
        const quint8 b = quint8(c);
        switch (state_) {
        case State::Data:
            if (b == IAC) {
                state_ = State::Iac;
                break;
            }
            // A plain Telnet line sends a lone CR as CR NUL: the NUL is not the TA's.
            if (!(b == NUL && lastWasCr_ && !serverBinary_)) out.data.append(c);
            lastWasCr_ = b == CR;
            break;
        case State::Iac:
            state_ = State::Data;
            if (b == IAC) {
                out.data.append(c);
                lastWasCr_ = false;
            } else if (b == WILL || b == WONT || b == DO || b == DONT) {
                verb_ = b;
                state_ = State::Option;
            } else if (b == SB) {
                sub_.clear();
                subOverflow_ = false;
                state_ = State::Sub;
            } else {
                ++commands_;  // NOP, go-ahead, break and the like, or a stray byte: passed over
            }
            break;
        case State::Option:
            state_ = State::Data;
            option(verb_, b, out);
            break;
        case State::Sub:
            if (b == IAC) {
                state_ = State::SubIac;
            } else if (sub_.size() < MaxSubnegotiationBytes) {
                sub_.append(c);
            } else {
                subOverflow_ = true;
            }
            break;
        case State::SubIac:
            if (b == IAC) {
                state_ = State::Sub;
                if (sub_.size() < MaxSubnegotiationBytes)
                    sub_.append(c);
                else
                    subOverflow_ = true;
            } else {
                // SE ends it; any other command ends it too, and is then read as one.
                endSubnegotiation(out);
                state_ = State::Data;
                if (b != SE) {
                    state_ = State::Iac;
                    const QByteArray again(1, c);
                    const Output rest = feed(again);
                    out.data += rest.data;
                    out.replies += rest.replies;
                    out.comPortReplies.insert(out.comPortReplies.end(), rest.comPortReplies.begin(),
                                              rest.comPortReplies.end());
                }
            }
            break;
        }
    }
    return out;
}

void TelnetDecoder::option(quint8 verb, quint8 opt, Output& out) {
    ++commands_;
    switch (verb) {
    case DO:  // the server agrees to what we offered, or asks for what we refuse
        if (wantedHere(opt)) {
            if (opt == OptComPort) comPort_ = ComPort::Agreed;
            if (opt == OptBinary) clientBinary_ = true;
        } else if (!refusedWill_[opt]) {
            refusedWill_[opt] = true;
            out.replies += command(WONT, opt);
        }
        break;
    case DONT:
        if (opt == OptComPort) comPort_ = ComPort::Refused;
        if (opt == OptBinary) clientBinary_ = false;
        break;
    case WILL:  // the server agrees to what we asked for, or offers what we refuse
        if (wantedThere(opt)) {
            if (opt == OptBinary) serverBinary_ = true;
        } else if (!refusedDo_[opt]) {
            refusedDo_[opt] = true;
            out.replies += command(DONT, opt);
        }
        break;
    case WONT:
        if (opt == OptBinary) serverBinary_ = false;
        break;
    default: break;
    }
}

void TelnetDecoder::endSubnegotiation(Output& out) {
    ++commands_;
    // A COM-PORT-OPTION answer: the option, the server's code, its value.
    if (subOverflow_ || sub_.size() < 2 || quint8(sub_[0]) != OptComPort) return;
    const quint8 code = quint8(sub_[1]);
    if (code <= ServerReplyOffset) return;
    out.comPortReplies.push_back({quint8(code - ServerReplyOffset), sub_.mid(2)});
}

}  // namespace platform::telnet
