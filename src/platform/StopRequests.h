#pragma once
// The user's requests to stop a console program, handed to its main thread one by one:
//
//   POSIX    SIGINT, SIGTERM, SIGHUP --> handler: a byte into a pipe --> QSocketNotifier --> onRequest
//   Windows  Ctrl-C, Ctrl-Break, the console window closed --> the console's handler (on a
//            thread of the system's) --> posted to the main thread's event loop --> onRequest
//
// Windows ends the process as soon as the handler of a closed console window returns, and
// at the latest a few seconds after the close: that handler waits for workEnded(), up to
// ClosingConsoleWaitMs, so that the ports can be brought to a safe end and the report written.

#include <QObject>

#include <functional>
#include <memory>

namespace platform {

// Windows gives a closing console's process 5 s; the handler returns a little before.
inline constexpr int ClosingConsoleWaitMs = 4500;

// Catches the requests while it lives; one at a time in a process.
class StopRequests {
public:
    // Each request calls onRequest on the constructing thread, from its event loop.
    explicit StopRequests(std::function<void()> onRequest);
    // Requests are handled again as they were before (mostly: they end the program).
    ~StopRequests();
    StopRequests(const StopRequests&) = delete;
    StopRequests& operator=(const StopRequests&) = delete;

    // False when the system would not let them be caught: a request then ends the program.
    bool catching() const { return catching_; }
    // The work is done and reported: a closing console window need wait no longer.
    void workEnded();

private:
    std::unique_ptr<QObject> receiver_;  // on the constructing thread; requests are posted to it
    bool catching_ = false;
};

}  // namespace platform
