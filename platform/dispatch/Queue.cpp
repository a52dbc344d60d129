/*
 * Runs blocks by passing work down a chain of target queues until it reaches the worker pool or
 * the main run loop. A serial queue has at most one drain() in flight, which the draining flag
 * guards; a concurrent queue starts what may run in pump(), and finished() calls pump() again.
 * Each queue's mutex guards its items, target and suspend count, and is released before a block
 * runs. A per-thread stack of running queues tells current(), isCurrent() and sync() where the
 * calling code is.
 */
#include "platform/dispatch/Queue.h"

#include "platform/dispatch/Reactor.h"
#include "platform/dispatch/WorkerPool.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/InFlight.h"
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <map>
#include <vector>

namespace gcd {
namespace {

// A busy serial queue gives its thread back after this many blocks, so that
// queues sharing a target take turns.
constexpr int kDrainBatch = 16;

// The queues whose blocks this thread is running, innermost last.
thread_local std::vector<Queue*> t_running;

// Marks a queue as running on this thread for one scope. When serial queue A targets serial queue
// B, B's drain runs A's drain as a block, so the stack reads B, A and current() answers A.
class Running {
public:
    explicit Running(Queue* queue) { t_running.push_back(queue); }
    ~Running() { t_running.pop_back(); }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
};

}  // namespace

struct Queue::Impl {
    struct Item {
        Block block;
        bool barrier { false };
        ns::InFlight inFlight;  // until the block has run
    };

    explicit Impl(Queue& owner)
        : self(owner)
    {
    }

    // The queue this one's work goes to; the chain of targets is also where
    // queue-specific values are looked up.
    QueuePtr effectiveTarget() const
    {
        // The null answer is what ends the walks in currentSpecific(), isCurrent() and
        // setTarget().
        if (self.m_kind == Kind::Main || isGlobal)
            return nullptr;
        std::lock_guard lock(mutex);
        return target ? target : Queue::global();
    }

    // Work for the default global queue goes straight to the pool: the block
    // marks its own queue as running, so the global queue's mark would only
    // cost another allocation per hop.
    void submit(Block work)
    {
        QueuePtr to;
        {
            std::lock_guard lock(mutex);
            to = target;
        }
        if (to)
            to->async(std::move(work));
        else
            WorkerPool::shared().submit(Priority::Default, std::move(work));
    }

    void startDrain()
    {
        // The captured reference keeps the queue alive until the drain ends. The caller must have
        // set draining already, or a second drain could start beside this one.
        submit([queue = self.shared_from_this()] { queue->m_impl->drain(); });
    }

    // Serial queues: runs blocks one at a time, in order.
    void drain()
    {
        Running running(&self);
        do {
            for (int i = 0; i < kDrainBatch; ++i) {
                Item item;
                {
                    std::lock_guard lock(mutex);
                    // The flag is cleared in the same locked step that finds nothing to run, so a
                    // block queued at that moment is either seen here or starts a new drain.
                    if (suspendCount > 0 || items.empty()) {
                        draining = false;
                        return;
                    }
                    item = std::move(items.front());
                    items.pop_front();
                }
                // Run without the lock, so the block may queue more work here or suspend the
                // queue; a suspension holds from the next item on.
                item.block();
            }
        } while (mayKeepThread());
        // draining stays true over the hand-over. With 40 blocks waiting and a serial target, the
        // turns run 16, 16 and 8 blocks.
        startDrain();
    }

    // After a batch: a queue on the worker pool keeps its thread while no
    // other work waits for one, instead of handing itself back to the pool.
    bool mayKeepThread() const
    {
        // Not null here, since only serial queues drain and they fall back to the default global
        // queue.
        QueuePtr to = effectiveTarget();
        return to->m_impl->isGlobal && !WorkerPool::shared().hasWaitingWork();
    }

    // Concurrent queues: starts every block that may run now.
    void pump()
    {
        std::vector<Item> ready;
        {
            std::lock_guard lock(mutex);
            // With A, B, barrier C and D queued, A and B start, C waits until both have finished
            // and then runs alone, and D starts from C's finished().
            while (suspendCount == 0 && !items.empty() && !barrierRunning) {
                if (items.front().barrier) {
                    if (running > 0)
                        break;
                    barrierRunning = true;
                }
                // Counted when picked rather than when the block begins, so a barrier also waits
                // for blocks still on their way to a thread.
                ++running;
                ready.push_back(std::move(items.front()));
                items.pop_front();
                if (barrierRunning)
                    break;
            }
        }
        for (Item& item : ready) {
            submit([queue = self.shared_from_this(), item = std::move(item)] {
                {
                    Running running(queue.get());
                    item.block();
                }
                queue->m_impl->finished(item.barrier);
            });
        }
    }

