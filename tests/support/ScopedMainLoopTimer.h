#pragma once
// A repeating timer on the main loop that ends with the scope it was made
// in: a failed assertion that leaves the test early cannot leave it calling
// into the test's finished stack.

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

#include <functional>
#include <utility>

namespace testsupport {

class ScopedMainLoopTimer {
public:
    // First after `interval` seconds, or at once when `now` is set.
    ScopedMainLoopTimer(double interval, std::function<void()> tick, bool now = false)
        : m_id(ns::RunLoop::main().addTimer(
            ns::Clock::current().monotonic() + (now ? 0 : interval), interval, std::move(tick)))
    {
    }
    ~ScopedMainLoopTimer() { cancel(); }
    ScopedMainLoopTimer(const ScopedMainLoopTimer&) = delete;
    ScopedMainLoopTimer& operator=(const ScopedMainLoopTimer&) = delete;

    void cancel()
    {
        if (m_live)
            ns::RunLoop::main().cancelTimer(m_id);
        m_live = false;
    }

private:
    ns::RunLoop::TimerId m_id;
    bool m_live { true };
};

}  // namespace testsupport
