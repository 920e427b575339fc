#pragma once
// The state that all handlers of the window share. Flags are 8-bit values holding 0 or
// 1; counters and indices are signed 32-bit; the three byte blocks are allocated,
// zero-filled, at start-up and released when the window is destroyed.

#include <QString>

#include <cstdint>
#include <vector>

// Sizes of the byte blocks and the cuts applied to texts in them.
constexpr int RxBufSize = 47000;
constexpr int RxWindow = 10000;     // received bytes use positions 0..9999
constexpr int CmdBufSize = 180;
constexpr int LineBufSize = 180;
constexpr int TextCut = 80;         // script lines, commands, console lines, arguments
constexpr int ReplyBufSize = 80;

// The POTS group's values of the last read-back, kept for the group's Cancel button.
struct SavedSettings {
    int DialS = 0;
    int CodeC = 0;
    int CallC = 0;
    QString MSN1, SAD1, MSN2, SAD2, MSN3, SAD3, MSN4, SAD4;
};

// The status and error texts of the language in force, one slot each.
struct StatusTexts {
    QString MsgDetectCom;
    QString MsgSelectPortFile;
    QString MsgDetectError;
    QString MsgStartup;
    QString MsgUpgradeError;
    QString MsgUpgradeDone;
    QString MsgInitialWait;
    QString MsgUpgradeWait;
    QString MsgLoading;
    QString MsgInitialOver;
    QString MsgUpgradeOver;
    QString MsgFileNotFound;
    QString MsgModemError;
    QString MsgErasing;
};

struct SharedState {
    uint8_t WorkMode = 2;        // 0..3 upgrade modes, 4 settings read-back, 5 settings write
    uint8_t PortOpened = 0;
    uint8_t ModemFound = 0;
    int32_t CancelRequested = 0;
    int32_t ScanPort = 0;
    int32_t StepIndex = 0;
    uint8_t StepDone = 1;
    uint8_t StepTimedOut = 0;
    uint8_t GotData = 0;

    std::vector<char> RxBuf;     // RxBufSize bytes
    std::vector<char> CmdBuf;    // CmdBufSize bytes
    std::vector<char> LineBuf;   // LineBufSize bytes
    int32_t RxCount = 0;
    int32_t LinePos = 0;
    // Position in RxBuf of the last byte that advanced the matcher (-1: none); a match
    // goes on only with the byte at the next position.
    int32_t LastMatchPos = -1;

    int32_t DebugMode = 0;
    int32_t BaseWidth = 0;
    int32_t BaseHeight = 0;
    int32_t Edit1Left = 0;
    int32_t Edit1Width = 0;
    int32_t ProgressLeft = 0;
    int32_t ProgressWidth = 0;
    int32_t ComPortLeft = 0;

    int32_t LangCode = 0;
    int32_t ChineseVariant = 0;

    SavedSettings CurSettings;
    StatusTexts StatusText;
};
