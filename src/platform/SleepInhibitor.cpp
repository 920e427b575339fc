// One inhibitor for the process, whichever thread asks:
//   first request on  -> the system's inhibitor (SleepInhibitorLogind.cpp, SleepInhibitorWindows.cpp) taken
//   last request off  -> given back

#include "platform/SleepInhibitor.h"

#include <QCoreApplication>

#include <mutex>

namespace platform {

namespace {

struct ProcessAwake {
    std::mutex mutex;
    int requests = 0;
    std::shared_ptr<SleepInhibitor> chosen;  // null: the system's, made when first needed
    std::shared_ptr<SleepInhibitor> taken;   // the one that holds now
};

ProcessAwake& processAwake() {
    static ProcessAwake state;
    return state;
}

QString programName() {
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("isdn-ta-tool") : name;
}

}  // namespace

AwakeRequest::~AwakeRequest() { set(false); }

void AwakeRequest::set(bool on) {
    if (on == on_) return;
    on_ = on;
    ProcessAwake& state = processAwake();
    // The system is asked under the lock, so that a release never overtakes its take.
    const std::lock_guard lock(state.mutex);
    if (on) {
        if (state.requests++ > 0) return;
        if (!state.chosen) state.chosen = makeSystemSleepInhibitor();
        if (state.chosen->take(programName(), QStringLiteral("Upgrading the firmware of the ISDN TA")))
            state.taken = state.chosen;
    } else {
        if (--state.requests > 0) return;
        if (state.taken) state.taken->release();
        state.taken.reset();
    }
}

void AwakeRequest::useInhibitor(std::shared_ptr<SleepInhibitor> inhibitor) {
    ProcessAwake& state = processAwake();
    const std::lock_guard lock(state.mutex);
    state.chosen = std::move(inhibitor);
}

bool AwakeRequest::held() {
    ProcessAwake& state = processAwake();
    const std::lock_guard lock(state.mutex);
    return state.taken != nullptr;
}

}  // namespace platform
