#pragma once
// The state that the steps of a session share, with the names and types of the dialogue's
// own design: flags are 8-bit values holding 0 or 1, counters and indices signed 32-bit,
// and the byte blocks are allocated, zero-filled, with the session and released with it.
// The receive block and the awaited text are the reply matcher's (core/ReplyMatcher.h).

#include "core/ReplyMatcher.h"

#include <QString>

#include <cstdint>
#include <cstring>
#include <vector>

// Sizes of the byte blocks and the cuts applied to texts in them. The command block is
// the room a script row's command has, CR and NUL included (script::parseRow).
constexpr int CmdBufSize = 180;
constexpr int TextCut = 80;         // script lines, commands, console lines, arguments
constexpr int ReplyBufSize = 80;

struct SessionState {
    uint8_t PortOpened = 0;      // 1 while the session holds Comm1 open
    uint8_t ModemFound = 0;
    int32_t CancelRequested = 0;
    int32_t ScanPort = 0;
    int32_t StepIndex = 0;
    uint8_t StepDone = 1;
    uint8_t StepTimedOut = 0;
    uint8_t GotData = 0;

    // What the TA said, in the receive block, and how far the awaited reply has been seen.
    ReplyMatcher Matcher;

    // Zeroes the whole receive block.
    void clearRxBuf() { Matcher.clearBlock(); }

    // The files an upgrade run sends: the upgrade file (SEND1, SEND3) and the INIT file
    // (SEND2), read when their step comes.
    QString UpgradeFileName;
    QString InitFileName;

};
