#pragma once
// The virtual backend with every serial write recorded: when it was made, how many bytes
// were still queued, which bytes. A test can also replace the transmit queue's count as
// the program sees it, for a port whose handshake holds the bytes back. No widget: the
// session's own tests use it as well as the window's.

#include "platform/VirtualPlatform.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class UpgradeProbePlatform : public platform::VirtualPlatform {
public:
    struct Write {
        qint64 atMs;
        int queuedBefore;  // bytes of earlier writes not yet on the wire
        QByteArray bytes;
    };

    // Set: the count the program reads instead of the real one.
    std::function<int()> queueCountOverride;

    const std::vector<Write>& writes() const { return writes_; }
    // The writes made from the given index on.
    std::vector<Write> writesFrom(size_t index) const {
        return {writes_.begin() + std::ptrdiff_t(std::min(index, writes_.size())), writes_.end()};
    }

    std::unique_ptr<platform::SerialBackend> createSerial() override {
        return std::make_unique<ProbeSerial>(*this, VirtualPlatform::createSerial());
    }

private:
    class ProbeSerial : public platform::SerialBackend {
    public:
        ProbeSerial(UpgradeProbePlatform& owner, std::unique_ptr<platform::SerialBackend> inner)
            : owner_(owner), inner_(std::move(inner)) {}
        bool open(int comNumber) override { return inner_->open(comNumber); }
        void close() override { inner_->close(); }
        platform::SerialError openError() const override { return inner_->openError(); }
        bool isOpen() const override { return inner_->isOpen(); }
        void write(const QByteArray& bytes) override {
            if (inner_->isOpen()) owner_.writes_.push_back({owner_.nowMs(), inner_->outQueueCount(), bytes});
            inner_->write(bytes);
        }
        void purgeInput() override { inner_->purgeInput(); }
        void purgeOutput() override { inner_->purgeOutput(); }
        int outQueueCount() override {
            return owner_.queueCountOverride ? owner_.queueCountOverride() : inner_->outQueueCount();
        }
        qint64 untakenBytes() override { return inner_->untakenBytes(); }
        void setDeliverySink(DeliverySink sink) override { inner_->setDeliverySink(std::move(sink)); }
        void setLineLostSink(LineLostSink sink) override { inner_->setLineLostSink(std::move(sink)); }
        bool lineLost() const override { return inner_->lineLost(); }

    private:
        UpgradeProbePlatform& owner_;
        std::unique_ptr<platform::SerialBackend> inner_;
    };

    std::vector<Write> writes_;
};
