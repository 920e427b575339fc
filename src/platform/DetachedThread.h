#pragma once
// A job on a thread of its own that nobody waits for: it ends when the job returns, or
// with the process.

#include <functional>

namespace platform {

// Starts the job; throws std::system_error when the system gives no thread (as
// std::thread does).
//
// On Windows the thread is the system's own (CreateThread), not mingw-w64's pthread: under
// wine on two busy cores about one detached pthread in a few hundred never ran its job
// although it was made without an error (seen as a bounded open that waited out its 60 s
// with the open never begun).
void runDetached(std::function<void()> job);

}  // namespace platform
