#pragma once
// A counting semaphore: wait() takes one unit, blocking while there is none;
// signal() gives one back.

#include <condition_variable>
#include <mutex>

namespace gcd {

class Semaphore {
public:
    explicit Semaphore(long value = 0);
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void signal();
    // Waits up to `timeout` real seconds (negative: for ever). True when a
    // unit was taken.
    bool wait(double timeout = -1);

private:
    std::mutex m_mutex;
    std::condition_variable m_available;
    long m_value { 0 };
};

}  // namespace gcd
