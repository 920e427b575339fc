// Script lines: "command;count;reply;". The scripts themselves are items of the hidden
// list boxes of the design; here they are split and chosen.
//
// No timer chain of its own: SendCMD (runner) and GetSetCMD/GetSetCMDP (settings) call
// GetCommand once per step; ScriptList picks the runner's list from WorkMode.

#include "ui/TForm1.h"

#include <cstring>

namespace {
// Field numbers of a script line, counted from 0.
constexpr int CommandField = 0;
constexpr int ReplyField = 2;
}  // namespace

// Splits a script line. A field exists only once its closing ";" is seen; a field that
// never closes leaves its buffer as the caller handed it over. The count field and any
// fields after the reply are read over. Nothing is trimmed.
void TForm1::GetCommand(const char* line, char* command, char* reply) {
    int field = 0;
    int start = 0;  // first character of the field being collected
    // The callers cut the line to TextCut already; the walk never goes past it, so a field
    // always fits the 80-byte reply buffer with its NUL.
    const int length = int(strnlen(line, TextCut));
    for (int i = 0; i < length; ++i) {
        if (line[i] != ';') continue;
        char* target = field == CommandField ? command : field == ReplyField ? reply : nullptr;
        if (target) {
            std::memcpy(target, line + start, size_t(i - start));
            target[i - start] = '\0';
        }
        ++field;
        start = i + 1;
    }
}

platform::ListBox* TForm1::ScriptList() {
    switch (WorkMode) {
    case 0: return ListBox1;
    case 1: return ListBox2;
    case 2: return ListBox3;
    case 3: return ListBox4;
    default: return nullptr;
    }
}
