/*
 * Schedules pieces of work on a few long-lived threads, keeping each owner's work in order and
 * letting at most one large piece run at a time. async() queues a task, each worker in run() picks
 * one with nextTask(), and dispatch() looks again whenever a task arrives, ends or is given up.
 * The queue, the worker records and the counters are shared by all the threads and guarded by
 * m_mutex, which is released only while work runs or a thread waits. nextTask(), dispatch(),
 * watch() and startWorker() expect their caller to hold it.
 */
#include "platform/uikit/WebPageMakingThread.h"

#include "platform/foundation/InFlight.h"
#include "platform/uikit/WebPage.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <thread>
#include <utility>

namespace ui {

struct WebPageMakingThread::Task {
    Work work;
    StopFlag stop;
    bool large;
    Owner owner;
    ns::InFlight inFlight;  // until it has run
};

// What the other threads may know of one thread. The clock is written without the lock, but it is
// read elsewhere only while busy is true, and busy is set later, under the lock.
struct WebPageMakingThread::Worker {
    clockid_t clock {};  // the thread's processor time
    bool busy { false };
    // The work under way, while busy.
    StopFlag stop;
    // Keeps its last value once the work has ended, so it means something only while busy.
    Owner owner { nullptr };
    bool large { false };  // a large making that did not start given up
    std::optional<Clock::time_point> givenUpAt;  // when it was seen given up
    double processorAtStart { 0 };

