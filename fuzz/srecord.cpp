// The simulator's S-record reader: any line, and records written from any fields. A
// record that reads is written back as the same text (hex digits in capitals), and a
// written record reads back as its fields.

#include "FuzzInput.h"

#include "model/SRecord.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);

    const sim::RecordCheck check = sim::checkRecord(line);
    const std::optional<size_t> announced = sim::announcedLength(line);
    if (check.ok()) {
        FUZZ_CHECK(announced && *announced == line.size());
        const sim::SRecord& r = check.record;
        const std::string written = sim::formatRecord(r.type, r.address, r.data);
        std::string upper(line);
        std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return char(std::toupper(static_cast<unsigned char>(c))); });
        FUZZ_CHECK(written == upper);
    }

    // A record from fields: type, four address bytes, data that fits the count byte.
    if (size >= 5) {
        static constexpr char types[] = {'0', '1', '2', '3', '5', '6', '7', '8', '9'};
        const char type = types[data[0] % sizeof types];
        const int addrBytes = sim::addressBytes(type);
        FUZZ_CHECK(addrBytes > 0);
        const uint32_t address = uint32_t(data[1]) << 24 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 8 | data[4];
        const size_t dataBytes = std::min(size - 5, size_t(255 - addrBytes - 1));
        const std::span<const uint8_t> bytes(data + 5, dataBytes);
        const std::string text = sim::formatRecord(type, address, bytes);
        const sim::RecordCheck back = sim::checkRecord(text);
        FUZZ_CHECK(back.ok());
        const uint32_t mask = addrBytes == 4 ? 0xFFFFFFFFu : (1u << (8 * addrBytes)) - 1;
        FUZZ_CHECK(back.record.type == type);
        FUZZ_CHECK(back.record.address == (address & mask));
        FUZZ_CHECK(std::equal(back.record.data.begin(), back.record.data.end(), bytes.begin(), bytes.end()));
    }
    return 0;
}
