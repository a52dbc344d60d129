#pragma once
// Work under way whose end the main loop will hear of: an HTTP transfer, a
// block on a dispatch queue, a task posted to another thread's loop, an
// animation or a screen's transition. An InFlight value counts one such piece of work for as
// long as it lives, in a process-wide count, so that a test or the screen
// tour can wait until the application has nothing left to do instead of
// waiting a fixed time.
//
// Whoever hands work on creates the next value before its own ends, and
// posts to the main loop before its value ends, so the count never reads
// zero while a chain of steps is still going.

#include <cstddef>
#include <optional>

namespace ns {

class InFlight {
public:
    InFlight();
    // A copy counts again: a copied block is a second piece of work.
    InFlight(const InFlight& other);
    InFlight(InFlight&& other) noexcept;
    InFlight& operator=(InFlight other) noexcept;
    ~InFlight();

    // Work that ends when time has passed on the installed clock (an
    // animation, a screen's transition): counted on the real clock only, as
    // under a virtual clock it ends when the test advances the clock.
    static std::optional<InFlight> onRealClock();

    // Stops counting (idempotent).
    void end();

    static std::size_t count();
    // Main thread: nothing is in flight and one pass of the main loop found
    // nothing to run (no posted task, due timer or ready descriptor). The pass
    // runs what it finds.
    static bool mainLoopIdle();

private:
    bool m_counting { true };
};

}  // namespace ns
