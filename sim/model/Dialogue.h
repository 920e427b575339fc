#pragma once
// The fixed texts the TA sends, byte for byte. docs/ta-dialogue.md describes when.

#include <string_view>

namespace sim::text {

inline constexpr std::string_view LineEnd = "\r\n";
inline constexpr std::string_view Ok = "\r\nOK\r\n";
inline constexpr std::string_view Error = "\r\nERROR\r\n";

inline constexpr std::string_view UpgradeStarts = "\r\nISDN TA upgrade procedure starts:\r\n";
inline constexpr std::string_view EraseQuestion = "Erase flash and load new driver (Y/N)?\r\n";
// The "$" variant skips the erase question; its line names the driver all the same,
// since the tool's ATUPG step waits for the word "driver".
inline constexpr std::string_view DollarPrompt = "Load new driver\r\n$\r\n";
inline constexpr std::string_view Erasing = "Erasing flash ...\r\n";
inline constexpr std::string_view EraseDone = "Erase done, send the file now\r\n";
inline constexpr std::string_view Restarting = "\r\nRestarting ...\r\n";
// "\r\nDownload complete, <n> lines, <e> errors. Reset now <Y/N>?\r\n"
inline constexpr std::string_view DownloadCompleteHead = "\r\nDownload complete, ";
inline constexpr std::string_view DownloadCompleteTail = " errors. Reset now <Y/N>?\r\n";

}  // namespace sim::text