    bool givenUp() const { return stop && stop->load(); }
    // The limit itself counts as stuck: given up at 1000 ms, it is stuck from 1250 ms on.
    bool stuck(Clock::time_point now) const { return givenUpAt && now >= *givenUpAt + kHandOverAfter; }
};

namespace {

// A clock that cannot be read gives 0. Otherwise 2 s and 500,000,000 ns give 2.5.
double processorSecondsOn(clockid_t clock)
{
    timespec now {};
    if (clock_gettime(clock, &now) != 0)
        return 0;
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

}  // namespace

WebPageMakingThread& WebPageMakingThread::shared()
{
    // Never destroyed: its threads may be making a page as the process exits.
    static WebPageMakingThread* thread = new WebPageMakingThread;
    return *thread;
}

void WebPageMakingThread::start()
{
    std::lock_guard lock(m_mutex);
    if (m_workers.empty())
        startWorker();
}

void WebPageMakingThread::async(Work work, StopFlag stop, bool large, Owner owner)
{
    std::lock_guard lock(m_mutex);
    m_waiting.push_back({ std::move(work), std::move(stop), large, owner, ns::InFlight() });
    // Looks at the flag, not at givenUpAt, so a flag set without giveUp() counts too. The break
    // keeps it to one count for each task asked for.
    for (const auto& worker : m_workers) {
        if (worker->busy && worker->owner == owner && worker->givenUp()) {
            ++m_askedBehindGivenUp;
            break;
        }
    }
    dispatch();
}

void WebPageMakingThread::giveUp(const std::shared_ptr<std::atomic<bool>>& stop)
{
    if (!stop)
        return;
    std::lock_guard lock(m_mutex);
    // Stored under the lock, so no thread can test the queue and go to sleep between the store and
    // the wake-up that dispatch() sends.
    stop->store(true);
    for (const auto& worker : m_workers) {
        if (!worker->busy || worker->stop != stop)
            continue;
        // Keeps the first time: giving the same making up again must not push its hand-over back.
        worker->givenUpAt = worker->givenUpAt.value_or(Clock::now());
        for (const Task& task : m_waiting) {
            if (task.owner == worker->owner) {
                ++m_askedBehindGivenUp;
                break;
            }
        }
    }
    // It may wait for its turn as a large making: given up, it runs at once.
    dispatch();
}

double WebPageMakingThread::processorSeconds(const StopFlag& stop) const
{
    std::lock_guard lock(m_mutex);
    for (const auto& worker : m_workers) {
        // A null flag matches nothing, though work without a flag may be under way. With the clock
        // at 3.0 s when the making started and at 3.4 s now, the result is 0.4.
        if (worker->busy && stop && worker->stop == stop)
            return processorSecondsOn(worker->clock) - worker->processorAtStart;
    }
    return 0;
}

std::size_t WebPageMakingThread::threadsStarted() const
{
    std::lock_guard lock(m_mutex);
    return m_workers.size();
}

std::size_t WebPageMakingThread::running() const
{
    std::lock_guard lock(m_mutex);
    std::size_t busy = 0;
    for (const auto& worker : m_workers)
        busy += worker->busy ? 1 : 0;
    return busy;
}

std::size_t WebPageMakingThread::askedBehindGivenUp() const
{
    std::lock_guard lock(m_mutex);
    return m_askedBehindGivenUp;
}

// Tallies the busy workers first, then walks the queue in order and weighs only the first waiting
// task of each owner. The caller passes an empty retry, which is only ever set or moved earlier
// here.
std::optional<std::size_t> WebPageMakingThread::nextTask(
    Clock::time_point now, std::optional<Clock::time_point>& retry) const
{
    std::size_t stuck = 0;
    bool largeUnderWay = false;
    for (const auto& worker : m_workers) {
        if (!worker->busy)
            continue;
        stuck += worker->stuck(now) ? 1 : 0;
        largeUnderWay = largeUnderWay || worker->large;
    }
    std::vector<Owner> ownersWaiting;
    for (std::size_t index = 0; index < m_waiting.size(); ++index) {
        const Task& task = m_waiting[index];
        // Behind its owner's earlier work that waits too.
        if (std::find(ownersWaiting.begin(), ownersWaiting.end(), task.owner) != ownersWaiting.end())
            continue;
        // Noted before the tests below, so a task that must wait also holds back its owner's later
        // ones. With A1, A2, B1 waiting and A's work running normally, A1 is not ready, A2 is
        // passed over and B1 (index 2) is returned.
        ownersWaiting.push_back(task.owner);
        const bool givenUp = task.stop && task.stop->load();
        if (task.large && !givenUp && largeUnderWay)
            continue;
        bool itsTurn = true;
        for (const auto& worker : m_workers) {
            if (!worker->busy || worker->owner != task.owner)
                continue;
            if (!worker->givenUpAt) {
                itsTurn = false;
            } else if (!worker->stuck(now)) {
                itsTurn = false;
                const auto handOver = *worker->givenUpAt + kHandOverAfter;
                // The earliest hand-over wins: makings given up at 100 ms and 180 ms give 350 ms,
                // not 430 ms.
                retry = retry ? std::min(*retry, handOver) : handOver;
            } else if (stuck > 1) {
                itsTurn = false;  // one of them must end first
            }
        }
        if (itsTurn)
            return index;
    }
    return std::nullopt;
}

void WebPageMakingThread::dispatch()
{
    // A flag set without giveUp() is seen here.
    const auto now = Clock::now();
    for (const auto& worker : m_workers) {
        if (worker->busy && worker->givenUp() && !worker->givenUpAt)
            worker->givenUpAt = now;
    }
    std::optional<Clock::time_point> retry;
    const bool ready = nextTask(now, retry).has_value();
    if (ready && m_idle == 0 && m_workers.size() < kMostThreads)
        startWorker();
    else if (!ready && retry && m_idle == 0)
        watch();
    // Wakes all, because the sleepers differ: idle workers and the watcher each wait for their own
    // time and must work it out again.
    m_wake.notify_all();
}

void WebPageMakingThread::watch()
{
    // One watcher at a time; a second request finds the flag set and returns.
    if (std::exchange(m_watching, true))
        return;
    std::thread([this] {
        std::unique_lock lock(m_mutex);
        for (;;) {
            std::optional<Clock::time_point> retry;
            // An idle worker waits for the hand-over by itself in run(), so the watcher is needed
            // only while there is none.
            if (nextTask(Clock::now(), retry) || !retry || m_idle > 0)
                break;
            m_wake.wait_until(lock, *retry);
        }
        // Cleared before dispatch(), which may have to start a new watcher.
        m_watching = false;
        dispatch();
    }).detach();
}

void WebPageMakingThread::startWorker()
{
    auto worker = std::make_shared<Worker>();
    m_workers.push_back(worker);
    // Counted idle from now: it takes work once its fonts are set up.
    ++m_idle;
    std::thread([this, worker] { run(worker); }).detach();
}

void WebPageMakingThread::run(const std::shared_ptr<Worker>& worker)
{
    pthread_setname_np(pthread_self(), "web page making");
    pthread_getcpuclockid(pthread_self(), &worker->clock);
    // Set up before any page asks, so that the first one is not the slower
    // for it.
    WebPage::prepareThread();
    std::unique_lock lock(m_mutex);
    for (;;) {
        std::optional<std::size_t> index;
        for (;;) {
            std::optional<Clock::time_point> retry;
            // Worked out anew after every wake-up: the queue may have changed while the lock was
            // released, and a wake-up may come without cause. The index stays valid until the
            // erase below because the lock is held throughout.
            index = nextTask(Clock::now(), retry);
            if (index)
                break;
            if (retry)
                m_wake.wait_until(lock, *retry);
            else
                m_wake.wait(lock);
        }
        --m_idle;
        Task task = std::move(m_waiting[*index]);
        // Erasing from the middle keeps the rest in the order asked for, on which each owner's
        // order rests.
        m_waiting.erase(m_waiting.begin() + std::ptrdiff_t(*index));
        worker->busy = true;
        worker->stop = task.stop;
        worker->owner = task.owner;
        // A large making that is already given up does not take the single large place.
        worker->large = task.large && !(task.stop && task.stop->load());
        worker->givenUpAt.reset();
        // The thread's clock also holds its font setup and earlier work, so the making's own time
        // is the difference from here.
        worker->processorAtStart = processorSecondsOn(worker->clock);
        lock.unlock();
        // Runs without the lock, so other threads can queue and give up work meanwhile, and the
        // work itself may call back into this object.
        task.work();
        // What it holds goes here, before its end is counted.
        task.work = nullptr;
        task.stop.reset();
        task.inFlight.end();
        lock.lock();
        worker->busy = false;
        worker->stop.reset();
        worker->large = false;
        worker->givenUpAt.reset();
        ++m_idle;
        // Its owner's next work, or a large making, may wait for it.
        dispatch();
    }
}

}  // namespace ui
