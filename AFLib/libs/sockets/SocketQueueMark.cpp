/*
 * Uses a queue-specific value to tell whether the caller already runs on a marked queue.
 */
#include "AFLib/libs/sockets/SocketQueueMark.h"

void SocketQueueMark::mark(const gcd::QueuePtr& queue, void* owner) const
{
    if (queue)
        queue->setSpecific(key(), owner);
}

void SocketQueueMark::unmark(const gcd::QueuePtr& queue) const
{
    if (queue)
        queue->setSpecific(key(), nullptr);
}

bool SocketQueueMark::isCurrent() const { return gcd::Queue::currentSpecific(key()) != nullptr; }

void SocketQueueMark::post(const gcd::QueuePtr& queue, std::shared_ptr<const void> owner, gcd::Block work) const
{
    // Inline work runs before post returns; queued work runs later, and the captured owner lives
    // until then.
    if (isCurrent())
        work();
    else
        queue->async([owner = std::move(owner), work = std::move(work)] { work(); });
}
