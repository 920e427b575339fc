// make-firmware: writes a sample firmware file for the TA, a valid Motorola S-record file
// with CR LF line ends whose S0 header carries the version text.
//
//   make-firmware --lines N --version TEXT --out FILE [--line-length L]

#include "model/Firmware.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr char Usage[] =
    "usage: make-firmware --lines N --version TEXT --out FILE [--line-length L]\n";

// The whole text must be a number: strtol stopping at the start (no digits) or before the NUL
// ("12x") gives nothing. A value too big for long comes back as LONG_MAX or LONG_MIN, so the range
// test refuses it too.
std::optional<int> toInt(const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0 || value > 10'000'000) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

}  // namespace

int main(int argc, char** argv) {
    sim::FirmwareLayout layout;
    std::string outPath;
    bool haveLines = false;
    bool haveVersion = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << Usage;
            return 0;
        }
        // Each option below takes a value, so one test covers them all, before the name is looked
        // at. Help has to be handled above it, since it stands alone.
        if (i + 1 >= argc) {
            std::cerr << "make-firmware: " << arg << " needs a value\n" << Usage;
            return 2;
        }
        const char* value = argv[++i];
        if (arg == "--lines" || arg == "--line-length") {
            const std::optional<int> number = toInt(value);
            if (!number) {
                std::cerr << "make-firmware: " << arg << " wants a number\n";
                return 2;
            }
            (arg == "--lines" ? layout.lines : layout.recordLength) = *number;
            // Kept once set, so that a later --line-length does not clear it.
            haveLines = haveLines || arg == "--lines";
        } else if (arg == "--version") {
            layout.version = value;
            haveVersion = true;
        } else if (arg == "--out") {
            outPath = value;
        } else {
            std::cerr << "make-firmware: unknown option " << arg << '\n' << Usage;
            return 2;
        }
    }
    // An empty version text counts as given, an empty output path as missing.
    if (!haveLines || !haveVersion || outPath.empty()) {
        std::cerr << Usage;
        return 2;
    }
    // Tested before the file is opened, so a refused layout leaves an existing file as it was, and
    // generateFirmware does not throw.
    if (const std::string error = sim::firmwareLayoutError(layout); !error.empty()) {
        std::cerr << "make-firmware: " << error << '\n';
        return 2;
    }
    const std::string text = sim::generateFirmware(layout);
    // Binary mode keeps the CR LF pairs as generated on Windows.
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the rest, so the test below sees late write errors as well as a failed open.
    out.close();
    if (!out) {
        std::cerr << "make-firmware: cannot write " << outPath << '\n';
        return 1;
    }
    return 0;
}
