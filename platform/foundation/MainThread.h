#pragma once
// Thread affinity, checked in every build: the screens, views and data
// managers that say "main thread only" call requireMainThread() first in their
// public functions, so a call from a worker stops the program at once, naming
// the function, instead of racing with the main run loop.

#include <source_location>

namespace ns {

// Aborts with a message naming the caller unless the calling thread is the
// main thread (the process's first thread, which runs the main run loop).
void requireMainThread(std::source_location caller = std::source_location::current());

}  // namespace ns
