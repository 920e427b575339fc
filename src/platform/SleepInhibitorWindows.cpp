// Windows' sleep inhibitor: the execution state "system required", held by a thread of
// its own.
//   take:    keeper thread -> SetThreadExecutionState(CONTINUOUS | SYSTEM_REQUIRED) -> waits
//   release: keeper woken -> SetThreadExecutionState(CONTINUOUS) -> thread ends
// The execution state belongs to the thread that set it and lapses when that thread ends,
// while a request is taken on one thread and may be given back on another (isdn-ta-cli
// runs each port on its own): the keeper holds it for the process. (A power request,
// PowerSetRequest, would need no thread, but wine has none, so it could not be tested here.)

#include "platform/SleepInhibitor.h"

#include <windows.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace platform {

namespace {

class ExecutionStateInhibitor : public SleepInhibitor {
public:
    ~ExecutionStateInhibitor() override { release(); }

    bool take(const QString& /*who*/, const QString& /*why*/) override {
        release();
        std::promise<bool> set;
        std::future<bool> wasSet = set.get_future();
        keeper_ = std::thread([this, set = std::move(set)]() mutable {
            // The previous state comes back on success; nothing (0) on failure.
            const bool held = ::SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) != 0;
            set.set_value(held);
            if (!held) return;
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return releasing_; });
            ::SetThreadExecutionState(ES_CONTINUOUS);
        });
        if (wasSet.get()) return true;
        keeper_.join();
        return false;
    }

    void release() override {
        if (!keeper_.joinable()) return;
        {
            const std::lock_guard lock(mutex_);
            releasing_ = true;
        }
        wake_.notify_one();
        keeper_.join();
        releasing_ = false;
    }

private:
    std::thread keeper_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool releasing_ = false;
};

}  // namespace

std::unique_ptr<SleepInhibitor> makeSystemSleepInhibitor() { return std::make_unique<ExecutionStateInhibitor>(); }

}  // namespace platform
