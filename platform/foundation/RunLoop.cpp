#include "platform/foundation/RunLoop.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/InFlight.h"
#include "platform/foundation/WaitReadiness.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <deque>
#include <limits>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace ns {
namespace {

constexpr double kForever = std::numeric_limits<double>::infinity();
// runUntil re-checks its condition at least this often, for conditions that
// another thread makes true without waking the loop.
constexpr double kConditionPollInterval = 0.01;
// A task that keeps posting itself must not hold advance() at one instant.
constexpr int kMaxDrainRounds = 1000;
constexpr std::uint64_t kWakeKey = 0;

double steadyNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int timeoutMs(double seconds)
{
    if (seconds == kForever)
        return -1;
    if (!(seconds > 0))
        return 0;
    return int(std::min(std::ceil(seconds * 1000.0), double(INT_MAX)));
}

// Every live loop, so that advance() on one wakes the others to check their
// timers against the moved clock.
struct Registry {
    std::mutex mutex;
    std::set<RunLoop*> loops;
};

Registry& registry()
{
    static Registry* state = new Registry;
    return *state;
}

// What one wait hands to its handlers, kept per thread and nesting depth
// (a handler may run a loop of its own), so that a wake-up allocates nothing
// once the sets have grown.
struct WaitSets {
    std::vector<std::pair<std::shared_ptr<RunLoop::FdHandler>, unsigned>> ready;
    std::vector<int> readable;
    std::vector<int> watchedForReading;
};

thread_local std::vector<std::unique_ptr<WaitSets>> t_waitSets;
thread_local std::size_t t_waitDepth = 0;

// The calling thread's sets for one wait, empty again (and the handlers
// let go of) when it ends.
class WaitSetsLease {
public:
    WaitSetsLease()
    {
        if (t_waitDepth == t_waitSets.size())
            t_waitSets.push_back(std::make_unique<WaitSets>());
        m_sets = t_waitSets[t_waitDepth++].get();
    }
    ~WaitSetsLease()
    {
        m_sets->ready.clear();
        m_sets->readable.clear();
        m_sets->watchedForReading.clear();
        --t_waitDepth;
    }
    WaitSetsLease(const WaitSetsLease&) = delete;
    WaitSetsLease& operator=(const WaitSetsLease&) = delete;

    WaitSets* operator->() const { return m_sets; }

private:
    WaitSets* m_sets;
};

}  // namespace

struct RunLoop::Impl {
    struct Timer {
        double fireAt { 0 };
        double interval { 0 };
        double leeway { 0 };
        std::uint64_t seq { 0 };
        std::shared_ptr<Task> task;
    };
    struct Watch {
        int fd { -1 };
        unsigned events { 0 };
        bool enabled { true };
        std::shared_ptr<FdHandler> handler;
    };
    struct FdEntry {
        std::uint64_t key { 0 };
        unsigned mask { 0 };  // events registered with epoll; 0 = not registered
        std::vector<WatchId> watches;
        std::uint64_t readableSince { 0 };  // maskChanges when reading was registered
    };
    using TimerKey = std::tuple<double, std::uint64_t, TimerId>;

    Impl()
        : epollFd(epoll_create1(EPOLL_CLOEXEC))
        , wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
    {
        epoll_event ev {};
        ev.events = EPOLLIN;
        ev.data.u64 = kWakeKey;
        epoll_ctl(epollFd, EPOLL_CTL_ADD, wakeFd, &ev);
    }

    ~Impl()
    {
        close(epollFd);
        close(wakeFd);
    }

    // One write while a wake-up is pending. The loop clears the flag after
    // it has read the eventfd (clearing first could swallow a later write
    // with the old one) and looks at its work after that.
    void wake()
    {
        if (wakePending.exchange(true))
            return;
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(wakeFd, &one, sizeof one);
    }

    // Runs the tasks posted before the call; tasks they post wait for the next
    // pass. One task is taken at a time, so a nested pass never reruns one.
    bool runPosted()
    {
        std::uint64_t limit;
        {
            std::lock_guard lock(mutex);
            limit = lastPostSeq;
        }
        bool ran = false;
        for (;;) {
            Task task;
            {
                std::lock_guard lock(mutex);
                if (tasks.empty() || tasks.front().first > limit)
                    break;
                task = std::move(tasks.front().second);
                tasks.pop_front();
            }
            task();
            ran = true;
        }
        return ran;
    }