    void finished(bool barrier)
    {
        {
            std::lock_guard lock(mutex);
            --running;
            if (barrier)
                barrierRunning = false;
        }
        // The block may have been the last one a barrier waited for, or the barrier that held back
        // the rest.
        pump();
    }

    // For global and main queues, whose blocks pass through neither drain() nor pump(): the
    // wrapper sets the running mark itself and holds the queue until the block is gone.
    Block marked(Block block)
    {
        return [queue = self.shared_from_this(), block = std::move(block), inFlight = ns::InFlight()] {
            Running running(queue.get());
            block();
        };
    }

    Queue& self;
    mutable std::mutex mutex;
    std::deque<Item> items;
    // The pointers are not owned; removing a key frees nothing.
    std::map<const void*, void*> specifics;
    // Null stands for the default global queue.
    QueuePtr target;
    Priority priority { Priority::Default };
    bool isGlobal { false };
    int suspendCount { 0 };
    bool draining { false };  // serial: a drain is queued or running
    int running { 0 };        // concurrent: blocks started and not finished
    bool barrierRunning { false };
};

std::shared_ptr<Queue> Queue::main()
{
    // The pointer is never deleted, so no static destructor ends the queue while threads may still
    // use it at exit.
    static QueuePtr* queue = new QueuePtr(new Queue("gcd.main", Kind::Main));
    return *queue;
}

std::shared_ptr<Queue> Queue::global(Priority priority)
{
    static std::array<QueuePtr, 4>* queues = [] {
        auto* made = new std::array<QueuePtr, 4>;
        // The order must match Priority: index 0 becomes High and index 3 Background, and the same
        // number picks the queue below.
        const char* labels[] = { "gcd.global.high", "gcd.global.default", "gcd.global.low",
                                 "gcd.global.background" };
        for (std::size_t i = 0; i < made->size(); ++i) {
            (*made)[i].reset(new Queue(labels[i], Kind::Concurrent));
            (*made)[i]->m_impl->isGlobal = true;
            (*made)[i]->m_impl->priority = Priority(i);
        }
        return made;
    }();
    return (*queues)[std::size_t(priority)];
}

std::shared_ptr<Queue> Queue::serial(std::string label)
{
    return QueuePtr(new Queue(std::move(label), Kind::Serial));
}

std::shared_ptr<Queue> Queue::concurrent(std::string label)
{
    return QueuePtr(new Queue(std::move(label), Kind::Concurrent));
}

Queue::Queue(std::string label, Kind kind)
    : m_label(std::move(label))
    , m_kind(kind)
    , m_impl(std::make_unique<Impl>(*this))
{
}

// Defined here because unique_ptr needs the complete Impl to delete it.
Queue::~Queue() = default;

void Queue::async(Block block)
{
    // Tested first because global queues are of Kind::Concurrent too, yet keep no items and cannot
    // be suspended.
    if (m_impl->isGlobal) {
        WorkerPool::shared().submit(m_impl->priority, m_impl->marked(std::move(block)));
        return;
    }
    if (m_kind == Kind::Main) {
        // Posting under the lock keeps the order against resume().
        std::lock_guard lock(m_impl->mutex);
        if (m_impl->suspendCount > 0)
            m_impl->items.push_back({ std::move(block), false, {} });
        else
            ns::RunLoop::main().post(m_impl->marked(std::move(block)));
        return;
    }
    bool start = false;
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->items.push_back({ std::move(block), false, {} });
        // Testing and setting the flag under one lock lets just one of several callers start the
        // drain; the others leave their items to it.
        if (m_kind == Kind::Serial && !m_impl->draining && m_impl->suspendCount == 0)
            start = m_impl->draining = true;
    }
    if (m_kind == Kind::Concurrent)
        m_impl->pump();
    else if (start)
        m_impl->startDrain();
}

bool Queue::runNowIfIdle(const Block& block)
{
    if (m_kind != Kind::Serial || m_impl->isGlobal)
        return false;
    {
        std::lock_guard lock(m_impl->mutex);
        // A queue with a target is turned away, as its blocks have to take their turn on that
        // target.
        if (m_impl->draining || m_impl->suspendCount > 0 || !m_impl->items.empty() || m_impl->target)
            return false;
        // Claims the queue as a drain would, so blocks queued meanwhile stay in items.
        m_impl->draining = true;
    }
    {
        Running running(this);
        block();
    }
    bool more = false;
    {
        std::lock_guard lock(m_impl->mutex);
        // Those blocks started no drain of their own, so the claim passes to one here. If the
        // queue was suspended meanwhile, the claim is dropped and resume() starts the drain.
        more = m_impl->suspendCount == 0 && !m_impl->items.empty();
        m_impl->draining = more;
    }
    if (more)
        m_impl->startDrain();
    return true;
}

