// The reply matcher. It runs once per received byte, so its loop keeps the state in locals
// and writes it back once per delivery.

#include "core/ReplyMatcher.h"

#include <algorithm>
#include <cstring>

// Stores received bytes in a zeroed block and counts, byte by byte, how far they spell the awaited
// text. await sets that text and restarts the count, take advances it, and text reads the block
// back up to its first NUL. The match lives in counters, not in the block, so clearing or
// overlaying the block leaves it as it is.
ReplyMatcher::ReplyMatcher() : block_(size_t(BlockBytes), '\0') {}

void ReplyMatcher::await(const char* text) {
    const size_t length = strnlen(text, size_t(AwaitedMax));
    std::memcpy(awaited_.data(), text, length);
    awaited_[length] = '\0';
    awaitedLength_ = int(length);
    matched_ = 0;
    lastMatchPos_ = -1;
    complete_ = false;
}

bool ReplyMatcher::take(const char* bytes, int length) {
    const char* const expected = awaited_.data();
    const int expectedLength = awaitedLength_;
    char* const block = block_.data();
    int position = position_;
    int matched = matched_;
    int lastMatchPos = lastMatchPos_;
    bool completed = false;
    for (int i = 0; i < length; ++i) {
        const char b = bytes[i];
        block[position] = b;
        const bool successor = matched == 0 || position == lastMatchPos + 1;
        // A byte that breaks a match is used up: awaiting "OK", the bytes "OOK" do not complete
        // it. Once the text is whole, the length test sends the next byte to the reset, while
        // completed keeps the result.
        if (successor && matched < expectedLength && b == expected[matched]) {
            ++matched;
            lastMatchPos = position;
            if (matched == expectedLength) completed = true;
        } else {
            matched = 0;
            lastMatchPos = -1;
        }
        // After position 9999 comes 0, which is not lastMatchPos + 1, so a match under way ends
        // there.
        if (++position > Window - 1) position = 0;
    }
    position_ = position;
    matched_ = matched;
    lastMatchPos_ = lastMatchPos;
    if (completed) complete_ = true;
    return completed;
}

void ReplyMatcher::clearLeading() { std::fill_n(block_.begin(), LeadingBytes, '\0'); }

void ReplyMatcher::clearBlock() { std::memset(block_.data(), 0, block_.size()); }

void ReplyMatcher::reset() {
    clearBlock();
    awaited_[0] = '\0';
    awaitedLength_ = 0;
    position_ = 0;
    matched_ = 0;
    lastMatchPos_ = -1;
    complete_ = false;
}

void ReplyMatcher::overlayFront(const QByteArray& text) {
    // A console line is at most 80 characters; the block's zero tail keeps the text ended.
    const size_t length = std::min(size_t(text.size()), block_.size() - 1);
    std::memcpy(block_.data(), text.constData(), length);
    block_[length] = '\0';
}

// The view points into the block, so later deliveries change what it shows.
std::string_view ReplyMatcher::text() const {
    const void* nul = std::memchr(block_.data(), 0, block_.size());
    const size_t length = nul ? size_t(static_cast<const char*>(nul) - block_.data()) : block_.size();
    return std::string_view(block_.data(), length);
}

// Out-of-range values become 0, which keeps take's writes inside the window.
void ReplyMatcher::setPosition(int position) { position_ = position >= 0 && position < Window ? position : 0; }
