// The Telnet side of a network port as tables: escaping, the client's commands, and the
// decoder fed in every split a network can make.

#include "serial/Rfc2217.h"

#include <gtest/gtest.h>

using namespace platform::telnet;

namespace {

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out.append(char(v));
    return out;
}

// Feeds the stream in pieces cut at the given points and joins what comes out.
TelnetDecoder::Output feedSplit(TelnetDecoder& decoder, const QByteArray& stream, const std::vector<qsizetype>& cuts) {
    TelnetDecoder::Output all;
    qsizetype from = 0;
    std::vector<qsizetype> points = cuts;
    points.push_back(stream.size());
    for (qsizetype to : points) {
        const TelnetDecoder::Output part = decoder.feed(stream.mid(from, to - from));
        all.data += part.data;
        all.replies += part.replies;
        all.comPortReplies.insert(all.comPortReplies.end(), part.comPortReplies.begin(), part.comPortReplies.end());
        from = to;
    }
    return all;
}

}  // namespace

TEST(NetTelnet, EscapingDoublesEveryIacAndTheDecoderUndoesItAtEverySplit) {
    QByteArray data;
    for (int i = 0; i < 256; ++i) data.append(char(i));
    data += bytes({255, 255, 255, 13, 10});
    const QByteArray wire = escape(data);
    EXPECT_EQ(wire.size(), data.size() + data.count(char(255)));
    for (qsizetype cut = 0; cut <= wire.size(); ++cut) {
        TelnetDecoder decoder;
        // Binary agreed both ways, as with ser2net: no NUL is taken out after a CR.
        decoder.feed(bytes({IAC, WILL, OptBinary, IAC, DO, OptBinary}));
        const TelnetDecoder::Output out = feedSplit(decoder, wire, {cut});
        ASSERT_EQ(out.data, data) << "cut at " << cut;
        EXPECT_TRUE(out.replies.isEmpty());
    }
}

TEST(NetTelnet, ClientCommandsCarryTheLineSettingsAndThePurge) {
    EXPECT_EQ(greeting(), bytes({IAC, WILL, 44, IAC, WILL, 0, IAC, DO, 0, IAC, WILL, 3, IAC, DO, 3}));
    // 115200 = 0x0001C200, big-endian; 8 data bits; parity NONE (1); 1 stop bit (1); no flow control (1).
    EXPECT_EQ(lineSetup(115200), bytes({IAC, SB, 44, 1, 0x00, 0x01, 0xC2, 0x00, IAC, SE,  //
                                        IAC, SB, 44, 2, 8, IAC, SE,                      //
                                        IAC, SB, 44, 3, 1, IAC, SE,                      //
                                        IAC, SB, 44, 4, 1, IAC, SE,                      //
                                        IAC, SB, 44, 5, 1, IAC, SE}));
    EXPECT_EQ(purgeReceive(), bytes({IAC, SB, 44, 12, 1, IAC, SE}));
    // A 255 inside a value is doubled too.
    EXPECT_EQ(comPortCommand(ComPortCommand::SetBaudRate, bytes({0, 0, 0xFF, 0})),
              bytes({IAC, SB, 44, 1, 0, 0, 0xFF, 0xFF, 0, IAC, SE}));
}

