/*
 * Turns a source's "something may have changed" into reports of flags that did change. Scheduling
 * on a loop or queue registers an observer; each notice starts a reading on a background queue,
 * whose result is compared with the last flags and, if it differs, posted to the queue or loop.
 * One mutex guards the mutable members, and methods ending in Locked expect it to be held. Two
 * counters discard late work: the generation for readings, the epoch for reports.
 */
#include "platform/net/ReachabilityTarget.h"

#include "platform/foundation/RunLoop.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstring>

namespace net {

std::shared_ptr<ReachabilityTarget> ReachabilityTarget::withName(std::string_view host)
{
    if (host.empty())
        return nullptr;
    return std::shared_ptr<ReachabilityTarget>(new ReachabilityTarget(ReachabilitySource::shared(), true, std::string(host), {}));
}

std::shared_ptr<ReachabilityTarget> ReachabilityTarget::withAddress(std::span<const std::uint8_t> address)
{
    sa_family_t family = AF_UNSPEC;
    // The family is read only when enough bytes are there; shorter input stays AF_UNSPEC and is
    // refused below.
    if (address.size() >= sizeof family)
        std::memcpy(&family, address.data() + offsetof(sockaddr, sa_family), sizeof family);
    bool valid = (address.size() == sizeof(sockaddr_in) && family == AF_INET)
                 || (address.size() == sizeof(sockaddr_in6) && family == AF_INET6);
    if (!valid)
        return nullptr;
    return std::shared_ptr<ReachabilityTarget>(
        new ReachabilityTarget(ReachabilitySource::shared(), false, {}, ns::Data(address.begin(), address.end())));
}

ReachabilityTarget::ReachabilityTarget(std::shared_ptr<ReachabilitySource> source, bool isHostName, std::string host,
                                       ns::Data address)
    : m_source(std::move(source))
    , m_isHostName(isHostName)
    , m_host(std::move(host))
    , m_address(std::move(address))
{
}

ReachabilityTarget::~ReachabilityTarget()
{
    // Nonzero only while registered, since a source's ids start at 1.
    if (m_observer)
        m_source->removeChangeObserver(m_observer);
}

std::optional<ReachabilityFlags> ReachabilityTarget::flags() const
{
    // Takes no lock: these members are const, and a name lookup may block for long.
    return m_isHostName ? m_source->flagsForName(m_host) : m_source->flagsForAddress(m_address);
}

void ReachabilityTarget::setCallback(Callback callback)
{
    std::lock_guard lock(m_mutex);
    m_callback = std::move(callback);
}

void ReachabilityTarget::scheduleWithRunLoop(ns::RunLoop& loop)
{
    std::lock_guard lock(m_mutex);
    m_loop = &loop;
    updateObservingLocked();
}

void ReachabilityTarget::unscheduleFromRunLoop(ns::RunLoop& loop)
{
    std::lock_guard lock(m_mutex);
    // Another loop than the current one is ignored, so a late unschedule cannot undo a newer
    // schedule.
    if (m_loop == &loop)
        m_loop = nullptr;
    updateObservingLocked();
}

void ReachabilityTarget::setDispatchQueue(gcd::QueuePtr queue)
{
    std::lock_guard lock(m_mutex);
    m_queue = std::move(queue);
    updateObservingLocked();
}

void ReachabilityTarget::updateObservingLocked()
{
    // One observer serves both ways of delivery. Moving from a loop to a queue without a gap keeps
    // it, along with the last flags.
    const bool wanted = m_loop || m_queue;
    if (wanted && !m_observer) {
        std::weak_ptr<ReachabilityTarget> weak = weak_from_this();
        // Registering takes the source's mutex while this target's is held. The handler takes the
        // target's mutex, which cannot deadlock because notifyChange() has let go of its own by
        // then.
        m_observer = m_source->addChangeObserver([weak] {
            if (auto target = weak.lock()) {
                std::lock_guard lock(target->m_mutex);
                target->evaluateLocked(false);
            }
        });
        m_lastFlags.reset();
        evaluateLocked(true);
    } else if (!wanted && m_observer) {
        m_source->removeChangeObserver(m_observer);
        m_observer = 0;
        // Makes readings still under way stale, and the epoch below does the same for reports
        // already posted.
        ++m_generation;
        ++m_epoch;
    }
}

void ReachabilityTarget::evaluateLocked(bool first)
{
    // Each reading takes a new number: if 5 and 6 overlap and 5 finishes last, readingDone() finds
    // 6 current and drops 5.
    std::uint64_t generation = ++m_generation;
    std::weak_ptr<ReachabilityTarget> weak = weak_from_this();
    // A host name is resolved here: never on the caller's thread.
    gcd::Queue::global(gcd::Priority::Background)->async([weak, generation, first] {
        if (auto target = weak.lock())
            target->readingDone(target->flags(), generation, first);
    });
}

void ReachabilityTarget::readingDone(std::optional<ReachabilityFlags> reading, std::uint64_t generation, bool first)
{
    // Flags that cannot be read count as not reachable.
    ReachabilityFlags flags = reading.value_or(0);
    std::lock_guard lock(m_mutex);
    if (generation != m_generation)
        return;
    // An empty m_lastFlags differs from any flags, zero included.
    bool changed = m_lastFlags != flags;
    m_lastFlags = flags;
    if (first && !m_isHostName)
        return;
    if (changed || first)
        report(flags);
}

void ReachabilityTarget::report(ReachabilityFlags flags)
{
    std::weak_ptr<ReachabilityTarget> weak = weak_from_this();
    // Reads the epoch, queue and loop without locking, since readingDone() calls this with the
    // mutex held.
    std::uint64_t epoch = m_epoch;
    auto deliver = [weak, epoch, flags] {
        auto target = weak.lock();
        if (!target)
            return;
        // Copied under the lock and called outside it, so the callback may call back into the
        // target, for example to unschedule it.
        Callback callback;
        {
            std::lock_guard lock(target->m_mutex);
            // Unscheduled since.
            if (epoch != target->m_epoch)
                return;
            callback = target->m_callback;
        }
        if (callback)
            callback(flags);
    };
    // The queue takes precedence when both are set, so a change is reported once.
    if (m_queue)
        m_queue->async(std::move(deliver));
    else if (m_loop)
        m_loop->post(std::move(deliver));
}

}  // namespace net
