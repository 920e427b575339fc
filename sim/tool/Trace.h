#pragma once
// The readable trace of ta-sim (--log): every chunk received and every answer sent, with
// the time in ms since start; control and non-ASCII bytes escaped.

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

namespace simtool {

// "\r", "\n", "\"", "\\" and "\xNN" escapes; printable ASCII as it is.
std::string escapeBytes(std::string_view bytes);

class Trace {
public:
    bool open(const std::string& path);
    void received(int64_t ms, std::string_view bytes) { line(ms, "rx", bytes); }
    void sent(int64_t ms, std::string_view bytes) { line(ms, "tx", bytes); }
    void note(int64_t ms, std::string_view text);

private:
    void line(int64_t ms, std::string_view dir, std::string_view bytes);
    std::ofstream out_;
};

}  // namespace simtool
