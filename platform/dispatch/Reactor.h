#pragma once
// The dispatch layer's own thread: a run loop that watches the descriptors of
// read and write sources and keeps the timers of timed work.

namespace ns {
class RunLoop;
}

namespace gcd {

class Reactor {
public:
    // The reactor thread's loop, started on first use.
    static ns::RunLoop& loop();
    // Where timed work waits: the main loop under a virtual clock (its
    // advance() moves time and fires the work in order), else the reactor.
    static ns::RunLoop& timerLoop();
};

}  // namespace gcd