TEST(NetTelnet, OptionsAreAgreedOrRefusedOnceAndCommandsNeverReachTheData) {
    struct Case {
        const char* what;
        QByteArray stream;
        QByteArray data;
        QByteArray replies;
        TelnetDecoder::ComPort comPort;
    };
    const Case cases[] = {
        // ser2net's opening, as it sends it: SGA, ECHO offered and refused, BINARY, COM-PORT.
        {"ser2net's greeting",
         bytes({IAC, WILL, 3, IAC, DO, 3, IAC, WILL, 1, IAC, DONT, 1, IAC, DO, 0, IAC, WILL, 0, IAC, DO, 44}), {},
         bytes({IAC, DONT, 1}), TelnetDecoder::ComPort::Agreed},
        {"refused", bytes({IAC, DONT, 44}) + "AT", "AT", {}, TelnetDecoder::ComPort::Refused},
        {"an option asked twice is refused once",
         bytes({IAC, DO, 24, IAC, DO, 24, IAC, WILL, 31, IAC, WILL, 31}), {}, bytes({IAC, WONT, 24, IAC, DONT, 31}),
         TelnetDecoder::ComPort::Pending},
        {"NOP, go-ahead, break and a stray byte after IAC pass over",
         bytes({'A', IAC, 241, 'B', IAC, 249, IAC, 243, 'C', IAC, 7, 'D'}), "ABCD", {}, TelnetDecoder::ComPort::Pending},
        {"a server's answers to the settings are read, not data",
         bytes({IAC, DO, 44, IAC, SB, 44, 101, 0, 1, 0xC2, 0, IAC, SE, 'O', 'K'}), "OK", {}, TelnetDecoder::ComPort::Agreed},
        {"a subnegotiation cut by another command ends there",
         bytes({IAC, SB, 44, 107, 0, IAC, DO, 44, 'X'}), "X", {}, TelnetDecoder::ComPort::Agreed},
    };
    for (const Case& c : cases) {
        for (qsizetype cut = 0; cut <= c.stream.size(); ++cut) {
            TelnetDecoder decoder;
            const TelnetDecoder::Output out = feedSplit(decoder, c.stream, {cut});
            EXPECT_EQ(out.data, c.data) << c.what << ", cut at " << cut;
            EXPECT_EQ(out.replies, c.replies) << c.what << ", cut at " << cut;
            EXPECT_EQ(decoder.comPort(), c.comPort) << c.what;
        }
    }
}

TEST(NetTelnet, TheServersAnswersAreToldWithTheirValues) {
    TelnetDecoder decoder;
    const TelnetDecoder::Output out =
        decoder.feed(bytes({IAC, SB, 44, 101, 0, 1, 0xC2, 0, IAC, SE, IAC, SB, 44, 112, 1, IAC, SE, IAC, SB, 44, 106,
                            IAC, IAC, IAC, SE}));
    ASSERT_EQ(out.comPortReplies.size(), 3u);
    EXPECT_EQ(out.comPortReplies[0].command, 1);
    EXPECT_EQ(out.comPortReplies[0].value, bytes({0, 1, 0xC2, 0}));
    EXPECT_EQ(out.comPortReplies[1].command, 12);
    EXPECT_EQ(out.comPortReplies[2].command, 6);
    EXPECT_EQ(out.comPortReplies[2].value, bytes({255}));
}

TEST(NetTelnet, APlainTelnetLineLosesTheNulAfterACrBothWays) {
    // Binary not agreed: the server's CR NUL is a CR, and ours goes as CR NUL (CR LF stays).
    TelnetDecoder decoder;
    EXPECT_EQ(feedSplit(decoder, bytes({'A', 'T', 13, 0, 'O', 'K', 13, 10}), {3}).data, bytes({'A', 'T', 13, 'O', 'K', 13, 10}));
    EXPECT_EQ(toNetworkVirtualTerminal(bytes({'A', 'T', 13})), bytes({'A', 'T', 13, 0}));
    EXPECT_EQ(toNetworkVirtualTerminal(bytes({13, 10, 13})), bytes({13, 10, 13, 0}));
    // In binary a NUL after a CR is the TA's own.
    TelnetDecoder binary;
    binary.feed(bytes({IAC, WILL, OptBinary}));
    EXPECT_EQ(binary.feed(bytes({13, 0})).data, bytes({13, 0}));
}

TEST(NetTelnet, FloodsOfCommandsAndEndlessSubnegotiationsStayBounded) {
    TelnetDecoder decoder;
    // Every option offered and asked for, a thousand times over: each refused once.
    QByteArray flood;
    for (int round = 0; round < 1000; ++round)
        for (int opt = 100; opt < 110; ++opt) flood += bytes({IAC, WILL, opt, IAC, DO, opt, IAC, 241});
    const TelnetDecoder::Output out = decoder.feed(flood + "data");
    EXPECT_EQ(out.data, "data");
    EXPECT_EQ(out.replies.size(), 10 * 2 * 3);
    // A subnegotiation that never ends keeps nothing beyond its bound and swallows no later data.
    TelnetDecoder endless;
    QByteArray sub = bytes({IAC, SB, 44, 107});
    sub += QByteArray(1'000'000, 'x');
    const TelnetDecoder::Output subOut = endless.feed(sub + bytes({IAC, SE}) + "after");
    EXPECT_EQ(subOut.data, "after");
    EXPECT_TRUE(subOut.comPortReplies.empty());  // too long to be one: not read
}
