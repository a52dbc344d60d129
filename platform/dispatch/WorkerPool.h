#pragma once
// The worker threads behind the global queues. A thread starts when work
// waits and no thread is idle, and ends after a while without work, so
// blocks that wait on each other do not starve the pool and an idle process
// holds no busy threads.

#include "platform/dispatch/Queue.h"

#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace gcd {

class WorkerPool {
public:
    static WorkerPool& shared();

    // Higher priorities are taken first.
    void submit(Priority priority, Block block);

private:
    WorkerPool() = default;
    void work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::array<std::deque<Block>, 4> m_ready;  // by Priority
    std::size_t m_queued { 0 };
    int m_threads { 0 };
    int m_idle { 0 };
};

}  // namespace gcd
