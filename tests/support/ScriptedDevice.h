#pragma once
// A small device for tests of the serial path: a table of command lines and the replies
// they trigger, with their delays. It records everything it receives.
//
//   ScriptedDevice d;
//   d.on("ATI0\r", "ATI0\r\r\nISDN TA V1\r\n\r\nOK\r\n", 20);
//
// Received bytes are gathered across writes into command lines ending in CR; every table
// entry whose trigger equals a complete line (CR included) replies, each after its own
// delay. A line no entry matches gets the default reply, if one is set. A silent device
// replies to nothing.

#include "platform/VirtualPlatform.h"

#include <QByteArrayList>

#include <vector>

class ScriptedDevice : public platform::VirtualDevice {
public:
    void on(const QByteArray& trigger, const QByteArray& reply, qint64 delayMs = 0);
    void setDefaultReply(const QByteArray& reply, qint64 delayMs = 0);
    void setSilent(bool silent) { silent_ = silent; }

    std::vector<Chunk> receive(const QByteArray& bytes, qint64 nowMs) override;
    void opened(qint64 nowMs) override;
    void closed(qint64 nowMs) override;

    // Everything the program sent, in order of arrival.
    const QByteArray& received() const { return received_; }
    // The complete command lines received, CR included.
    const QByteArrayList& lines() const { return lines_; }
    // When each write reached the device.
    const std::vector<qint64>& arrivals() const { return arrivals_; }
    int openedCount() const { return opened_; }
    int closedCount() const { return closed_; }

private:
    struct Entry {
        QByteArray trigger;
        QByteArray reply;
        qint64 delayMs;
    };

    std::vector<Entry> table_;
    bool hasDefault_ = false;
    Entry default_;
    bool silent_ = false;
    QByteArray partial_;  // the line being gathered
    QByteArray received_;
    QByteArrayList lines_;
    std::vector<qint64> arrivals_;
    int opened_ = 0;
    int closed_ = 0;
};
