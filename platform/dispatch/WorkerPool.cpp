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
    ++m_queued;
    if (m_queued > std::size_t(m_idle) && m_threads < kMaxThreads) {
        try {
            std::thread([this] { work(); }).detach();
            ++m_threads;
        } catch (const std::system_error& error) {
            // The threads there are will take the work.
            std::fprintf(stderr, "gcd: cannot start a worker thread: %s\n", error.what());
        }
    }
    m_wake.notify_one();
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
            --m_queued;
            lock.unlock();
            block();
            block = nullptr;
            lock.lock();
            continue;
        }
        ++m_idle;
        bool woken = m_wake.wait_for(lock, kIdleExit, [this] { return m_queued > 0; });
        --m_idle;
        if (!woken) {
            --m_threads;
            return;
        }
    }
}

}  // namespace gcd
