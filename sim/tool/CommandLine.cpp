/*
 * Turns argv into a SimArgs, or into an error text and an empty optional, which main prints before
 * it exits with status 2. The arguments are walked three times: for help, for the version, then
 * for the options proper, so an early match returns before any other option is judged. The last
 * walk matches each name to a field of SimArgs and stores into it through a pointer. Numbers go
 * through one strict converter, and only the required link is checked at the end.
 */
#include "tool/CommandLine.h"

#include <cstdlib>
#include <string_view>

namespace simtool {

namespace {

// One day, 86400000, which fits a 32-bit int, so the cast in toCount loses nothing. Line counts
// share this ceiling.
constexpr long MaxMs = 24L * 3600 * 1000;

// The whole text must be a number: "12x" leaves end at the x and is refused, as is an empty text.
// A value too big for long comes back from strtol as LONG_MAX, which the range test rejects.
std::optional<int> toCount(std::string_view text) {
    const std::string copy(text);
    char* end = nullptr;
    const long value = std::strtol(copy.c_str(), &end, 10);
    if (copy.empty() || *end != '\0' || value < 0 || value > MaxMs) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

}  // namespace

std::string versionText() { return std::string("ta-sim ") + TA_SIM_VERSION + "\n"; }

std::optional<SimArgs> parseArgs(int argc, const char* const* argv, std::string& error) {
    SimArgs args;
    // Every position counts, even one where the word would be another option's value: "--log
    // --help" shows the help.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            args.action = SimArgs::Action::Help;
            return args;
        }
    }
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) != "--version") {
            continue;
        }
        // The TA's firmware text had this name once: a value after it would start a
        // simulator that plays another TA, so it is refused rather than ignored.
        if (i + 1 < argc && argv[i + 1][0] != '-') {
            error = "--version takes no value; the TA's firmware text is --firmware-version TEXT";
            return std::nullopt;
        }
        args.action = SimArgs::Action::Version;
        return args;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        bool* flag = nullptr;
        if (arg == "--silent") flag = &args.ta.silent;
        else if (arg == "--error-all") flag = &args.ta.errorAll;
        else if (arg == "--garbage") flag = &args.ta.garbage;
        else if (arg == "--dollar") flag = &args.ta.dollarPrompt;
        else if (arg == "--in-upgrade") flag = &args.ta.inUpgrade;
        else if (arg == "--defaults-after-upgrade") flag = &args.ta.defaultsAfterUpgrade;
        else if (arg == "--flood") flag = &args.ta.flood;
        if (flag) {
            *flag = true;
            continue;
        }

        // At most one of these four is set, and it decides how the value is stored. A repeated
        // list option adds an entry, while the others keep the last value.
        std::string* text = nullptr;
        int* number = nullptr;
        std::optional<std::string>* optionalText = nullptr;
        std::vector<std::string>* list = nullptr;
        if (arg == "--link") text = &args.link;
        else if (arg == "--model") text = &args.ta.model;
        else if (arg == "--firmware-version") text = &args.ta.version;
        else if (arg == "--state") text = &args.ta.stateFile;
        else if (arg == "--capture") text = &args.capture;
        else if (arg == "--log") text = &args.log;
        else if (arg == "--answer-lines") optionalText = &args.ta.lineAnswer;
        else if (arg == "--refuse") list = &args.ta.refuse;
        else if (arg == "--ignore") list = &args.ta.ignore;
        else if (arg == "--reply-delay") number = &args.ta.replyDelayMs;
        else if (arg == "--erase-ms") number = &args.ta.eraseMs;
        else if (arg == "--reset-ms") number = &args.ta.resetMs;
        else if (arg == "--hangup-after-lines") number = &args.ta.hangupAfterLines;
        else if (arg == "--stall-after-lines") number = &args.ta.stallAfterLines;
        else if (arg == "--stall-after") optionalText = &args.ta.stallAfter;
        else if (arg == "--stall-ms") number = &args.ta.stallMs;
        else {
            error = "unknown option " + std::string(arg);
            return std::nullopt;
        }
        if (i + 1 >= argc) {
            error = std::string(arg) + " needs a value";
            return std::nullopt;
        }
        // The value is taken as it stands, even with a leading dash, and ++i keeps the loop from
        // reading it as an option.
        const std::string_view value = argv[++i];
        if (list) {
            list->emplace_back(value);
        } else if (text) {
            *text = value;
        } else if (optionalText) {
            *optionalText = std::string(value);
        } else if (const auto parsed = toCount(value)) {
            *number = *parsed;
        } else {
            error = std::string(arg) + " wants a whole number of 0 or more";
            return std::nullopt;
        }
    }
    if (args.link.empty()) {
        error = "--link PATH is required";
        return std::nullopt;
    }
    return args;
}

}  // namespace simtool
