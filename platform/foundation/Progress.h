#pragma once
// How far one piece of work has got: a total and a completed count of
// units (bytes for transfers; the total is -1 while it is not known), and
// the pause and cancel requests that whoever shows it may make. The
// handlers are set by the work's owner and run on the thread that pauses or
// cancels; each request is made once. Thread-safe.

#include <cstdint>
#include <functional>
#include <mutex>

namespace ns {

class Progress {
public:
    explicit Progress(std::int64_t totalUnitCount = -1) : m_total(totalUnitCount) {}
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    std::int64_t totalUnitCount() const;
    void setTotalUnitCount(std::int64_t total);
    std::int64_t completedUnitCount() const;
    void setCompletedUnitCount(std::int64_t completed);
    // completed / total, 0 while the total is unknown or 0.
    double fractionCompleted() const;

    bool isPausable() const;
    void setPausable(bool pausable);
    bool isCancellable() const;
    void setCancellable(bool cancellable);
    void setPausingHandler(std::function<void()> handler);
    void setCancellationHandler(std::function<void()> handler);

    bool isPaused() const;
    bool isCancelled() const;
    // Calls the pausing handler (when pausable, not yet paused or cancelled).
    void pause();
    // Calls the cancellation handler (when cancellable, not yet cancelled).
    void cancel();

private:
    mutable std::mutex m_mutex;
    std::int64_t m_total;
    std::int64_t m_completed { 0 };
    bool m_pausable { false };
    bool m_cancellable { true };
    bool m_paused { false };
    bool m_cancelled { false };
    std::function<void()> m_pausingHandler;
    std::function<void()> m_cancellationHandler;
};

}  // namespace ns