    void drainPosted()
    {
        for (int round = 0; round < kMaxDrainRounds && runPosted(); ++round) { }
    }

    // Under lock: a timer goes into both orders, by fire time (what is due)
    // and by the end of its leeway (when the loop must wake for it).
    void insertTimer(TimerId id, Timer& timer)
    {
        timer.seq = ++lastTimerSeq;
        timerOrder.emplace(timer.fireAt, timer.seq, id);
        wakeOrder.emplace(timer.fireAt + timer.leeway, timer.seq, id);
    }

    void eraseTimer(TimerId id, const Timer& timer)
    {
        timerOrder.erase({ timer.fireAt, timer.seq, id });
        wakeOrder.erase({ timer.fireAt + timer.leeway, timer.seq, id });
    }

    // Fires the earliest timer if it is due at `now`. A repeating timer is
    // rescheduled from its own fire time before it runs, so it keeps its period
    // and may cancel itself from its callback.
    bool runOneDueTimer(double now)
    {
        std::shared_ptr<Task> task;
        {
            std::lock_guard lock(mutex);
            if (timerOrder.empty() || std::get<0>(*timerOrder.begin()) > now)
                return false;
            TimerId id = std::get<2>(*timerOrder.begin());
            auto it = timers.find(id);
            Timer& timer = it->second;
            eraseTimer(id, timer);
            task = timer.task;
            if (timer.interval > 0) {
                double next = timer.fireAt + timer.interval;
                if (next <= now)  // late on the real clock: missed periods are skipped
                    next += timer.interval * (std::floor((now - next) / timer.interval) + 1);
                timer.fireAt = next;
                insertTimer(id, timer);
            } else {
                timers.erase(it);
            }
        }
        (*task)();
        return true;
    }

    bool runDueTimers()
    {
        double now = Clock::current().monotonic();
        std::size_t limit;
        {
            std::lock_guard lock(mutex);
            limit = timers.size();
        }
        bool ran = false;
        for (std::size_t i = 0; i < limit && runOneDueTimer(now); ++i)
            ran = true;
        return ran;
    }

    // Waits up to `seconds` for fd readiness or a wake-up and runs the ready
    // watches' handlers. True when a handler ran.
    bool pollFds(double seconds)
    {
        epoll_event events[64];
        const std::uint64_t changesBefore = maskChanges.load();
        int count = epoll_wait(epollFd, events, 64, timeoutMs(seconds));
        if (count <= 0)
            return false;
        WaitSetsLease sets;
        auto& ready = sets->ready;
        // For the handlers: what the wait found readable, and which fds it
        // surely watched for reading (the others it knows nothing of). A
        // full answer may have left some ready fds out.
        std::vector<int>& readable = sets->readable;
        std::vector<int>& watchedForReading = sets->watchedForReading;
        {
            std::lock_guard lock(mutex);
            if (count < 64)
                for (const auto& [fd, entry] : fds)
                    if ((entry.mask & kReadable) && entry.readableSince <= changesBefore)
                        watchedForReading.push_back(fd);
            for (int i = 0; i < count; ++i) {
                const epoll_event& ev = events[i];
                // A copy: epoll_event is packed, so its key is not aligned for
                // the reference that find() binds.
                const std::uint64_t key = ev.data.u64;
                if (key == kWakeKey) {
                    std::uint64_t value;
                    [[maybe_unused]] ssize_t n = read(wakeFd, &value, sizeof value);
                    wakePending.store(false);
                    continue;
                }
                auto fd = fdByKey.find(key);
                if (fd == fdByKey.end())
                    continue;  // removed since epoll_wait answered
                unsigned got = 0;
                if (ev.events & EPOLLIN)
                    got |= kReadable;
                if (ev.events & EPOLLOUT)
                    got |= kWritable;
                if (ev.events & (EPOLLERR | EPOLLHUP))
                    got |= kReadable | kWritable;
                if (got & kReadable)
                    readable.push_back(fd->second);
                for (WatchId id : fds[fd->second].watches) {
                    const Watch& watch = watches[id];
                    if (watch.enabled && (watch.events & got))
                        ready.emplace_back(watch.handler, watch.events & got);
                }
            }
        }
        WaitReadiness::Scope scope(readable, watchedForReading);
        for (auto& [handler, bits] : ready)
            (*handler)(bits);
        return !ready.empty();
    }

