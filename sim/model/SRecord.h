#pragma once
// Motorola S-records: reading and checking one record, and writing one.
// A record is "S", a type digit, a count byte, then count bytes (address, data,
// checksum), all bytes as two hex digits. The checksum is the ones' complement of the
// low byte of the sum of the count, address and data bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct SRecord {
    char type = '0';  // '0'..'9'
    std::uint32_t address = 0;
    std::vector<std::uint8_t> data;
};

enum class RecordError {
    None,
    NotARecord,   // does not begin with "S"
    BadType,      // type digit missing, not a digit, or the reserved S4
    BadHex,       // a character that is not a hex digit
    BadLength,    // length disagrees with the count byte, or count too small for the type
    BadChecksum,
};

struct RecordCheck {
    RecordError error = RecordError::None;
    SRecord record;  // filled when error is None
    bool ok() const { return error == RecordError::None; }
};

RecordCheck checkRecord(std::string_view line);

// Bytes of address for a record type; 0 for a type that has no valid layout.
int addressBytes(char type);
// S7, S8 and S9 end a file.
bool isEndRecordType(char type);

// The total length in characters that a record's count byte announces, as soon as the
// first four characters ("S", type, two count digits) are there; nothing before that or
// when they are not of that form.
std::optional<std::size_t> announcedLength(std::string_view start);

// One record as text, without a line end. The address is cut to the type's size; the
// caller keeps the type valid and the data within 255 - addressBytes(type) - 1 bytes.
std::string formatRecord(char type, std::uint32_t address, std::span<const std::uint8_t> data);

}  // namespace sim
