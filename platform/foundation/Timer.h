#pragma once
// The platform's timer on a run loop: one-shot or repeating, invalidated by
// its owner, and fired early by fire().

#include "platform/foundation/RunLoop.h"

#include <functional>
#include <memory>

namespace ns {

class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Callback = std::function<void(Timer&)>;

    // Schedules on the main loop (or the given loop). The loop keeps the timer
    // alive until it is invalidated or, if one-shot, has fired.
    static std::shared_ptr<Timer> scheduled(double interval, bool repeats, Callback callback,
                                            RunLoop& loop = RunLoop::main());

    ~Timer();

    void invalidate();
    void fire();  // runs the callback now; a repeating timer keeps its schedule
    bool isValid() const;
    double timeInterval() const { return m_interval; }
    void setFireDate(double monotonicTime);

private:
    Timer(double interval, bool repeats, Callback callback, RunLoop& loop);

    double m_interval { 0 };
    bool m_repeats { false };
    Callback m_callback;
    RunLoop* m_loop { nullptr };
    RunLoop::TimerId m_id { 0 };
    bool m_valid { true };
};

}  // namespace ns
