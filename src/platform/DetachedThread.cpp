#include "platform/DetachedThread.h"

#include <memory>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <thread>
#endif

namespace platform {

#if defined(_WIN32)

namespace {

DWORD WINAPI runJob(LPVOID parameter) {
    const std::unique_ptr<std::function<void()>> job(static_cast<std::function<void()>*>(parameter));
    (*job)();
    return 0;
}

}  // namespace

void runDetached(std::function<void()> job) {
    auto owned = std::make_unique<std::function<void()>>(std::move(job));
    const HANDLE thread = ::CreateThread(nullptr, 0, runJob, owned.get(), 0, nullptr);
    if (thread == nullptr)
        throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), "CreateThread");
    owned.release();  // the thread owns it now
    ::CloseHandle(thread);
}

#else

void runDetached(std::function<void()> job) { std::thread(std::move(job)).detach(); }

#endif

}  // namespace platform
