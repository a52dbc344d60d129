#pragma once
// The steps of the path that carries records to the collector (saving the
// cache, building an envelope, posting it, settling the answer) each call
// reached() with their name. A test installs a hook there to end the process
// at one step and check that a restart loses and duplicates nothing.
// Without a hook a step costs one atomic load. Callable from any thread.

#include <functional>

class CVANStepHook {
public:
    using Hook = std::function<void(const char* step)>;

    // Install before the client runs; nullptr removes it.
    static void set(Hook hook);
    static void reached(const char* step);
};
