/*
 * Builds a whole firmware file in memory from a layout: one S0 record with the version text, S3
 * records of filler at rising addresses, and a closing S7. The layout check is separate so that a
 * caller can get the reason as text, and the generator runs it again before it computes any size.
 */
#include "model/Firmware.h"

#include "model/SRecord.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace sim {

namespace {

constexpr char LineEnd[] = "\r\n";
constexpr int S3Overhead = 14;  // "S3", count, 4 address bytes, checksum, in characters

// Deterministic filler so that two runs give the same file and the records differ.
std::uint8_t fillByte(std::uint32_t address) {
    std::uint32_t x = address * 2654435761u;
    // Folds high bits into the low byte, which is the only part returned.
    x ^= x >> 15;
    return static_cast<std::uint8_t>(x);
}

}  // namespace

std::string firmwareLayoutError(const FirmwareLayout& layout) {
    if (layout.lines < 2) {
        return "lines must be at least 2 (header and end record)";
    }
    if (layout.version.size() > MaxVersionLength) {
        return "version text longer than " + std::to_string(MaxVersionLength) + " characters";
    }
    if (layout.recordLength < MinRecordLength || layout.recordLength > MaxRecordLength ||
        layout.recordLength % 2 != 0) {
        return "line length must be even and within " + std::to_string(MinRecordLength) + ".." +
               std::to_string(MaxRecordLength);
    }
    return {};
}

std::string generateFirmware(const FirmwareLayout& layout) {
    if (const std::string error = firmwareLayoutError(layout); !error.empty()) {
        throw std::invalid_argument(error);
    }
    // Exact, as the check allows only even lengths of 16 or more: 78 gives (78 - 14) / 2 = 32
    // bytes.
    const auto dataBytes = static_cast<std::size_t>((layout.recordLength - S3Overhead) / 2);
    std::string out;
    out.reserve(static_cast<std::size_t>(layout.lines) * (static_cast<std::size_t>(layout.recordLength) + 2));

    const std::vector<std::uint8_t> header(layout.version.begin(), layout.version.end());
    out += formatRecord('0', 0, header);
    out += LineEnd;

    std::vector<std::uint8_t> data(dataBytes);
    std::uint32_t address = 0;
    // Two lines go to the header and end records; a layout of 2 has no data at all.
    for (int line = 0; line < layout.lines - 2; ++line) {
        for (std::size_t i = 0; i < dataBytes; ++i) {
            data[i] = fillByte(address + static_cast<std::uint32_t>(i));
        }
        out += formatRecord('3', address, data);
        out += LineEnd;
        // The records join without gaps: 0, 32, 64 with 32 data bytes.
        address += static_cast<std::uint32_t>(dataBytes);
    }

    out += formatRecord('7', 0, {});
    out += LineEnd;
    return out;
}

}  // namespace sim
