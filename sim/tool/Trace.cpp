/*
 * Writes the trace as one flushed line per event, so what was logged before a crash is in the
 * file. Without an opened file, note() and line() do nothing.
 */
#include "tool/Trace.h"

#include <cstdio>

namespace simtool {

std::string escapeBytes(std::string_view bytes) {
    std::string out;
    for (char ch : bytes) {
        // A plain char may be signed: byte 0xE9 would be negative and print as FFFFFFE9 instead of
        // E9.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (c >= 0x20 && c < 0x7F) {
                out += ch;
            } else {
                // Four characters and the terminating zero: byte 7 gives \x07.
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            }
        }
    }
    return out;
}

bool Trace::open(const std::string& path) {
    out_.open(path, std::ios::binary | std::ios::trunc);
    return static_cast<bool>(out_);
}

void Trace::note(int64_t ms, std::string_view text) {
    if (out_.is_open()) {
        out_ << ms << " -- " << text << '\n' << std::flush;
    }
}

void Trace::line(int64_t ms, std::string_view dir, std::string_view bytes) {
    if (out_.is_open()) {
        out_ << ms << ' ' << dir << " \"" << escapeBytes(bytes) << "\"\n" << std::flush;
    }
}

}  // namespace simtool
