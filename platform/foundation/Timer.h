#pragma once
// The platform's timer on a run loop: one-shot or repeating, invalidated by
// its owner, and fired early by fire().

#include "platform/foundation/RunLoop.h"

#include <functional>
#include <memory>
#include <mutex>

namespace ns {

class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Callback = std::function<void(Timer&)>;

    // Schedules on the main loop (or the given loop). The loop keeps the timer
    // alive until it is invalidated or, if one-shot, has fired. A repeating
    // timer's interval is at least 0.1 ms, as on the platform.
    static std::shared_ptr<Timer> scheduled(double interval, bool repeats, Callback callback,
                                            RunLoop& loop = RunLoop::main());

    ~Timer();

    // Idempotent, and allowed from any callback, the timer's own included.
    // The callback (and what it holds) is released.
    void invalidate();
    void fire();  // runs the callback now; a repeating timer keeps its schedule
    bool isValid() const;
    double timeInterval() const { return m_interval; }
    void setFireDate(double monotonicTime);
    // How late the timer may fire (seconds, 0 by default), so that the loop
    // wakes once for it and for other work (RunLoop::addTimer's leeway).
    void setTolerance(double seconds);
    double tolerance() const;

private:
    Timer(double interval, bool repeats, Callback callback, RunLoop& loop);
    void timerFired();

    double m_interval { 0 };
    bool m_repeats { false };
    RunLoop* m_loop { nullptr };
    mutable std::mutex m_mutex;
    std::shared_ptr<Callback> m_callback;  // shared so a running callback survives invalidate()
    RunLoop::TimerId m_id { 0 };
    double m_tolerance { 0 };
    bool m_valid { true };
};

}  // namespace ns
