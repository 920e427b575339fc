#include "model/FirmwareReceiver.h"

#include "model/SRecord.h"

namespace sim {

void FirmwareReceiver::feed(char c) {
    if (ended_) {
        return;
    }
    received_ += c;
    if (c == '\n') {
        return;  // a LF is never part of a record
    }
    if (c == '\r') {
        if (!line_.empty()) {
            finishLine();
        }
        pending_ = false;
        return;
    }
    if (pending_) {
        pending_ = false;
        if (c == 'S') {
            finishLine();  // records sent back to back, no line end
        }
        // Otherwise the line runs on past its count; it ends at its CR.
    }
    line_ += c;
    if (line_.size() >= MaxLineLength) {
        finishLine();
        return;
    }
    const std::optional<std::size_t> length = announcedLength(line_);
    if (length && *length == line_.size()) {
        if (isEndRecordType(line_[1])) {
            finishLine();
        } else {
            pending_ = true;
        }
    }
}

bool FirmwareReceiver::takeTrailing(char c) {
    if (!ended_ || !trailingOpen_ || (c != '\r' && c != '\n')) {
        trailingOpen_ = false;
        return false;
    }
    received_ += c;
    return true;
}

void FirmwareReceiver::finishLine() {
    ++lines_;
    const RecordCheck check = checkRecord(line_);
    if (!check.ok()) {
        ++errors_;
    } else if (check.record.type == '0' && !header_) {
        header_ = std::string(check.record.data.begin(), check.record.data.end());
    }
    if (line_.size() >= 2 && line_[0] == 'S' && isEndRecordType(line_[1])) {
        ended_ = true;
        trailingOpen_ = true;
    }
    line_.clear();
    pending_ = false;
}

}  // namespace sim
