#pragma once
// A dispatch group: counts work in flight, and runs notify blocks (or wakes
// waiters) when the count comes back to zero.

#include "platform/dispatch/Queue.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace gcd {

class Group : public std::enable_shared_from_this<Group> {
public:
    static std::shared_ptr<Group> create();

    // Runs `block` on `queue` as one piece of the group's work.
    void async(const QueuePtr& queue, Block block);
    void enter();
    void leave();  // a leave without an enter is ignored
    // Runs `block` on `queue` once the group is empty (at once if it is now).
    void notify(const QueuePtr& queue, Block block);
    // Waits until the group is empty or `timeout` real seconds pass (a
    // negative timeout waits for ever). True when the group is empty.
    bool wait(double timeout = -1);

private:
    Group() = default;

    std::mutex m_mutex;
    std::condition_variable m_empty;
    long m_count { 0 };
    std::vector<std::pair<QueuePtr, Block>> m_notify;
};

}  // namespace gcd
