#pragma once
// The received bytes a port's thread hands to its owner's thread and the owner has not yet
// taken, oldest first, bounded in bytes:
//
//   port's thread: post(mail) --> [ mail, mail, ..., notice ] --> take() : owner's thread
//                  (wake: post one turn)     at most maxBytes     (more: post another turn)
//
// Beyond the bound the oldest deliveries are dropped and counted, so a device that talks
// faster than the owner handles cannot grow memory without bound while the owner's thread
// is held. A line-lost notice is never dropped and keeps its place behind the deliveries
// before it. At most one turn of the owner's thread is asked for at a time: post() says
// when none is pending, take() says when another is needed. Thread-safe.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <deque>
#include <mutex>
#include <optional>

namespace platform {

// Received bytes waiting for the owner's thread are kept up to this many by a port.
inline constexpr qint64 MaxWaitingBytes = 1024 * 1024;

class SerialMailbox {
public:
    // One thing for the owner's thread: a delivery, or the notice that the line is lost.
    struct Mail {
        QByteArray bytes;
        bool lost = false;
        QString reason;      // why the line is lost
        int generation = 0;  // the open it belongs to
    };

    struct Posted {
        qint64 dropped = 0;  // delivered bytes dropped to stay within the bound
        bool wake = false;   // no turn of the owner's thread is pending: ask for one
    };

    explicit SerialMailbox(qint64 maxBytes = MaxWaitingBytes) : maxBytes_(maxBytes) {}

    Posted post(Mail mail);
    // The oldest mail, if any; `more` tells whether another turn is needed.
    std::optional<Mail> take(bool& more);

    // Bytes of the deliveries waiting now (at most the bound).
    qint64 waitingBytes() const;
    // Bytes dropped by the bound since the mailbox was made.
    qint64 droppedBytes() const;

private:
    const qint64 maxBytes_;
    mutable std::mutex mutex_;
    std::deque<Mail> mail_;
    qint64 bytes_ = 0;
    qint64 dropped_ = 0;
    bool pending_ = false;
};

}  // namespace platform
