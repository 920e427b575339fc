// Stop requests on a POSIX system:
//   SIGINT, SIGTERM, SIGHUP --> onSignal (async-signal-safe: one write) --> a byte in the pipe
//   --> QSocketNotifier on the constructing thread --> onRequest, once per byte
// At the end the actions found at the start come back and the pipe is closed.

#include "platform/StopRequests.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// SIGHUP: the terminal was closed. The work under way still needs its safe end.
constexpr int CaughtSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int CaughtCount = int(sizeof CaughtSignals / sizeof CaughtSignals[0]);

int requestPipe[2] = {-1, -1};
struct sigaction foundActions[CaughtCount] = {};

extern "C" void onSignal(int number) {
    const int saved = errno;
    const char byte = char(number);
    [[maybe_unused]] const ssize_t n = ::write(requestPipe[1], &byte, 1);
    errno = saved;
}

void catchSignals() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < CaughtCount; ++i) sigaction(CaughtSignals[i], &action, &foundActions[i]);
}

void restoreSignals() {
    for (int i = 0; i < CaughtCount; ++i) sigaction(CaughtSignals[i], &foundActions[i], nullptr);
}

}  // namespace

StopRequests::StopRequests(std::function<void()> onRequest) : receiver_(std::make_unique<QObject>()) {
    if (::pipe(requestPipe) != 0) return;
    for (const int fd : requestPipe) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(requestPipe[1], F_SETFL, O_NONBLOCK);
    auto* notifier = new QSocketNotifier(requestPipe[0], QSocketNotifier::Read, receiver_.get());
    QObject::connect(notifier, &QSocketNotifier::activated, receiver_.get(), [onRequest = std::move(onRequest)] {
        char byte = 0;
        if (::read(requestPipe[0], &byte, 1) == 1) onRequest();
    });
    catchSignals();
    catching_ = true;
}

StopRequests::~StopRequests() {
    if (!catching_) return;
    restoreSignals();
    receiver_.reset();  // the notifier goes before its pipe
    for (int& fd : requestPipe) {
        ::close(fd);
        fd = -1;
    }
}

void StopRequests::workEnded() {}

}  // namespace platform
