#pragma once
// The TA's side of a firmware transfer: assembles S-records from the bytes as they come,
// checks each one and keeps every byte received.
//
// A record ends at a CR (as "SEND3" sends it), or, when the sender puts no line end at
// all ("SEND1"), at the length its count byte announces: such a record is taken as
// complete when the next byte begins a new record ("S") or is a CR. An end record
// (S7, S8, S9) is taken at once, since nothing may follow it.

#include <optional>
#include <string>
#include <string_view>

namespace sim {

class FirmwareReceiver {
public:
    // Longer than any valid record: a line that grows past this is closed as an error.
    static constexpr std::size_t MaxLineLength = 600;

    void feed(char c);
    // After the end record: a CR or LF that directly follows it is its line end; returns
    // whether the byte was taken as such.
    bool takeTrailing(char c);

    bool ended() const { return ended_; }
    int lines() const { return lines_; }
    int errors() const { return errors_; }
    // Every byte of the transfer, line ends as received.
    const std::string& received() const { return received_; }
    // The data of the first valid S0 record as text.
    const std::optional<std::string>& header() const { return header_; }

private:
    void finishLine();

    std::string line_;
    std::string received_;
    std::optional<std::string> header_;
    bool pending_ = false;  // line_ holds a complete record whose line end may follow
    bool ended_ = false;
    bool trailingOpen_ = false;
    int lines_ = 0;
    int errors_ = 0;
};

}  // namespace sim
