/*
 * Keeps the counts, flags and handlers of one piece of work under a single mutex, which each
 * accessor holds for its one read or write. pause() and cancel() decide and mark the request under
 * the lock, then run a copy of the handler after releasing it. Neither flag is ever cleared, so a
 * second request returns early.
 */
#include "platform/foundation/Progress.h"

namespace ns {

std::int64_t Progress::totalUnitCount() const
{
    std::lock_guard lock(m_mutex);
    return m_total;
}

void Progress::setTotalUnitCount(std::int64_t total)
{
    std::lock_guard lock(m_mutex);
    m_total = total;
}

std::int64_t Progress::completedUnitCount() const
{
    std::lock_guard lock(m_mutex);
    return m_completed;
}

void Progress::setCompletedUnitCount(std::int64_t completed)
{
    std::lock_guard lock(m_mutex);
    m_completed = completed;
}

double Progress::fractionCompleted() const
{
    std::lock_guard lock(m_mutex);
    // A total of -1 or 0 must not reach the division. 30 of 120 gives 0.25; nothing clamps the
    // result.
    return m_total > 0 ? static_cast<double>(m_completed) / static_cast<double>(m_total) : 0.0;
}

bool Progress::isPausable() const
{
    std::lock_guard lock(m_mutex);
    return m_pausable;
}

void Progress::setPausable(bool pausable)
{
    std::lock_guard lock(m_mutex);
    m_pausable = pausable;
}

bool Progress::isCancellable() const
{
    std::lock_guard lock(m_mutex);
    return m_cancellable;
}

void Progress::setCancellable(bool cancellable)
{
    std::lock_guard lock(m_mutex);
    m_cancellable = cancellable;
}

void Progress::setPausingHandler(std::function<void()> handler)
{
    std::lock_guard lock(m_mutex);
    m_pausingHandler = std::move(handler);
}

void Progress::setCancellationHandler(std::function<void()> handler)
{
    std::lock_guard lock(m_mutex);
    m_cancellationHandler = std::move(handler);
}

bool Progress::isPaused() const
{
    std::lock_guard lock(m_mutex);
    return m_paused;
}

bool Progress::isCancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

void Progress::pause()
{
    std::function<void()> handler;
    {
        std::lock_guard lock(m_mutex);
        // Test and set share one lock, so of two threads pausing at once only one runs the
        // handler.
        if (!m_pausable || m_paused || m_cancelled)
            return;
        m_paused = true;
        handler = m_pausingHandler;
    }
    // Outside the lock: the handler may read this progress.
    if (handler)
        handler();
}

void Progress::cancel()
{
    std::function<void()> handler;
    {
        std::lock_guard lock(m_mutex);
        if (!m_cancellable || m_cancelled)
            return;
        m_cancelled = true;
        // With no handler set the request still counts, and one set later is not run for it. A
        // paused progress can still be cancelled.
        handler = m_cancellationHandler;
    }
    if (handler)
        handler();
}

}  // namespace ns
