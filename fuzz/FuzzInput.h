#pragma once
// Reading a fuzzer's input as a few fields: single bytes for choices, and texts that end
// at a separator byte (0x1E, the ASCII record separator) or at the end of the input. Seed
// files stay readable: a text field is written as it is, fields apart by 0x1E.

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

constexpr char Separator = '\x1e';

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(reinterpret_cast<const char*>(data)), size_(size) {}

    bool empty() const { return at_ >= size_; }
    // The next byte, 0 when the input is used up.
    uint8_t byte() { return at_ < size_ ? uint8_t(data_[at_++]) : 0; }
    // The bytes up to the next separator (which is used up) or to the end.
    QByteArray text() {
        const size_t start = at_;
        while (at_ < size_ && data_[at_] != Separator) ++at_;
        QByteArray out(data_ + start, qsizetype(at_ - start));
        if (at_ < size_) ++at_;
        return out;
    }
    // Everything not read yet.
    QByteArray rest() {
        QByteArray out(data_ + at_, qsizetype(size_ - at_));
        at_ = size_;
        return out;
    }

private:
    const char* data_;
    size_t size_;
    size_t at_ = 0;
};

}  // namespace fuzz

// A property of the code under test that does not hold: a crash the fuzzer reports and
// keeps the input for.
#define FUZZ_CHECK(condition)                                                              \
    do {                                                                                   \
        if (!(condition)) {                                                                \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                  \
        }                                                                                  \
    } while (0)
