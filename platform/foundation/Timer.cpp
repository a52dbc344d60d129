/*
 * Runs a callback once or repeatedly by registering a task on a run loop. scheduled() hands the
 * loop a closure that owns the timer; the loop comes in through timerFired(), while fire() runs
 * the callback directly. m_mutex guards the validity flag, the callback pointer and the loop's id.
 * It is released before the callback runs, so a callback may use its own timer.
 */
#include "platform/foundation/Timer.h"

#include "platform/foundation/Clock.h"

#include <algorithm>
#include <cmath>

namespace ns {
namespace {

constexpr double kMinimumRepeatInterval = 0.0001;

}  // namespace

std::shared_ptr<Timer> Timer::scheduled(double interval, bool repeats, Callback callback, RunLoop& loop)
{
    std::shared_ptr<Timer> timer(new Timer(interval, repeats, std::move(callback), loop));
    // A negative interval is due at once: -5 adds 0 to the current time.
    double fireAt = Clock::current().monotonic() + std::max(0.0, timer->m_interval);
    // Held until the id is known: another thread's loop may fire at once.
    std::lock_guard lock(timer->m_mutex);
    // The loop's task owns the timer; invalidating or finishing drops it.
    timer->m_id = loop.addTimer(fireAt, repeats ? timer->m_interval : 0, [timer] { timer->timerFired(); });
    return timer;
}

Timer::Timer(double interval, bool repeats, Callback callback, RunLoop& loop)
    : m_interval(repeats ? std::max(interval, kMinimumRepeatInterval) : interval)
    , m_repeats(repeats)
    , m_loop(&loop)
    , m_callback(std::make_shared<Callback>(std::move(callback)))
{
}

Timer::~Timer() = default;

void Timer::invalidate()
{
    std::shared_ptr<Callback> callback;
    RunLoop::TimerId id;
    {
        std::lock_guard lock(m_mutex);
        if (!m_valid)
            return;
        m_valid = false;
        // Moved out under the lock but destroyed at return, after unlocking, so destructors of
        // captured objects may call this timer.
        callback = std::move(m_callback);
        id = m_id;
    }
    // The loop's task may hold the last reference to this timer.
    auto keepAlive = shared_from_this();
    m_loop->cancelTimer(id);
}

void Timer::fire()
{
    std::shared_ptr<Callback> callback;
    {
        std::lock_guard lock(m_mutex);
        if (!m_valid)
            return;
        callback = m_callback;
    }
    auto keepAlive = shared_from_this();
    if (*callback)
        (*callback)(*this);
    // A one-shot timer fired early must leave the loop, or it would run again at its scheduled
    // time.
    if (!m_repeats)
        invalidate();
}

bool Timer::isValid() const
{
    std::lock_guard lock(m_mutex);
    return m_valid;
}

void Timer::setFireDate(double monotonicTime)
{
    std::lock_guard lock(m_mutex);
    if (m_valid)
        m_loop->rescheduleTimer(m_id, monotonicTime);
}

void Timer::setTolerance(double seconds)
{
    std::lock_guard lock(m_mutex);
    // Negative, infinite and NaN tolerances become 0.
    m_tolerance = seconds > 0 && std::isfinite(seconds) ? seconds : 0;
    if (m_valid)
        m_loop->setTimerLeeway(m_id, m_tolerance);
}

double Timer::tolerance() const
{
    std::lock_guard lock(m_mutex);
    return m_tolerance;
}

void Timer::timerFired()
{
    std::shared_ptr<Callback> callback;
    {
        std::lock_guard lock(m_mutex);
        if (!m_valid)
            return;
        callback = m_callback;
        // Cleared before the callback runs, so a one-shot callback started by the loop already
        // sees isValid() false.
        if (!m_repeats) {
            // The loop has already dropped a one-shot timer's entry.
            m_valid = false;
            m_callback.reset();
        }
    }
    if (*callback)
        (*callback)(*this);
}

}  // namespace ns