    bool runReady()
    {
        bool ran = pollFds(0);
        ran |= runPosted();
        ran |= runDueTimers();
        return ran;
    }

    // One pass of runOnce(). With `untilStop` (run()), a stop() whose wake-up
    // an earlier non-blocking poll of this pass consumed ends the pass instead
    // of a wait that nothing would end.
    // Something posted, or a timer due: a pass that may wait runs it first.
    bool hasDueWork()
    {
        double now = Clock::current().monotonic();
        std::lock_guard lock(mutex);
        return !tasks.empty() || (!timerOrder.empty() && std::get<0>(*timerOrder.begin()) <= now);
    }

    bool runOnce(double maxWait, bool untilStop)
    {
        if (!isMain)
            owner = std::this_thread::get_id();
        // With nothing posted or due, the wait answers at once for a ready
        // fd: a poll that does not wait before it would be a call for nothing.
        if (!(maxWait > 0) || hasDueWork()) {
            if (runReady())
                return true;
            if (!(maxWait > 0))
                return false;
        }
        // On the real clock the wait ends at the next timer; a virtual clock
        // only moves through advance(), which wakes every loop.
        Clock& clock = Clock::current();
        double next;
        {
            std::lock_guard lock(mutex);
            if (untilStop && stopRequested)
                return false;
            next = wakeOrder.empty() ? -1 : std::get<0>(*wakeOrder.begin());
        }
        if (next >= 0 && !clock.isVirtual())
            maxWait = std::min(maxWait, std::max(0.0, next - clock.monotonic()));
        bool ran = pollFds(maxWait);
        // The fds were just polled; what their handlers posted runs now.
        bool more = runPosted();
        more |= runDueTimers();
        return more || ran;
    }

    // Registers the union of the fd's enabled watches with epoll. Under lock.
    bool updateFd(int fd)
    {
        FdEntry& entry = fds[fd];
        unsigned mask = 0;
        for (WatchId id : entry.watches) {
            const Watch& watch = watches[id];
            if (watch.enabled)
                mask |= watch.events;
        }
        if (mask == entry.mask)
            return true;
        epoll_event ev {};
        ev.events = ((mask & kReadable) ? EPOLLIN : 0u) | ((mask & kWritable) ? EPOLLOUT : 0u);
        ev.data.u64 = entry.key;
        int op = entry.mask == 0 ? EPOLL_CTL_ADD : mask == 0 ? EPOLL_CTL_DEL : EPOLL_CTL_MOD;
        int rc = epoll_ctl(epollFd, op, fd, &ev);
        // Closing an fd drops its registration; a reused number starts afresh.
        if (rc != 0 && op == EPOLL_CTL_MOD && errno == ENOENT)
            rc = epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &ev);
        if (rc != 0 && op != EPOLL_CTL_DEL)
            return false;
        // Counted once epoll has it, so a wait that began after the count
        // surely watched the fd.
        if ((mask & kReadable) && !(entry.mask & kReadable))
            entry.readableSince = ++maskChanges;
        entry.mask = mask;
        return true;
    }

    // Under lock; the handler is handed back so that it dies outside the lock.
    std::shared_ptr<FdHandler> eraseWatch(WatchId id)
    {
        auto it = watches.find(id);
        if (it == watches.end())
            return nullptr;
        int fd = it->second.fd;
        it->second.enabled = false;
        std::shared_ptr<FdHandler> handler = std::move(it->second.handler);
        updateFd(fd);
        FdEntry& entry = fds[fd];
        std::erase(entry.watches, id);
        watches.erase(it);
        if (entry.watches.empty()) {
            fdByKey.erase(entry.key);
            fds.erase(fd);
        }
        return handler;
    }

    mutable std::mutex mutex;
    std::deque<std::pair<std::uint64_t, Task>> tasks;
    std::uint64_t lastPostSeq { 0 };
    std::unordered_map<TimerId, Timer> timers;
    std::set<TimerKey> timerOrder;
    std::set<TimerKey> wakeOrder;  // by fire time plus leeway
    TimerId lastTimerId { 0 };
    std::uint64_t lastTimerSeq { 0 };
    std::unordered_map<WatchId, Watch> watches;
    std::unordered_map<int, FdEntry> fds;
    std::unordered_map<std::uint64_t, int> fdByKey;
    WatchId lastWatchId { 0 };
    std::uint64_t lastFdKey { kWakeKey };
    bool stopRequested { false };
    bool isMain { false };
    std::atomic<std::thread::id> owner { std::this_thread::get_id() };
    int epollFd { -1 };
    int wakeFd { -1 };
    std::atomic<bool> wakePending { false };
    std::atomic<std::uint64_t> maskChanges { 0 };  // fds registered for reading so far
};

