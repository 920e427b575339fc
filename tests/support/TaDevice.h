#pragma once
// The TA model of the simulator attached to a virtual serial port.

#include "model/TaModel.h"
#include "platform/VirtualPlatform.h"

#include <memory>

// The TA model's options with one behaviour changed:
//   taOptions([](sim::TaOptions& o) { o.silent = true; })
template <typename Change>
sim::TaOptions taOptions(Change change) {
    sim::TaOptions options;
    change(options);
    return options;
}

class TaDevice : public platform::VirtualDevice {
public:
    explicit TaDevice(sim::TaOptions options = {}) : model_(std::move(options)) {}

    std::vector<Chunk> receive(const QByteArray& bytes, qint64 nowMs) override {
        std::vector<Chunk> chunks;
        for (sim::Output& out : model_.receive(std::string_view(bytes.constData(), size_t(bytes.size())), nowMs))
            chunks.push_back({out.atMs, QByteArray(out.bytes.data(), qsizetype(out.bytes.size()))});
        received_ += bytes;
        return chunks;
    }

    sim::TaModel& model() { return model_; }
    // Everything the program sent to this TA.
    const QByteArray& received() const { return received_; }

private:
    sim::TaModel model_;
    QByteArray received_;
};
