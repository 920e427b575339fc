// The simulator's TA model: any bytes, in bursts at any times, in any of its behaviours.
// Its answers leave in time order and never before they are asked for, and the settings
// it holds survive its state file.

#include "FuzzInput.h"

#include "model/Settings.h"
#include "model/TaModel.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    sim::TaOptions options;
    const uint8_t flags = in.byte();
    options.silent = flags & 1;
    options.errorAll = flags & 2;
    options.garbage = flags & 4;
    options.dollarPrompt = flags & 8;
    options.inUpgrade = flags & 16;
    options.hangupAfterLines = flags & 32 ? in.byte() % 8 : -1;
    options.replyDelayMs = in.byte() % 20;
    options.eraseMs = in.byte() * 10;
    options.resetMs = in.byte() * 10;
    sim::TaModel model(options);

    int64_t now = 0;
    int64_t lastOut = 0;
    while (!in.empty()) {
        now += in.byte() * 7;
        const QByteArray burst = in.text();
        for (const sim::Output& out : model.receive(std::string_view(burst.constData(), size_t(burst.size())), now)) {
            FUZZ_CHECK(out.atMs >= now);
            FUZZ_CHECK(out.atMs >= lastOut);
            lastOut = out.atMs;
        }
    }
    FUZZ_CHECK(model.firmwareErrors() <= model.firmwareLines());

    for (const sim::TaSettings* s : {&model.settings(), &model.storedSettings()})
        FUZZ_CHECK(sim::settingsFromText(sim::settingsToText(*s)) == *s);
    return 0;
}