RunLoop& RunLoop::main()
{
    static RunLoop* loop = [] {
        auto* created = new RunLoop;
        created->m_impl->isMain = true;
        return created;
    }();
    return *loop;
}

RunLoop& RunLoop::current()
{
    if (isMainThread())
        return main();
    thread_local std::unique_ptr<RunLoop> loop = std::make_unique<RunLoop>();
    return *loop;
}

bool RunLoop::isMainThread()
{
    thread_local const bool isMain = gettid() == getpid();
    return isMain;
}

RunLoop::RunLoop()
    : m_impl(std::make_shared<Impl>())
{
    std::lock_guard lock(registry().mutex);
    registry().loops.insert(this);
}

RunLoop::~RunLoop()
{
    std::lock_guard lock(registry().mutex);
    registry().loops.erase(this);
}

void RunLoop::post(Task task)
{
    std::shared_ptr<Impl> impl = m_impl;
    // The loop's own thread is not waiting: it runs what it posted before it
    // waits again, so only another thread needs to wake it.
    const bool fromOtherThread = !isCurrent();
    // Work handed to another thread is in flight until it has run; the main
    // loop's own queue is looked at directly (InFlight::mainLoopIdle).
    if (!impl->isMain)
        task = [inFlight = InFlight(), task = std::move(task)] { task(); };
    {
        std::lock_guard lock(impl->mutex);
        impl->tasks.emplace_back(++impl->lastPostSeq, std::move(task));
    }
    if (fromOtherThread)
        impl->wake();
}

RunLoop::TimerId RunLoop::addTimer(double fireAt, double interval, Task task, double leeway)
{
    if (std::isnan(fireAt))
        fireAt = Clock::current().monotonic();
    if (!(interval > 0))
        interval = 0;
    if (!(leeway > 0) || std::isinf(leeway))
        leeway = 0;
    std::shared_ptr<Impl> impl = m_impl;
    TimerId id;
    {
        std::lock_guard lock(impl->mutex);
        id = ++impl->lastTimerId;
        Impl::Timer& timer = impl->timers[id];
        timer.fireAt = fireAt;
        timer.interval = interval;
        timer.leeway = leeway;
        timer.task = std::make_shared<Task>(std::move(task));
        impl->insertTimer(id, timer);
    }
    // The loop's own thread looks at its timers before it waits again.
    if (!isCurrent())
        impl->wake();
    return id;
}

void RunLoop::cancelTimer(TimerId id)
{
    std::shared_ptr<Task> dropped;  // may own the last reference to its owner
    std::lock_guard lock(m_impl->mutex);
    auto it = m_impl->timers.find(id);
    if (it == m_impl->timers.end())
        return;
    m_impl->eraseTimer(id, it->second);
    dropped = std::move(it->second.task);
    m_impl->timers.erase(it);
}

void RunLoop::rescheduleTimer(TimerId id, double fireAt)
{
    if (std::isnan(fireAt))
        return;
    std::shared_ptr<Impl> impl = m_impl;
    {
        std::lock_guard lock(impl->mutex);
        auto it = impl->timers.find(id);
        if (it == impl->timers.end())
            return;
        impl->eraseTimer(id, it->second);
        it->second.fireAt = fireAt;
        impl->insertTimer(id, it->second);
    }
    impl->wake();
}

void RunLoop::setTimerLeeway(TimerId id, double leeway)
{
    if (!(leeway > 0) || std::isinf(leeway))
        leeway = 0;
    std::shared_ptr<Impl> impl = m_impl;
    {
        std::lock_guard lock(impl->mutex);
        auto it = impl->timers.find(id);
        if (it == impl->timers.end() || it->second.leeway == leeway)
            return;
        impl->eraseTimer(id, it->second);
        it->second.leeway = leeway;
        impl->insertTimer(id, it->second);
    }
    // A shorter leeway may end before the wait that is under way.
    if (!isCurrent())
        impl->wake();
}

bool RunLoop::runOnce(double maxWait)
{
    return m_impl->runOnce(maxWait, false);
}

