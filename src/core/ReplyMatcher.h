#pragma once
// The reply matcher: the receive block the TA's bytes go into and how far the awaited
// reply has been seen in them. A value: no port, no timer, no console. The session feeds
// it every delivery and acts when it reports the awaited text whole.
//
// The rules are the dialogue's own, byte for byte:
//  - received bytes use positions 0..Window-1 of the block, cyclically; the rest of the
//    block stays zero but for a text laid over its front;
//  - zero bytes are bytes like any other: stored, and compared with the awaited text;
//  - a match goes on only with the byte at the position right after the last byte that
//    advanced it (so not across the wrap, nor across a delivery that starts again at 0);
//    the byte that breaks a match is not tried again as the start of the awaited text;
//  - the awaited text is cut to AwaitedMax characters, and at its first zero byte.

#include <QByteArray>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

class ReplyMatcher {
public:
    static constexpr int BlockBytes = 47000;  // the whole receive block
    static constexpr int Window = 10000;      // received bytes use positions 0..Window-1
    static constexpr int AwaitedMax = 179;    // the awaited text with its NUL fits 180 bytes
    static constexpr int LeadingBytes = 11;   // what clearLeading zeroes

    ReplyMatcher();

    // ---- the awaited text
    // Awaits text (up to its first NUL, at most AwaitedMax characters): nothing of it seen
    // yet. The received bytes and the position stay.
    void await(const char* text);
    // Awaits nothing more. The match under way is dropped by the next byte, as the
    // dialogue's emptied awaited text drops it.
    void awaitNothing() { awaitedLength_ = 0; }
    QByteArray awaited() const { return QByteArray(awaited_.data(), awaitedLength_); }

    // ---- deliveries; each returns true when the awaited text was completed in it
    // The logging way: the delivery is written from position 0.
    bool takeLogged(const char* bytes, int length) {
        position_ = 0;
        return take(bytes, length);
    }
    // The quiet way: the delivery goes on from where the last one ended, so a match goes
    // on from one delivery into the next.
    bool takeQuiet(const char* bytes, int length) { return take(bytes, length); }

    // ---- the block
    // Zeroes the first LeadingBytes bytes: a short reply then reads as itself, a longer one
    // reads on into what older deliveries left behind.
    void clearLeading();
    // Zeroes the whole block (memset: a loop over its bytes is costly in instrumented
    // builds). The position and the match stay.
    void clearBlock();
    // As a new matcher: the block zeroed, position 0, nothing awaited, nothing seen.
    void reset();
    // Lays text and a NUL over the front of the block, as the console search leaves the
    // line it looked at last there. Received bytes write over it again.
    void overlayFront(const QByteArray& text);
    // The block read as one NUL-terminated text from position 0: what the reply checks
    // search. Never reads past the block.
    std::string_view text() const;
    bool textContains(const char* part) const { return text().find(part) != std::string_view::npos; }

    // ---- state
    // Where the next received byte goes (0..Window-1); a quiet delivery goes on from here.
    int position() const { return position_; }
    void setPosition(int position);
    // How many characters of the awaited text the match has seen.
    int matched() const { return matched_; }
    // True once the awaited text has been seen whole since it was set.
    bool complete() const { return complete_; }
    // The block itself (BlockBytes bytes).
    const char* data() const { return block_.data(); }
    char* data() { return block_.data(); }

private:
    bool take(const char* bytes, int length);

    std::vector<char> block_;
    std::array<char, AwaitedMax + 1> awaited_{};
    int awaitedLength_ = 0;
    int position_ = 0;
    int matched_ = 0;
    int lastMatchPos_ = -1;  // position of the last byte that advanced the match, -1: none
    bool complete_ = false;
};
