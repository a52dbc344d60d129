#include "platform/dispatch/WorkerPool.h"

#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>

namespace gcd {
namespace {

constexpr int kMaxThreads = 128;
constexpr auto kIdleExit = std::chrono::seconds(5);
// How long a thread out of work looks for more before it sleeps: about the
// cost of a wake-up, so an idle process is back to no CPU at once.
constexpr auto kSpin = std::chrono::microseconds(20);
// Only this many threads look at once: more would burn cores for nothing.
constexpr int kMaxSpinning = 1;

void pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

}  // namespace

WorkerPool& WorkerPool::shared()
{
    // Never destroyed: detached workers may still run while the process exits.
    static WorkerPool* pool = new WorkerPool;
    return *pool;
}

void WorkerPool::submit(Priority priority, Block block)
{
    std::lock_guard lock(m_mutex);
    m_ready[std::size_t(priority)].push_back(std::move(block));
    m_waiting.store(++m_queued, std::memory_order_relaxed);
    // Threads already on their way take the queued blocks one by one; only a
    // block beyond them needs a sleeping thread woken or a new one.
    if (m_queued <= std::size_t(m_spinning + m_wakeups))
        return;
    if (m_idle > m_wakeups) {
        ++m_wakeups;
        m_wake.notify_one();
        return;
    }
    if (m_threads < kMaxThreads) {
        try {
            std::thread([this] { work(); }).detach();
            ++m_threads;
        } catch (const std::system_error& error) {
            // The threads there are will take the work.
            std::fprintf(stderr, "gcd: cannot start a worker thread: %s\n", error.what());
        }
    }
}

// Without the lock; answers whether work came.
bool WorkerPool::spinForWork()
{
    auto until = std::chrono::steady_clock::now() + kSpin;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (m_waiting.load(std::memory_order_relaxed) > 0)
                return true;
            pause();
        }
        if (std::chrono::steady_clock::now() >= until)
            return false;
    }
}

void WorkerPool::work()
{
    pthread_setname_np(pthread_self(), "gcd.worker");
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_queued > 0) {
            Block block;
            for (auto& ready : m_ready) {
                if (!ready.empty()) {
                    block = std::move(ready.front());
                    ready.pop_front();
                    break;
                }
            }
            m_waiting.store(--m_queued, std::memory_order_relaxed);
            lock.unlock();
            block();
            block = nullptr;
            lock.lock();
            continue;
        }
        if (m_spinning < kMaxSpinning) {
            ++m_spinning;
            lock.unlock();
            spinForWork();
            lock.lock();
            --m_spinning;
            if (m_queued > 0)
                continue;
        }
        // Every path out of this wait looks at m_queued under the lock, so a
        // block queued while no one was woken for it is still taken.
        ++m_idle;
        auto deadline = std::chrono::steady_clock::now() + kIdleExit;
        bool timedOut = false;
        while (m_queued == 0 && m_wakeups == 0) {
            if (m_wake.wait_until(lock, deadline) == std::cv_status::timeout) {
                timedOut = true;
                break;
            }
        }
        --m_idle;
        if (m_wakeups > 0)
            --m_wakeups;
        if (timedOut && m_queued == 0) {
            --m_threads;
            return;
        }
    }
}

}  // namespace gcd
