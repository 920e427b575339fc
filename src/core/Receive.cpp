// The receive side: the two receive handlers of Comm1, the reply matcher they share,
// WaitString and ClearBuffer.
//
// Timer chain: none of its own. A delivery runs the installed handler; when the matcher
// has seen the whole awaited text it sets GotData and shortens Timer1 to ReplyDueMs, so
// the step that waits on Timer1 (settings sequencer, runner) goes on at once:
//   WaitString(E) ... delivery -> matcher -> GotData = 1, Timer1 every ReplyDueMs

#include "core/Session.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int ReplyDueMs = 2;           // Timer1's interval once the awaited text is complete
constexpr int ConsoleLimitChars = 1000; // the console is emptied when it holds more
constexpr int ClearedBytes = 11;        // ClearBuffer zeroes this many leading bytes
}  // namespace

// Runs the matcher over every byte of a delivery, zero bytes included, storing each at
// RxCount. A match goes on only with the byte at the position right after the last byte
// that advanced it; the byte that breaks a match is not tried again as the start of E.
void TaSession::runMatcher(const char* Buffer, int BufferLength) {
    TaSession& f = *this;
    if (int(f.RxBuf.size()) < RxWindow) return;  // the blocks are already released
    const char* expected = f.LineBuf.data();
    const int expectedLength = expected ? int(strnlen(expected, f.LineBuf.size())) : 0;
    for (int i = 0; i < BufferLength; ++i) {
        const char b = Buffer[i];
        f.RxBuf[size_t(f.RxCount)] = b;
        const bool successor = f.LinePos == 0 || f.RxCount == f.LastMatchPos + 1;
        if (successor && f.LinePos < expectedLength && b == expected[f.LinePos]) {
            ++f.LinePos;
            f.LastMatchPos = f.RxCount;
            if (f.LinePos == expectedLength) {
                f.GotData = 1;
                f.Timer1.setInterval(ReplyDueMs);
            }
        } else {
            f.LinePos = 0;
            f.LastMatchPos = -1;
        }
        if (++f.RxCount > RxWindow - 1) f.RxCount = 0;
    }
}

// The logging handler: the console gets the delivery as a new line, RxBuf gets it from
// position 0.
void TaSession::Comm1ReceiveData(const char* Buffer, int BufferLength) {
    if (Memo1.TextLength() > ConsoleLimitChars) consoleClear();
    // The console shows the text up to the first zero byte; the matcher sees every byte.
    const int textLength = int(strnlen(Buffer, size_t(std::max(BufferLength, 0))));
    consoleAdd(QString::fromLatin1(Buffer, textLength));
    RxCount = 0;
    runMatcher(Buffer, BufferLength);
}

// The quiet handler: nothing shown; RxBuf is written on from RxCount, so a match goes on
// from one delivery into the next.
void TaSession::Comm1ReceiveClear(const char* Buffer, int BufferLength) { runMatcher(Buffer, BufferLength); }

void TaSession::WaitString(const char* text) {
    const size_t length = strnlen(text, LineBufSize - 1);
    std::memcpy(LineBuf.data(), text, length);
    LineBuf[length] = '\0';
    LinePos = 0;
    LastMatchPos = -1;
    GotData = 0;
}

void TaSession::ClearBuffer() { std::fill_n(RxBuf.begin(), ClearedBytes, '\0'); }
