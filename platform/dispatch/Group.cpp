/*
 * Keeps a count of unfinished work under one mutex. async() brackets a block with enter() and
 * leave(), and the leave() that brings the count to zero wakes the waiters and hands the stored
 * notify blocks to their queues.
 */
#include "platform/dispatch/Group.h"

#include <chrono>

namespace gcd {
namespace {

// Longer waits are waits for ever (and would overflow the clock's range).
constexpr double kLongestWait = 1e9;

}  // namespace

std::shared_ptr<Group> Group::create() { return std::shared_ptr<Group>(new Group); }

void Group::async(const QueuePtr& queue, Block block)
{
    // Counted before the block is queued, so a wait() or notify() right after async() already sees
    // it.
    enter();
    queue->async([group = shared_from_this(), block = std::move(block)] {
        block();
        group->leave();
    });
}

void Group::enter()
{
    std::lock_guard lock(m_mutex);
    ++m_count;
}

void Group::leave()
{
    // Filled under the lock but queued after it is released, so m_mutex is not held during the
    // queue calls.
    std::vector<std::pair<QueuePtr, Block>> notify;
    {
        std::lock_guard lock(m_mutex);
        if (m_count == 0 || --m_count > 0)
            return;
        notify.swap(m_notify);
        m_empty.notify_all();
    }
    for (auto& [queue, block] : notify)
        queue->async(std::move(block));
}

void Group::notify(const QueuePtr& queue, Block block)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_count > 0) {
            m_notify.emplace_back(queue, std::move(block));
            return;
        }
    }
    queue->async(std::move(block));
}

bool Group::wait(double timeout)
{
    std::unique_lock lock(m_mutex);
    auto empty = [this] { return m_count == 0; };
    // Written as a negated range so that NaN also waits for ever.
    if (!(timeout >= 0 && timeout <= kLongestWait)) {
        m_empty.wait(lock, empty);
        return true;
    }
    return m_empty.wait_for(lock, std::chrono::duration<double>(timeout), empty);
}

}  // namespace gcd
