// The bounded hand-over from a port's thread to its owner's: one lock around a queue of
// mail and its byte count; see SerialMailbox.h.

#include "serial/SerialMailbox.h"

namespace platform {

SerialMailbox::Posted SerialMailbox::post(Mail mail) {
    const std::lock_guard lock(mutex_);
    Posted posted;
    bytes_ += mail.bytes.size();
    mail_.push_back(std::move(mail));
    // The oldest deliveries go; a notice of a lost line (an earlier open's, still waiting)
    // stays.
    for (auto it = mail_.begin(); bytes_ > maxBytes_ && it != mail_.end();) {
        if (it->lost) {
            ++it;
            continue;
        }
        posted.dropped += it->bytes.size();
        bytes_ -= it->bytes.size();
        it = mail_.erase(it);
    }
    dropped_ += posted.dropped;
    posted.wake = !pending_;
    pending_ = true;
    return posted;
}

std::optional<SerialMailbox::Mail> SerialMailbox::take(bool& more) {
    const std::lock_guard lock(mutex_);
    std::optional<Mail> mail;
    if (!mail_.empty()) {
        mail = std::move(mail_.front());
        mail_.pop_front();
        bytes_ -= mail->bytes.size();
    }
    more = !mail_.empty();
    pending_ = more;
    return mail;
}

qint64 SerialMailbox::waitingBytes() const {
    const std::lock_guard lock(mutex_);
    return bytes_;
}

qint64 SerialMailbox::droppedBytes() const {
    const std::lock_guard lock(mutex_);
    return dropped_;
}

}  // namespace platform
