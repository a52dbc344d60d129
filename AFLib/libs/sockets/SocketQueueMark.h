#pragma once
// What marks a socket's own serial queue, the one that owns all its state
// (AsyncSocket, AsyncUdpSocket): a call made on that queue, or on a queue
// marked as its target, runs inline; from anywhere else it waits for the
// queue (run) or is queued there (post).

#include "platform/dispatch/Queue.h"

#include <memory>
#include <type_traits>
#include <utility>

class SocketQueueMark {
public:
    SocketQueueMark() = default;
    // The mark's address is the queue-specific key: it never moves.
    SocketQueueMark(const SocketQueueMark&) = delete;
    SocketQueueMark& operator=(const SocketQueueMark&) = delete;

    // Marks `queue` (the socket queue or a queue that targets it) as the
    // owner's; a null queue is ignored.
    void mark(const gcd::QueuePtr& queue, void* owner) const;
    void unmark(const gcd::QueuePtr& queue) const;
    bool isCurrent() const;

    // Runs `work` inline when on a marked queue, else waits for it on `queue`.
    template <typename Work>
    auto run(const gcd::QueuePtr& queue, Work&& work) const
    {
        using Result = std::invoke_result_t<Work>;
        if (isCurrent())
            return work();
        if constexpr (std::is_void_v<Result>) {
            queue->sync(work);
        } else {
            Result result {};
            queue->sync([&] { result = work(); });
            return result;
        }
    }
    // Runs `work` inline when on a marked queue, else queues it on `queue`,
    // holding `owner` until it has run.
    void post(const gcd::QueuePtr& queue, std::shared_ptr<const void> owner, gcd::Block work) const;

private:
    const void* key() const { return this; }
};
