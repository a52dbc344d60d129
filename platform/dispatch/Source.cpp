#include "platform/dispatch/Source.h"

#include "platform/dispatch/Reactor.h"
#include "platform/foundation/Clock.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace gcd {
namespace {

// Set while a read event is handled in place, where its loop saw the fd
// ready a moment ago (taken by deliver as it starts).
thread_local bool t_seenJustNow = false;

bool socketOption(int fd, int option, int& value)
{
    socklen_t length = sizeof value;
    return getsockopt(fd, SOL_SOCKET, option, &value, &length) == 0;
}

}  // namespace

Time timeFromNow(std::int64_t nanoseconds)
{
    double at = std::floor(ns::Clock::current().monotonic() * 1e9) + double(nanoseconds);
    if (at <= 0)
        return 0;
    return at >= double(kTimeForever) ? kTimeForever : Time(at);
}

std::shared_ptr<Source> Source::read(int fd, QueuePtr queue)
{
    return watching(Type::Read, fd, std::move(queue), Reactor::loop());
}

std::shared_ptr<Source> Source::read(int fd, QueuePtr queue, ns::RunLoop& watchLoop)
{
    return watching(Type::Read, fd, std::move(queue), watchLoop);
}

std::shared_ptr<Source> Source::write(int fd, QueuePtr queue)
{
    return watching(Type::Write, fd, std::move(queue), Reactor::loop());
}

std::shared_ptr<Source> Source::timer(QueuePtr queue)
{
    return std::shared_ptr<Source>(new Source(Type::Timer, -1, std::move(queue)));
}

std::shared_ptr<Source> Source::watching(Type type, int fd, QueuePtr queue, ns::RunLoop& watchLoop)
{
    std::shared_ptr<Source> source(new Source(type, fd, std::move(queue)));
    source->m_watchLoop = &watchLoop;
    int value = 0;
    source->m_listening = socketOption(fd, SO_ACCEPTCONN, value) && value;
    source->m_datagram = socketOption(fd, SO_TYPE, value) && value == SOCK_DGRAM;
    unsigned events = type == Type::Read ? ns::RunLoop::kReadable : ns::RunLoop::kWritable;
    // Registering answers whether epoll takes the fd; the watch then waits
    // disabled for resume().
    std::lock_guard lock(source->m_mutex);
    source->m_watch = watchLoop.addWatch(fd, events, source->readyHandler());
    if (!source->m_watch)
        return nullptr;
    watchLoop.setWatchEnabled(source->m_watch, false);
    return source;
}

Source::Source(Type type, int fd, QueuePtr queue)
    : m_type(type)
    , m_fd(fd)
    , m_queue(queue ? std::move(queue) : Queue::global())
{
}

Source::~Source()
{
    if (m_watch)
        m_watchLoop->removeWatch(m_watch);
    if (m_timer)
        m_timerLoop->cancelTimer(m_timer);
}

void Source::setEventHandler(Block handler)
{
    std::lock_guard lock(m_mutex);
    if (!m_cancelDispatched)
        m_eventHandler = std::make_shared<const Block>(std::move(handler));
}

void Source::setCancelHandler(Block handler)
{
    std::lock_guard lock(m_mutex);
    if (!m_cancelDispatched)
        m_cancelHandler = std::make_shared<const Block>(std::move(handler));
}

void Source::setTimer(Time start, std::uint64_t intervalNs, std::uint64_t leewayNs)
{
    if (m_type != Type::Timer)
        return;
    std::lock_guard lock(m_mutex);
    if (m_cancelled)
        return;
    if (m_timer)
        m_timerLoop->cancelTimer(m_timer);
    m_timer = 0;
    m_fires = 0;
    if (start == kTimeForever)
        return;
    bool once = intervalNs == 0 || intervalNs == kTimeForever;
    // No later than a period (a one-shot: its delay) past its time, so that
    // a huge leeway does not keep a timer from ever firing.
    double fireAt = double(start) / 1e9;
    double leeway = std::min(double(leewayNs) / 1e9,
        once ? std::max(0.0, fireAt - ns::Clock::current().monotonic()) : double(intervalNs) / 1e9);
    m_timerLoop = &Reactor::timerLoop();
    m_timer = m_timerLoop->addTimer(
        fireAt, once ? 0 : double(intervalNs) / 1e9,
        [weak = weak_from_this()] {
            if (auto alive = weak.lock())
                alive->ready();
        },
        leeway);
}

void Source::setHandlesEventsWhenIdle(bool enabled)
{
    std::lock_guard lock(m_mutex);
    m_handlesEventsWhenIdle = enabled && m_type != Type::Timer;
}

ns::RunLoop::FdHandler Source::readyHandler()
{
    return [weak = weak_from_this()](unsigned) {
        if (auto alive = weak.lock())
            alive->ready();
    };
}

void Source::setWatchLoop(ns::RunLoop& watchLoop)
{
    std::lock_guard lock(m_mutex);
    if (!m_watch || m_watchLoop == &watchLoop || m_cancelled)
        return;
    unsigned events = m_type == Type::Read ? ns::RunLoop::kReadable : ns::RunLoop::kWritable;
    ns::RunLoop::WatchId moved = watchLoop.addWatch(m_fd, events, readyHandler());
    if (!moved)
        return;  // the other loop refused the fd: it stays watched here
    watchLoop.setWatchEnabled(moved, false);
    m_watchLoop->removeWatch(m_watch);
    m_watchLoop = &watchLoop;
    m_watch = moved;
    settleLocked();  // watching again unless suspended or an event is on its way
}