void Queue::sync(const Block& block)
{
    if (isCurrent()) {
        block();
        return;
    }
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    async([&] {
        block();
        // The notify stays under the lock: once the waiter sees done it may return and destroy the
        // mutex and condition variable, which live on its stack.
        std::lock_guard lock(mutex);
        done = true;
        finished.notify_one();
    });
    std::unique_lock lock(mutex);
    finished.wait(lock, [&] { return done; });
}

void Queue::after(double seconds, Block block)
{
    ns::RunLoop& loop = m_kind == Kind::Main ? ns::RunLoop::main() : Reactor::timerLoop();
    double fireAt = ns::Clock::current().monotonic() + std::max(0.0, seconds);
    // The timer only queues the block when due, so a busy or suspended queue runs it later than
    // fireAt.
    loop.addTimer(fireAt, 0, [queue = shared_from_this(), block = std::move(block)] { queue->async(block); });
}

void Queue::barrierAsync(Block block)
{
    if (m_kind != Kind::Concurrent || m_impl->isGlobal) {
        async(std::move(block));
        return;
    }
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->items.push_back({ std::move(block), true, {} });
    }
    m_impl->pump();
}

void Queue::setSpecific(const void* key, void* value)
{
    std::lock_guard lock(m_impl->mutex);
    if (value)
        m_impl->specifics[key] = value;
    else
        m_impl->specifics.erase(key);
}

void* Queue::getSpecific(const void* key) const
{
    std::lock_guard lock(m_impl->mutex);
    auto it = m_impl->specifics.find(key);
    return it == m_impl->specifics.end() ? nullptr : it->second;
}

void* Queue::currentSpecific(const void* key)
{
    // The innermost queue is asked first, so its own value hides one its target has under the same
    // key.
    for (QueuePtr queue = current(); queue; queue = queue->m_impl->effectiveTarget()) {
        if (void* value = queue->getSpecific(key))
            return value;
    }
    return nullptr;
}

std::shared_ptr<Queue> Queue::current()
{
    // The mark comes before the thread: a block run by runNowIfIdle() on the main thread is on its
    // serial queue, not on main().
    if (!t_running.empty())
        return t_running.back()->shared_from_this();
    if (ns::RunLoop::isMainThread())
        return main();
    return nullptr;
}

bool Queue::isCurrent() const
{
    for (QueuePtr queue = current(); queue; queue = queue->m_impl->effectiveTarget()) {
        if (queue.get() == this)
            return true;
    }
    return false;
}

void Queue::setTarget(std::shared_ptr<Queue> target)
{
    if (m_kind == Kind::Main || m_impl->isGlobal)
        return;
    // If A targets B, B.setTarget(A) walks A, then B, and changes nothing. A null target skips the
    // walk and restores the default.
    for (QueuePtr queue = target; queue; queue = queue->m_impl->effectiveTarget()) {
        if (queue.get() == this)
            return;
    }
    std::lock_guard lock(m_impl->mutex);
    // Work already submitted stays with the old target; the next submit() reads this one.
    m_impl->target = std::move(target);
}

void Queue::suspend()
{
    if (m_impl->isGlobal)
        return;
    std::lock_guard lock(m_impl->mutex);
    ++m_impl->suspendCount;
}

void Queue::resume()
{
    if (m_impl->isGlobal)
        return;
    bool start = false;
    {
        std::lock_guard lock(m_impl->mutex);
        // An unmatched resume() is ignored, and after two suspend() calls only the second resume()
        // goes further.
        if (m_impl->suspendCount == 0 || --m_impl->suspendCount > 0)
            return;
        if (m_kind == Kind::Main) {
            for (Impl::Item& item : m_impl->items)
                ns::RunLoop::main().post(m_impl->marked(std::move(item.block)));
            m_impl->items.clear();
            return;
        }
        // A drain whose block outlasted the suspension carries on by itself; a second one would
        // run two blocks at once.
        if (m_kind == Kind::Serial && !m_impl->draining && !m_impl->items.empty())
            start = m_impl->draining = true;
    }
    if (m_kind == Kind::Concurrent)
        m_impl->pump();
    else if (start)
        m_impl->startDrain();
}

}  // namespace gcd