void RunLoop::run()
{
    for (;;) {
        {
            std::lock_guard lock(m_impl->mutex);
            if (m_impl->stopRequested) {
                m_impl->stopRequested = false;
                return;
            }
        }
        m_impl->runOnce(kForever, true);
    }
}

void RunLoop::stop()
{
    std::shared_ptr<Impl> impl = m_impl;
    {
        std::lock_guard lock(impl->mutex);
        impl->stopRequested = true;
    }
    impl->wake();
}

bool RunLoop::runUntil(const std::function<bool()>& cond, double timeout)
{
    double deadline = steadyNow() + timeout;
    for (;;) {
        if (cond())
            return true;
        double left = deadline - steadyNow();
        if (left <= 0)
            return false;
        runOnce(std::min(left, kConditionPollInterval));
    }
}

void RunLoop::runFor(double seconds)
{
    if (dynamic_cast<VirtualClock*>(&Clock::current())) {
        advance(seconds);
        return;
    }
    double deadline = steadyNow() + seconds;
    for (double left; (left = deadline - steadyNow()) > 0;)
        runOnce(left);
}

void RunLoop::advance(double seconds)
{
    auto* clock = dynamic_cast<VirtualClock*>(&Clock::current());
    if (!clock) {
        runFor(seconds);
        return;
    }
    auto wakeOthers = [this] {
        std::lock_guard lock(registry().mutex);
        for (RunLoop* loop : registry().loops) {
            if (loop != this)
                loop->m_impl->wake();
        }
    };
    double end = clock->monotonic() + std::max(0.0, seconds);
    m_impl->pollFds(0);
    m_impl->drainPosted();
    for (;;) {
        double next = nextTimerFireTime();
        if (next < 0 || next > end)
            break;
        clock->advanceTo(next);
        wakeOthers();
        m_impl->runOneDueTimer(clock->monotonic());
        m_impl->pollFds(0);
        m_impl->drainPosted();
    }
    clock->advanceTo(end);
    wakeOthers();
    m_impl->drainPosted();
}

double RunLoop::nextTimerFireTime() const
{
    std::lock_guard lock(m_impl->mutex);
    if (m_impl->timerOrder.empty())
        return -1;
    return std::get<0>(*m_impl->timerOrder.begin());
}

bool RunLoop::isCurrent() const
{
    if (m_impl->isMain)
        return isMainThread();
    return m_impl->owner.load() == std::this_thread::get_id();
}

RunLoop::WatchId RunLoop::addWatch(int fd, unsigned events, FdHandler handler)
{
    std::shared_ptr<FdHandler> dropped;
    std::lock_guard lock(m_impl->mutex);
    WatchId id = ++m_impl->lastWatchId;
    m_impl->watches[id] = { fd, events & (kReadable | kWritable), true,
                            std::make_shared<FdHandler>(std::move(handler)) };
    auto [entry, created] = m_impl->fds.try_emplace(fd);
    if (created) {
        entry->second.key = ++m_impl->lastFdKey;
        m_impl->fdByKey[entry->second.key] = fd;
    }
    entry->second.watches.push_back(id);
    if (!m_impl->updateFd(fd)) {
        dropped = m_impl->eraseWatch(id);
        return 0;
    }
    return id;
}

void RunLoop::setWatchEnabled(WatchId id, bool enabled)
{
    std::lock_guard lock(m_impl->mutex);
    auto it = m_impl->watches.find(id);
    if (it == m_impl->watches.end() || it->second.enabled == enabled)
        return;
    it->second.enabled = enabled;
    m_impl->updateFd(it->second.fd);
}

void RunLoop::removeWatch(WatchId id)
{
    std::shared_ptr<FdHandler> dropped;
    std::lock_guard lock(m_impl->mutex);
    dropped = m_impl->eraseWatch(id);
}

void RunLoop::reset()
{
    std::deque<std::pair<std::uint64_t, Task>> tasks;
    std::unordered_map<TimerId, Impl::Timer> timers;
    {
        std::lock_guard lock(m_impl->mutex);
        tasks.swap(m_impl->tasks);
        timers.swap(m_impl->timers);
        m_impl->timerOrder.clear();
        m_impl->wakeOrder.clear();
        m_impl->stopRequested = false;
    }
}

RunLoop::TimerId performAfterDelay(double delay, RunLoop::Task task)
{
    return RunLoop::main().addTimer(Clock::current().monotonic() + std::max(0.0, delay), 0, std::move(task));
}

}  // namespace ns
