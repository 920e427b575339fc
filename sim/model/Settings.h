#pragma once
// The TA's settings: the values the settings commands change, their defaults, the names
// of the switch types, and the state file that keeps the stored copy between runs.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

// One subscriber number with its sub-address, as set by "AT&ZI0=<msn>*<sad>".
struct MsnPair {
    std::string msn;
    std::string sad;
    bool operator==(const MsnPair&) const = default;
};

// The pairs in command order: ZI0, ZI1, ZO0, ZO1.
inline constexpr std::array<std::string_view, 4> MsnPairNames{"ZI0", "ZI1", "ZO0", "ZO1"};

inline constexpr int SwitchTypeCount = 28;  // codes 0..27
inline constexpr int MinStandbySeconds = 1;
inline constexpr int MaxStandbySeconds = 99;

struct TaSettings {
    int switchType = 6;  // Euro ISDN
    std::string spid0;
    std::string spid1;
    int standbySeconds = 3;
    bool muLaw = false;     // false: A_LAW
    bool audio31k = false;  // false: SPEECH
    std::array<MsnPair, 4> msn{};
    bool operator==(const TaSettings&) const = default;
};

// The name the TA reports for a switch-type code; empty for a code out of range.
std::string_view switchTypeName(int code);

// The state file: "key=value" lines. Unknown keys and unreadable values are passed over
// (the default stays), so an old or hand-edited file still loads.
std::string settingsToText(const TaSettings& settings);
TaSettings settingsFromText(std::string_view text);

// Reads the file; nothing when it does not exist or cannot be read.
std::optional<TaSettings> loadSettings(const std::string& path);
// Writes to a temporary file beside the target and renames it over the target, so a
// reader never sees a half-written file. False when the file cannot be written.
bool saveSettings(const std::string& path, const TaSettings& settings);

// Strict decimal reading used by the settings commands and the state file: digits only,
// no sign, no blanks; nothing when the text is not such a number or is out of range.
std::optional<int> parseDecimal(std::string_view text, int min, int max);

}  // namespace sim
