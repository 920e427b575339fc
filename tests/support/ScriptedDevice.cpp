/*
 * Cuts the incoming bytes at CR and compares each finished line with the table, so one call can
 * return no reply or several, each stamped with its absolute due time.
 */
#include "support/ScriptedDevice.h"

void ScriptedDevice::on(const QByteArray& trigger, const QByteArray& reply, qint64 delayMs) {
    table_.push_back({trigger, reply, delayMs});
}

void ScriptedDevice::setDefaultReply(const QByteArray& reply, qint64 delayMs) {
    hasDefault_ = true;
    default_ = {QByteArray(), reply, delayMs};
}

std::vector<platform::VirtualDevice::Chunk> ScriptedDevice::receive(const QByteArray& bytes, qint64 nowMs) {
    received_ += bytes;
    arrivals_.push_back(nowMs);
    std::vector<Chunk> replies;
    for (char byte : bytes) {
        partial_ += byte;
        if (byte != '\r') continue;
        const QByteArray line = partial_;
        partial_.clear();
        lines_.append(line);
        // The line is recorded by now, so lines() shows it even when the device is silent.
        if (silent_) continue;
        bool matched = false;
        for (const Entry& entry : table_) {
            if (entry.trigger != line) continue;
            matched = true;
            // The search goes on after a match: entries delayed 10 and 1500 for one trigger,
            // received at 200, give chunks at 210 and 1700.
            replies.push_back({nowMs + entry.delayMs, entry.reply});
        }
        if (!matched && hasDefault_) replies.push_back({nowMs + default_.delayMs, default_.reply});
    }
    return replies;
}

void ScriptedDevice::opened(qint64 /*nowMs*/) {
    ++opened_;
    // An unfinished line must not run into the first command after reopening.
    partial_.clear();
}

void ScriptedDevice::closed(qint64 /*nowMs*/) { ++closed_; }
