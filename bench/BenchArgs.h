#pragma once
// The command line of a benchmark. A bench runs for minutes and prints figures that are
// read later: a mistyped option must stop it at once rather than run it with what it
// did not mean (a firmware file named "--help"). "--help" prints the usage on standard
// output and ends with 0; an option the bench does not know, one without its value, a
// value it refuses or an argument it takes none of prints what is wrong and the usage on
// standard error and ends with 2. Standard C++ alone: pacing_bench is built for Windows
// too, and the benches that drive the programs as processes link no window.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace bench {

struct Option {
    const char* name;  // "--tas"
    // Empty for a flag; else the value's name in the usage ("N").
    const char* value;
    // Takes the value ("" for a flag); false refuses it.
    std::function<bool(const std::string& value)> take;
};

[[noreturn]] inline void usageError(const char* program, const std::string& why, const char* usage) {
    std::fprintf(stderr, "%s: %s\n%s", program, why.c_str(), usage);
    std::exit(2);
}

// Reads the arguments after the program's name, or ends the program (see above). usage
// is the whole text, one or more lines each ending in a newline. The words that are no
// option are returned when operands is set ("--" makes every later word one); else they
// are refused.
inline std::vector<std::string> parseArgs(int argc, char** argv, const char* program, const char* usage,
                                          const std::vector<Option>& options, bool operands = false) {
    std::vector<std::string> rest;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool option = !optionsEnded && arg.size() > 1 && arg[0] == '-';
        if (!option) {
            if (!operands) usageError(program, "unexpected argument '" + arg + "'", usage);
            rest.push_back(arg);
            continue;
        }
        if (arg == "--" && operands) {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            std::exit(0);
        }
        const std::string::size_type equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const Option* known = nullptr;
        for (const Option& o : options)
            if (name == o.name) known = &o;
        if (!known) usageError(program, "unknown option '" + name + "'", usage);
        const bool takesValue = known->value[0] != '\0';
        std::string value;
        if (equals != std::string::npos) {
            if (!takesValue) usageError(program, "option '" + name + "' takes no value", usage);
            value = arg.substr(equals + 1);
        } else if (takesValue) {
            if (i + 1 >= argc) usageError(program, "option '" + name + "' needs a value", usage);
            value = argv[++i];
        }
        if (!known->take(value))
            usageError(program, "option '" + name + "' does not take '" + value + "'", usage);
    }
    return rest;
}

// A whole number from min to max, in decimal digits alone; false for anything else.
inline bool wholeNumber(const std::string& text, long min, long max, long& out) {
    const std::string::size_type digits = text.size() > 1 && text[0] == '-' ? 1 : 0;
    if (text.size() == digits || text.find_first_not_of("0123456789", digits) != std::string::npos) return false;
    errno = 0;
    const long n = std::strtol(text.c_str(), nullptr, 10);
    if (errno != 0 || n < min || n > max) return false;
    out = n;
    return true;
}

// Takes a whole number from min to max into an int.
inline std::function<bool(const std::string&)> intInto(int& field, long min, long max) {
    return [&field, min, max](const std::string& value) {
        long n = 0;
        if (!wholeNumber(value, min, max, n)) return false;
        field = int(n);
        return true;
    };
}

// What a row whose runs did not all succeed says in place of its figure (a ratio, "met"):
// "failed: 3 of 3 runs exited 2", "failed: 2 of 3 runs exited 1, 2". A status of 0 is a
// run that exited well with a wrong result; -1 one that could not be started. Empty when
// no run failed.
inline std::string failedRuns(const std::vector<int>& failedStatuses, std::size_t runs) {
    if (failedStatuses.empty()) return {};
    std::vector<int> exited;
    bool wrongResult = false, unstarted = false;
    for (int status : failedStatuses) {
        if (status == 0) wrongResult = true;
        else if (status < 0) unstarted = true;
        else if (std::find(exited.begin(), exited.end(), status) == exited.end()) exited.push_back(status);
    }
    std::sort(exited.begin(), exited.end());
    std::vector<std::string> how;
    if (!exited.empty()) {
        std::string text = "exited ";
        for (std::size_t i = 0; i < exited.size(); ++i) text += (i ? ", " : "") + std::to_string(exited[i]);
        how.push_back(text);
    }
    if (unstarted) how.push_back("did not start");
    if (wrongResult) how.push_back("had a wrong result");
    std::string text = "failed: " + std::to_string(failedStatuses.size()) + " of " + std::to_string(runs) +
                       (runs == 1 ? " run " : " runs ");
    for (std::size_t i = 0; i < how.size(); ++i) text += (i ? " or " : "") + how[i];
    return text;
}

}  // namespace bench
