// The receive side: the two receive handlers of Comm1, which feed the reply matcher
// (core/ReplyMatcher.h) and the console, WaitString and ClearBuffer.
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
}  // namespace

// The matcher has reported the awaited text whole in a delivery. Its bytes change nothing
// else, so acting once after the delivery is acting at the byte that completed it (the
// same interval set again changes nothing).
void TaSession::replyTaken(bool complete) {
    if (!complete) return;
    GotData = 1;
    Timer1.setInterval(ReplyDueMs);
}

// The logging handler: the console gets the delivery as a new line, the matcher gets it
// from position 0.
void TaSession::Comm1ReceiveData(const char* Buffer, int BufferLength) {
    if (Memo1.TextLength() > ConsoleLimitChars) consoleClear();
    // The console shows the text up to the first zero byte; the matcher sees every byte.
    const int textLength = int(strnlen(Buffer, size_t(std::max(BufferLength, 0))));
    consoleAdd(QString::fromLatin1(Buffer, textLength));
    replyTaken(Matcher.takeLogged(Buffer, BufferLength));
}

// The quiet handler: nothing shown; the matcher goes on from where the last delivery
// ended, so a match goes on from one delivery into the next.
void TaSession::Comm1ReceiveClear(const char* Buffer, int BufferLength) {
    replyTaken(Matcher.takeQuiet(Buffer, BufferLength));
}

void TaSession::WaitString(const char* text) {
    Matcher.await(text);
    GotData = 0;
}

void TaSession::ClearBuffer() { Matcher.clearLeading(); }
