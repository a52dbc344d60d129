#pragma once
// The worker threads behind the global queues. A thread starts when work
// waits and no thread is idle, and ends after a while without work, so
// blocks that wait on each other do not starve the pool and an idle process
// holds no busy threads.
//
// Waking a sleeping thread costs far more than the short blocks most queues
// run, so a thread that runs out of work first looks again for a few
// microseconds, and a submit wakes a sleeping thread only when no thread is
// already on its way to the new block.

#include "platform/dispatch/Queue.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace gcd {

class WorkerPool {
public:
    static WorkerPool& shared();

    // Higher priorities are taken first.
    void submit(Priority priority, Block block);

    // Whether blocks wait for a thread: a serial queue keeps its thread
    // while nothing else waits.
    bool hasWaitingWork() const { return m_waiting.load(std::memory_order_relaxed) > 0; }

private:
    WorkerPool() = default;
    void work();
    bool spinForWork();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::array<std::deque<Block>, 4> m_ready;  // by Priority
    std::size_t m_queued { 0 };
    std::atomic<std::size_t> m_waiting { 0 };  // m_queued, read without the lock
    int m_threads { 0 };
    int m_idle { 0 };      // threads asleep on m_wake
    int m_wakeups { 0 };   // notifies sent to sleeping threads and not yet taken
    int m_spinning { 0 };  // threads looking for work before they sleep
};

}  // namespace gcd