void Source::suspend()
{
    std::lock_guard lock(m_mutex);
    if (++m_suspendCount == 1 && m_watch)
        m_watchLoop->setWatchEnabled(m_watch, false);
}

void Source::resume()
{
    std::lock_guard lock(m_mutex);
    if (m_suspendCount == 0)
        return;
    --m_suspendCount;
    settleLocked();
}

void Source::cancel()
{
    std::lock_guard lock(m_mutex);
    if (m_cancelled)
        return;
    m_cancelled = true;
    if (m_watch)
        m_watchLoop->removeWatch(m_watch);
    if (m_timer)
        m_timerLoop->cancelTimer(m_timer);
    m_watch = 0;
    m_timer = 0;
    settleLocked();
}

bool Source::isCancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

unsigned long Source::data() const
{
    std::lock_guard lock(m_mutex);
    return m_data;
}

bool Source::isEventPending() const
{
    std::lock_guard lock(m_mutex);
    return m_eventPending;
}

// On the loop that watches the fd (the reactor unless another was given),
// or the timer loop (the main loop for a virtual-clock timer).
void Source::ready()
{
    bool now = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_type == Type::Timer)
            ++m_fires;
        bool deliverable = !m_cancelled && m_suspendCount == 0 && !m_eventPending;
        now = deliverable && m_handlesEventsWhenIdle;
        // Not watched until the handler has run; a handler run right here
        // ends before its loop looks again, so its watch may stay as it is.
        if (m_watch && !now)
            m_watchLoop->setWatchEnabled(m_watch, false);
        if (!deliverable)
            return;
        m_eventPending = true;
    }
    std::shared_ptr<Source> self = shared_from_this();
    if (now && m_queue->runNowIfIdle([&] {
            t_seenJustNow = true;
            self->deliver();
        }))
        return;
    if (now) {
        std::lock_guard lock(m_mutex);
        if (m_watch)
            m_watchLoop->setWatchEnabled(m_watch, false);
    }
    m_queue->async([self] { self->deliver(); });
}

// On the target queue.
void Source::deliver()
{
    const bool seenJustNow = std::exchange(t_seenJustNow, false);
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled || m_suspendCount > 0) {
            m_eventPending = false;
            settleLocked();
            return;
        }
    }
    // Readiness may have gone since the reactor saw it (someone read the
    // bytes): a stale event must not look like the end of a stream.
    // A datagram socket seen readable just now on this thread still holds
    // its datagram (only the handler reads it): one waits, whatever its size.
    std::optional<unsigned long> data = m_type == Type::Timer ? std::optional<unsigned long>(0)
        : seenJustNow && m_datagram && m_type == Type::Read   ? std::optional<unsigned long>(1)
                                                              : readyData();
    if (!data) {
        std::lock_guard lock(m_mutex);
        m_eventPending = false;
        settleLocked();
        return;
    }
    std::shared_ptr<const Block> handler;
    {
        std::lock_guard lock(m_mutex);
        if (m_type == Type::Timer) {
            data = m_fires;
            m_fires = 0;
        }
        m_data = *data;
        handler = m_eventHandler;
    }
    if (handler && *handler)
        (*handler)();
    std::lock_guard lock(m_mutex);
    m_eventPending = false;
    settleLocked();
}

// With no delivery in flight and the source resumed: runs the cancel handler
// once cancelled, else waits for the next event (or delivers fires that came
// meanwhile).
void Source::settleLocked()
{
    if (m_eventPending || m_suspendCount > 0)
        return;
    if (m_cancelled) {
        if (!m_cancelDispatched) {
            m_cancelDispatched = true;
            m_queue->async([self = shared_from_this()] { self->runCancelHandler(); });
        }
        return;
    }
    if (m_watch) {
        m_watchLoop->setWatchEnabled(m_watch, true);
    } else if (m_fires > 0) {
        m_eventPending = true;
        m_queue->async([self = shared_from_this()] { self->deliver(); });
    }
}

void Source::runCancelHandler()
{
    std::shared_ptr<const Block> handler;
    std::shared_ptr<const Block> eventHandler;  // released here: handlers often hold the owner
    {
        std::lock_guard lock(m_mutex);
        handler = std::move(m_cancelHandler);
        eventHandler = std::move(m_eventHandler);
    }
    if (handler && *handler)
        (*handler)();
}

// What data() answers, or nothing when the fd is no longer ready. Bytes
// waiting in a datagram socket answer both at once.
std::optional<unsigned long> Source::readyData() const
{
    if (m_datagram && m_type == Type::Read) {
        int waiting = 0;
        if (ioctl(m_fd, FIONREAD, &waiting) == 0 && waiting > 0)
            return static_cast<unsigned long>(waiting);
    }
    if (!fdReady())
        return std::nullopt;
    return fdData();
}

bool Source::fdReady() const
{
    pollfd entry { m_fd, short(m_type == Type::Read ? POLLIN : POLLOUT), 0 };
    return poll(&entry, 1, 0) > 0 && entry.revents != 0;
}

unsigned long Source::fdData() const
{
    if (m_type == Type::Write) {
        int room = 0;
        int queued = 0;
        if (socketOption(m_fd, SO_SNDBUF, room) && ioctl(m_fd, TIOCOUTQ, &queued) == 0 && room > queued)
            return static_cast<unsigned long>(room - queued);
        return 1;
    }
    if (m_listening)
        return 1;
    int waiting = 0;
    if (ioctl(m_fd, FIONREAD, &waiting) != 0)
        return 1;  // unknown: let the reader find out
    // A datagram socket has no end of input: an empty datagram is still one.
    if (m_datagram)
        return std::max(1, waiting);
    return static_cast<unsigned long>(std::max(0, waiting));
}

}  // namespace gcd
