#pragma once
// A value that lives behind its own mutex. The only ways to it are get(),
// set(), with() and the waits, each under the lock, so a read or write that
// forgets the lock does not compile. For a setting or a handler that several
// threads read and write one at a time; state whose fields change together
// keeps one mutex for all of them.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace ns {

template <class T>
class Guarded {
public:
    Guarded() = default;
    explicit Guarded(T value)
        : m_value(std::move(value))
    {
    }
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    // A copy, so the caller holds nothing that another thread may change.
    T get() const
    {
        std::lock_guard lock(m_mutex);
        return m_value;
    }

    void set(T value)
    {
        std::lock_guard lock(m_mutex);
        m_value = std::move(value);
    }

    // Stores `value` and answers the value it replaced.
    T exchange(T value)
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_value, std::move(value));
    }

    // Runs `f(value)` under the lock, for a read-modify-write; answers what f
    // answers, by value, so no reference outlives the lock.
    template <class F>
    auto with(F&& f)
    {
        std::lock_guard lock(m_mutex);
        return std::forward<F>(f)(m_value);
    }
    template <class F>
    auto with(F&& f) const
    {
        std::lock_guard lock(m_mutex);
        return std::forward<F>(f)(m_value);
    }

    // Waits until `ready(value)` holds, then runs `f(value)` under the same
    // lock, for a thread that waits for others to change the value: they
    // notify `changed` once they have changed what `ready` reads. Answers
    // what f answers.
    template <class Ready, class F>
    auto waitThen(std::condition_variable& changed, Ready&& ready, F&& f)
    {
        std::unique_lock lock(m_mutex);
        changed.wait(lock, [&] { return ready(std::as_const(m_value)); });
        return std::forward<F>(f)(m_value);
    }
    // The same, waiting no later than `deadline`: f runs then, ready or not.
    template <class Clock, class Duration, class Ready, class F>
    auto waitUntilThen(std::condition_variable& changed, const std::chrono::time_point<Clock, Duration>& deadline,
        Ready&& ready, F&& f)
    {
        std::unique_lock lock(m_mutex);
        changed.wait_until(lock, deadline, [&] { return ready(std::as_const(m_value)); });
        return std::forward<F>(f)(m_value);
    }

private:
    mutable std::mutex m_mutex;
    T m_value {};
};

}  // namespace ns
