#pragma once
// The state that the steps of a session share, with the names and types of the dialogue's
// own design: flags are 8-bit values holding 0 or 1, counters and indices signed 32-bit,
// and the three byte blocks are allocated, zero-filled, with the session and released
// with it.

#include <QString>

#include <cstdint>
#include <cstring>
#include <vector>

// Sizes of the byte blocks and the cuts applied to texts in them.
constexpr int RxBufSize = 47000;
constexpr int RxWindow = 10000;     // received bytes use positions 0..9999
constexpr int CmdBufSize = 180;
constexpr int LineBufSize = 180;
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

    std::vector<char> RxBuf = std::vector<char>(RxBufSize, 0);
    std::vector<char> CmdBuf = std::vector<char>(CmdBufSize, 0);
    std::vector<char> LineBuf = std::vector<char>(LineBufSize, 0);
    int32_t RxCount = 0;
    int32_t LinePos = 0;
    // Position in RxBuf of the last byte that advanced the matcher (-1: none); a match
    // goes on only with the byte at the next position.
    int32_t LastMatchPos = -1;

    // Zeroes the whole receive block (memset: a plain loop over its 47000 bytes is costly
    // in instrumented builds).
    void clearRxBuf() { std::memset(RxBuf.data(), 0, RxBuf.size()); }

    // The files an upgrade run sends: the upgrade file (SEND1, SEND3) and the INIT file
    // (SEND2), read when their step comes.
    QString UpgradeFileName;
    QString InitFileName;

};
