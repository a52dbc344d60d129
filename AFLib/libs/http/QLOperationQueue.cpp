/*
 * Starts operations once their dependencies have finished, with no limit on how many run together.
 * Each entry holds its operation strongly while it waits and only weakly after the start. The
 * entries live in a shared State that finish callbacks reach through weak pointers, so a callback
 * that comes after the queue is gone does nothing.
 */
#include "AFLib/libs/http/QLOperationQueue.h"

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Format.h"

#include <algorithm>
#include <cstdio>

QLOperationQueue::QLOperationQueue()
    : m_state(std::make_shared<State>())
{
}

void QLOperationQueue::addOperation(std::shared_ptr<QLOperation> operation)
{
    if (!operation)
        return;
    {
        std::lock_guard lock(m_state->mutex);
        // Entries are pruned only here, so operations() has to filter out finished ones itself.
        std::erase_if(m_state->entries, [](const Entry& entry) {
            auto queued = entry.operation.lock();
            return !queued || queued->isFinished();
        });
        m_state->entries.push_back({ operation, operation });
    }
    // A finish observer runs on the thread that finished the dependency,
    // maybe under its lock: the dependent starts from a background queue.
    std::weak_ptr<State> weakState = m_state;
    std::weak_ptr<QLOperation> weakOperation = operation;
    for (const auto& dependency : operation->dependencies()) {
        dependency->whenFinished([weakState, weakOperation] {
            gcd::Queue::global()->async([weakState, weakOperation] {
                auto state = weakState.lock();
                auto waiting = weakOperation.lock();
                if (state && waiting)
                    startIfReady(state, waiting);
            });
        });
    }
    // Covers operations with nothing to wait for. It may race with the callbacks above, which
    // startIfReady() allows for.
    startIfReady(m_state, operation);
}

void QLOperationQueue::startIfReady(const std::shared_ptr<State>& state, const std::shared_ptr<QLOperation>& operation)
{
    {
        std::lock_guard lock(state->mutex);
        auto entry = std::ranges::find_if(state->entries, [&](const Entry& e) { return e.waiting == operation; });
        // A cancelled operation is started without waiting for its dependencies. With dependencies
        // A and B, the call after A finishes returns here and the one after B goes on.
        if (entry == state->entries.end() || !(operation->isReady() || operation->isCancelled()))
            return;
        // Clearing this under the lock is what limits the operation to one start: a later or
        // parallel call no longer finds the entry.
        entry->waiting.reset();
    }
    // Called outside the lock, since starting may run code that uses this queue again.
    operation->start();
}

std::vector<std::shared_ptr<QLOperation>> QLOperationQueue::operations() const
{
    std::vector<std::shared_ptr<QLOperation>> unfinished;
    std::lock_guard lock(m_state->mutex);
    for (const auto& entry : m_state->entries) {
        if (auto queued = entry.operation.lock(); queued && !queued->isFinished())
            unfinished.push_back(std::move(queued));
    }
    return unfinished;
}

std::string QLOperationQueue::description() const
{
    char pointer[32];
    std::snprintf(pointer, sizeof pointer, "%p", static_cast<const void*>(this));
    return ns::format("<QLOperationQueue: %@>{operations = %lu}", pointer, operations().size());
}
