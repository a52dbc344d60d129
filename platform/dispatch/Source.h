#pragma once
// Dispatch sources: a read or write source on a file descriptor, or a timer,
// whose handlers run on a target queue.
//
// A source starts suspended; resume() starts delivery. Read and write sources
// are level-triggered: while the fd stays ready, the event handler runs again
// after it returns. cancel() stops delivery (no event handler starts after
// it); the cancel handler then runs once on the target queue, but only while
// the source is resumed. The source never closes its fd: the owner does, in
// or after the cancel handler.

#include "platform/dispatch/Queue.h"
#include "platform/foundation/RunLoop.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace gcd {

// A point on the installed clock's monotonic scale, in nanoseconds.
using Time = std::uint64_t;
inline constexpr Time kTimeForever = ~Time(0);
Time timeFromNow(std::int64_t nanoseconds);

class Source : public std::enable_shared_from_this<Source> {
public:
    enum class Type { Read, Write, Timer };

    // A null queue means the default global queue. nullptr when `fd` is not an
    // open, pollable descriptor (socket, pipe, eventfd).
    static std::shared_ptr<Source> read(int fd, QueuePtr queue);
    // A read source whose fd is watched by `watchLoop` (a run loop that its
    // thread keeps running, e.g. the main one) instead of the reactor thread:
    // with setHandlesEventsWhenIdle, an event then costs no thread hop on
    // that thread.
    static std::shared_ptr<Source> read(int fd, QueuePtr queue, ns::RunLoop& watchLoop);
    static std::shared_ptr<Source> write(int fd, QueuePtr queue);
    static std::shared_ptr<Source> timer(QueuePtr queue);

    ~Source();

    Type type() const { return m_type; }
    int fd() const { return m_fd; }

    void setEventHandler(Block handler);
    void setCancelHandler(Block handler);
    // Timer sources: first fire at `start`, then every `intervalNs`; an
    // interval of 0 or kTimeForever fires once; a start of kTimeForever never
    // fires. A fire may come up to `leewayNs` late, with other timers of the
    // dispatch reactor (see RunLoop::addTimer). Fires not yet delivered are
    // dropped.
    void setTimer(Time start, std::uint64_t intervalNs, std::uint64_t leewayNs = 0);

    // Read and write sources: whether an event whose target queue is idle
    // runs its handler right away on the thread that saw the fd ready (see
    // Queue::runNowIfIdle) instead of queueing it. Only for short handlers
    // that never wait for another queue: they hold up every other source
    // while they run. Off by default.
    void setHandlesEventsWhenIdle(bool enabled);

    // Read and write sources: moves the fd's watch to another run loop (see
    // read(fd, queue, watchLoop); the reactor's is Reactor::loop()). No
    // event is lost: a ready fd is seen again where it is watched now.
    void setWatchLoop(ns::RunLoop& watchLoop);

    // Counted; a resume without a matching suspend is ignored.
    void suspend();
    void resume();
    void cancel();
    bool isCancelled() const;

    // In the event handler: a read source's bytes waiting (FIONREAD; 0 at the
    // end of a stream; at least 1 for a listening or datagram socket), a
    // write source's estimated room (at least 1), a timer's fires since the
    // last delivery.
    unsigned long data() const;

    // Whether an event has been handed to the target queue and its handler
    // has not finished yet (queued behind other work, or running).
    bool isEventPending() const;

private:
    Source(Type type, int fd, QueuePtr queue);
    static std::shared_ptr<Source> watching(Type type, int fd, QueuePtr queue, ns::RunLoop& watchLoop);

    ns::RunLoop::FdHandler readyHandler();
    void ready();
    void deliver();
    void settleLocked();
    void runCancelHandler();
    std::optional<unsigned long> readyData() const;
    bool fdReady() const;
    unsigned long fdData() const;

    const Type m_type;
    const int m_fd;
    const QueuePtr m_queue;
    bool m_listening { false };
    bool m_datagram { false };
    mutable std::mutex m_mutex;
    std::shared_ptr<const Block> m_eventHandler;
    std::shared_ptr<const Block> m_cancelHandler;
    ns::RunLoop* m_watchLoop { nullptr };
    ns::RunLoop::WatchId m_watch { 0 };
    ns::RunLoop* m_timerLoop { nullptr };
    ns::RunLoop::TimerId m_timer { 0 };
    unsigned long m_data { 0 };
    unsigned long m_fires { 0 };
    int m_suspendCount { 1 };
    bool m_eventPending { false };  // a delivery is queued or running
    bool m_cancelled { false };
    bool m_cancelDispatched { false };
    bool m_handlesEventsWhenIdle { false };
};

using SourcePtr = std::shared_ptr<Source>;

}  // namespace gcd
