// Stop requests on Windows:
//   Ctrl-C, Ctrl-Break, console closed --> onConsoleEvent on a thread of the system's
//   --> posted (queued) to the receiver on the constructing thread --> onRequest
//   console closed: the handler then waits for workEnded() (at most ClosingConsoleWaitMs), since
//   Windows ends the process as soon as it returns
// Other events (log-off, shut-down) keep the system's default.

#include "platform/StopRequests.h"

#include <mutex>

#include <windows.h>

namespace platform {

namespace {

// The handler is a plain function on a thread of its own: what it reaches is here. The
// receiver is only posted to, under the mutex, so that it cannot go while a post is made.
std::mutex receiverMutex;
QObject* receiver = nullptr;
std::function<void()> request;  // called on the receiver's thread only

// Set once the work is done; made once and never closed, since a handler may still wait
// on it while the program ends.
HANDLE workDone() {
    static const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

BOOL WINAPI onConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    {
        const std::lock_guard lock(receiverMutex);
        if (!receiver) return FALSE;
        QMetaObject::invokeMethod(
            receiver,
            [] {
                if (request) request();
            },
            Qt::QueuedConnection);
    }
    if (event == CTRL_CLOSE_EVENT && workDone()) ::WaitForSingleObject(workDone(), ClosingConsoleWaitMs);
    return TRUE;
}

}  // namespace

StopRequests::StopRequests(std::function<void()> onRequest) : receiver_(std::make_unique<QObject>()) {
    request = std::move(onRequest);
    if (workDone()) ::ResetEvent(workDone());
    {
        const std::lock_guard lock(receiverMutex);
        receiver = receiver_.get();
    }
    catching_ = ::SetConsoleCtrlHandler(onConsoleEvent, TRUE) != 0;
}

StopRequests::~StopRequests() {
    workEnded();
    if (catching_) ::SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    {
        const std::lock_guard lock(receiverMutex);
        receiver = nullptr;
    }
    receiver_.reset();  // what was posted to it and not yet handled goes with it
    request = nullptr;
}

void StopRequests::workEnded() {
    if (workDone()) ::SetEvent(workDone());
}

}  // namespace platform
