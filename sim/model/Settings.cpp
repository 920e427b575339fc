/*
 * Keeps the TA settings as "key=value" lines and reads them back. Saving turns the settings into
 * text and puts that in place through a temporary file; loading reads the file and parses it over
 * the default settings. Writer and reader have to agree on each key and value word, because the
 * reader skips keys it does not know without a report.
 */
#include "model/Settings.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace sim {

namespace {

// The position is the switch type code, so a name moved here changes what a stored number means.
constexpr std::array<std::string_view, SwitchTypeCount> SwitchTypeNames{
    "Australia",     "Belgium",           "China",
    "Colombia",      "Denmark",           "Dutch",
    "Euro ISDN",     "Finland",           "France",
    "Germany",       "Israel",            "Italy",
    "Japan",         "Korea",             "Korea-CountrySide",
    "Singapore",     "Slovenia",          "Sounth Africa",
    "Spain",         "Sweden",            "Swiss",
    "Taiwan",        "U.K.",              "USA(AT&T Multi-P)",
    "USA(AT&T P-T-P)", "USA(N1-1)",       "USA(N1-2)",
    "USA(NTI/DMS)"};

// "zi0.msn", "zo1.sad", ...
std::string pairKey(std::size_t index, std::string_view field) {
    std::string key;
    // Lowers only A to Z, whatever the locale, so the keys in the file stay the same everywhere.
    for (char c : MsnPairNames[index]) {
        key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    key += '.';
    key += field;
    return key;
}

}  // namespace

std::string_view switchTypeName(int code) {
    if (code < 0 || code >= SwitchTypeCount) {
        return {};
    }
    return SwitchTypeNames[static_cast<std::size_t>(code)];
}

std::optional<int> parseDecimal(std::string_view text, int min, int max) {
    // Nine digits reach 999999999 at most, which fits an int, so the sum below cannot overflow.
    // Leading zeros count towards the nine.
    if (text.empty() || text.size() > 9) {
        return std::nullopt;
    }
    int value = 0;
    for (char c : text) {
        // Signs and spaces are refused too, so no negative number is ever read.
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    if (value < min || value > max) {
        return std::nullopt;
    }
    return value;
}

std::string settingsToText(const TaSettings& s) {
    std::ostringstream out;
    // The reader skips this line for its "#".
    out << "# ta-sim stored settings\n";
    out << "switch=" << s.switchType << '\n';
    out << "spid0=" << s.spid0 << '\n';
    out << "spid1=" << s.spid1 << '\n';
    out << "standby=" << s.standbySeconds << '\n';
    out << "codec=" << (s.muLaw ? "U_LAW" : "A_LAW") << '\n';
    out << "calltype=" << (s.audio31k ? "AUDIO" : "SPEECH") << '\n';
    for (std::size_t i = 0; i < s.msn.size(); ++i) {
        out << pairKey(i, "msn") << '=' << s.msn[i].msn << '\n';
        out << pairKey(i, "sad") << '=' << s.msn[i].sad << '\n';
    }
    return out.str();
}

// Starts from the defaults, so a key that is absent keeps its default; when a key comes twice, the
// later line wins.
TaSettings settingsFromText(std::string_view text) {
    TaSettings s;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack its LF. Without this case npos + 1 would wrap to 0 and the same
        // text would be read forever.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // Splits at the first "=", so a value may itself contain one.
        const std::size_t eq = line.find('=');
        if (line.empty() || line.front() == '#' || eq == std::string_view::npos) {
            continue;
        }
        const std::string_view key = line.substr(0, eq);
        const std::string_view value = line.substr(eq + 1);
        if (key == "switch") {
            // A number that is malformed or out of range leaves the setting as it was.
            s.switchType = parseDecimal(value, 0, SwitchTypeCount - 1).value_or(s.switchType);
        } else if (key == "spid0") {
            s.spid0 = value;
        } else if (key == "spid1") {
            s.spid1 = value;
        } else if (key == "standby") {
            s.standbySeconds =
                parseDecimal(value, MinStandbySeconds, MaxStandbySeconds).value_or(s.standbySeconds);
        } else if (key == "codec") {
            // Unlike the numbers, an unknown word here does not keep the default: anything but
            // U_LAW selects A-law.
            s.muLaw = value == "U_LAW";
        } else if (key == "calltype") {
            s.audio31k = value == "AUDIO";
        } else {
            for (std::size_t i = 0; i < s.msn.size(); ++i) {
                // Built by the same function as when writing, so the two sides cannot drift apart.
                if (key == pairKey(i, "msn")) {
                    s.msn[i].msn = value;
                } else if (key == pairKey(i, "sad")) {
                    s.msn[i].sad = value;
                }
            }
        }
    }
    return s;
}

std::optional<TaSettings> loadSettings(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // No value means the file could not be opened; an empty file gives the defaults instead.
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return settingsFromText(text.str());
}

bool saveSettings(const std::string& path, const TaSettings& settings) {
    // Next to the target, so the rename stays within one directory and the old file remains until
    // the new text is complete.
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            return false;
        }
        out << settingsToText(settings);
        // Forces the text out while the stream can still be tested, so a full disk shows here and
        // not after the rename.
        out.flush();
        if (!out) {
            std::remove(temp.c_str());
            return false;
        }
    }
    std::error_code error;
    // Runs after the block has closed the stream, and replaces an existing file. The error code
    // form reports failure without throwing.
    std::filesystem::rename(temp, path, error);
    if (error) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace sim
