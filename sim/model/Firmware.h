#pragma once
// Sample firmware for the TA: a valid S-record file whose S0 header carries the version
// text that the TA reports after it has been loaded. Used by make-firmware, the tests
// and the benches.

#include <string>

namespace sim {

inline constexpr int DefaultRecordLength = 78;  // characters of a data record: 32 data bytes
inline constexpr int MinRecordLength = 16;      // S3 record with one data byte
inline constexpr int MaxRecordLength = 514;     // S3 record with 250 data bytes (count 255)
inline constexpr int MaxVersionLength = 252;    // S0 data bytes that fit a count byte

struct FirmwareLayout {
    int lines = 20;       // all records: S0 header, lines - 2 S3 data records, S7 end
    std::string version;  // S0 data, as ASCII
    int recordLength = DefaultRecordLength;  // characters of each S3 record, line end not counted
};

// Why a layout cannot be generated; empty when it can.
std::string firmwareLayoutError(const FirmwareLayout& layout);

// The file text, every line ended by CR LF. Throws std::invalid_argument for a layout that
// firmwareLayoutError() refuses.
std::string generateFirmware(const FirmwareLayout& layout);

}  // namespace sim
