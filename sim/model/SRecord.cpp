/*
 * Converts S-records between text and fields, one at a time. Reading and writing share the address
 * size table and the same checksum rule, so a change to either has to suit both directions. The
 * length lookup needs only the start of a record, which lets a receiver find its end while
 * characters still arrive.
 */
#include "model/SRecord.h"

namespace sim {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Two hex digits as a byte; -1 when either is not a hex digit.
int hexByte(std::string_view text, std::size_t at) {
    // The caller makes sure that at + 1 is still inside the text.
    const int high = hexValue(text[at]);
    const int low = hexValue(text[at + 1]);
    return (high < 0 || low < 0) ? -1 : high * 16 + low;
}

void appendHex(std::string& out, std::uint8_t byte) {
    constexpr char Digits[] = "0123456789ABCDEF";
    out += Digits[byte >> 4];
    out += Digits[byte & 0x0F];
}

}  // namespace

int addressBytes(char type) {
    switch (type) {
    case '0': case '1': case '5': case '9': return 2;
    case '2': case '6': case '8': return 3;
    case '3': case '7': return 4;
    default: return 0;
    }
}

bool isEndRecordType(char type) { return type == '7' || type == '8' || type == '9'; }

std::optional<std::size_t> announcedLength(std::string_view start) {
    // Any digit passes as the type here, S4 included; checkRecord is what refuses it.
    if (start.size() < 4 || start[0] != 'S' || start[1] < '0' || start[1] > '9') {
        return std::nullopt;
    }
    const int count = hexByte(start, 2);
    if (count < 0) {
        return std::nullopt;
    }
    // The 4 stands for "S", the type and the two count digits: a count of 05 gives 14 characters.
    return 4 + 2 * static_cast<std::size_t>(count);
}

// The tests run from the first character inwards and the first failure is reported; later steps
// rely on what earlier ones have ruled out.
RecordCheck checkRecord(std::string_view line) {
    RecordCheck result;
    if (line.empty() || line[0] != 'S') {
        result.error = RecordError::NotARecord;
        return result;
    }
    if (line.size() < 2 || addressBytes(line[1]) == 0) {
        result.error = RecordError::BadType;
        return result;
    }
    // Covers everything after the type, so hexByte cannot return -1 further down.
    for (std::size_t i = 2; i < line.size(); ++i) {
        if (hexValue(line[i]) < 0) {
            result.error = RecordError::BadHex;
            return result;
        }
    }
    const int addrBytes = addressBytes(line[1]);
    if (line.size() < 4 || line.size() % 2 != 0) {
        result.error = RecordError::BadLength;
        return result;
    }
    const int count = hexByte(line, 2);
    // The count must leave room for the address and checksum, at least 5 for S3. That keeps
    // bytes.back() and the data range below valid.
    if (line.size() != 4 + 2 * static_cast<std::size_t>(count) || count < addrBytes + 1) {
        result.error = RecordError::BadLength;
        return result;
    }
    unsigned sum = static_cast<unsigned>(count);
    std::vector<std::uint8_t> bytes;  // address, data, checksum
    for (std::size_t at = 4; at < line.size(); at += 2) {
        bytes.push_back(static_cast<std::uint8_t>(hexByte(line, at)));
    }
    // Stops before the last byte, which is the checksum itself.
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        sum += bytes[i];
    }
    // For "S70500000000FA" the sum is 05, and its complement is FA.
    if (static_cast<std::uint8_t>(~sum & 0xFF) != bytes.back()) {
        result.error = RecordError::BadChecksum;
        return result;
    }
    result.record.type = line[1];
    for (int i = 0; i < addrBytes; ++i) {
        result.record.address = (result.record.address << 8) | bytes[static_cast<std::size_t>(i)];
    }
    // Empty when the count covers just address and checksum.
    result.record.data.assign(bytes.begin() + addrBytes, bytes.end() - 1);
    return result;
}

std::string formatRecord(char type, std::uint32_t address, std::span<const std::uint8_t> data) {
    const int addrBytes = addressBytes(type);
    // The count includes the checksum: S3 with 32 data bytes gives 4 + 32 + 1 = 37, written as 25.
    const auto count = static_cast<std::uint8_t>(addrBytes + static_cast<int>(data.size()) + 1);
    std::string out = {'S', type};
    appendHex(out, count);
    unsigned sum = count;
    for (int i = addrBytes - 1; i >= 0; --i) {
        // High byte first. The cast drops the higher bits, so address 0x12345678 in an S1 record
        // is written as 5678.
        const auto byte = static_cast<std::uint8_t>(address >> (8 * i));
        appendHex(out, byte);
        sum += byte;
    }
    for (std::uint8_t byte : data) {
        appendHex(out, byte);
        sum += byte;
    }
    appendHex(out, static_cast<std::uint8_t>(~sum & 0xFF));
    return out;
}

}  // namespace sim
