#include "platform/web/WebPageMakingPool.h"

#include "platform/foundation/InFlight.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebPageMakingPoolTestAccess.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <thread>
#include <utility>

namespace ui {

struct WebPageMakingPool::Task {
    Work work;
    StopFlag stop;
    bool large;
    Owner owner;
    ns::InFlight inFlight;  // until it has run
    std::optional<Standing> reported;  // to the observer
};

struct WebPageMakingPool::Worker {
    clockid_t clock {};  // the thread's processor time
    // From the moment work is handed to it until that work has run.
    bool busy { false };
    std::optional<Task> handed;  // until the thread takes it
    bool started { false };  // the work under way: its processor time counts
    // The work it was handed, while busy.
    StopFlag stop;
    Owner owner { nullptr };
    bool large { false };  // a large making that was not given up when handed
    std::optional<Clock::time_point> givenUpAt;  // when it was seen given up
    double processorAtStart { 0 };

    bool givenUp() const { return stop && stop->load(); }
    bool stuck(Clock::time_point now) const { return givenUpAt && now >= *givenUpAt + kHandOverAfter; }
};

namespace {

double processorSecondsOn(clockid_t clock)
{
    timespec now {};
    if (clock_gettime(clock, &now) != 0)
        return 0;
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

}  // namespace

WebPageMakingPool& WebPageMakingPool::shared()
{
    // Never destroyed: its threads may be making a page as the process exits.
    static WebPageMakingPool* pool = new WebPageMakingPool;
    return *pool;
}

void WebPageMakingPool::start()
{
    m_state.with([this](State& state) {
        if (state.workers.empty())
            startWorker(state);
    });
}

void WebPageMakingPool::async(Work work, StopFlag stop, bool large, Owner owner)
{
    m_state.with([&](State& state) {
        state.waiting.push_back({ std::move(work), std::move(stop), large, owner, ns::InFlight(), std::nullopt });
        for (const auto& worker : state.workers) {
            if (worker->busy && worker->owner == owner && worker->givenUp()) {
                ++state.askedBehindGivenUp;
                break;
            }
        }
        dispatch(state);
    });
}

void WebPageMakingPool::giveUp(const std::shared_ptr<std::atomic<bool>>& stop)
{
    if (!stop)
        return;
    m_state.with([&](State& state) {
        stop->store(true);
        for (const auto& worker : state.workers) {
            if (!worker->busy || worker->stop != stop)
                continue;
            worker->givenUpAt = worker->givenUpAt.value_or(Clock::now());
            for (const Task& task : state.waiting) {
                if (task.owner == worker->owner) {
                    ++state.askedBehindGivenUp;
                    break;
                }
            }
        }
        // It may wait for its turn as a large making: given up, it runs at once.
        dispatch(state);
    });
}

double WebPageMakingPool::processorSeconds(const StopFlag& stop) const
{
    return m_state.with([&stop](const State& state) {
        for (const auto& worker : state.workers) {
            if (worker->started && stop && worker->stop == stop)
                return processorSecondsOn(worker->clock) - worker->processorAtStart;
        }
        return 0.0;
    });
}

std::size_t WebPageMakingPoolTestAccess::running(const WebPageMakingPool& pool)
{
    return pool.m_state.with([](const WebPageMakingPool::State& state) {
        std::size_t busy = 0;
        for (const auto& worker : state.workers)
            busy += worker->busy ? 1 : 0;
        return busy;
    });
}

std::optional<WebPageMakingPool::Standing> WebPageMakingPool::heldBack(
    const State& state, std::size_t index, Clock::time_point now, std::optional<Clock::time_point>& retry)
{
    const Task& task = state.waiting[index];
    for (std::size_t earlier = 0; earlier < index; ++earlier) {
        if (state.waiting[earlier].owner == task.owner)
            return Standing::AfterItsOwnersWork;
    }
    std::size_t stuck = 0;
    bool largeUnderWay = false;
    for (const auto& worker : state.workers) {
        if (!worker->busy)
            continue;
        stuck += worker->stuck(now) ? 1 : 0;
        largeUnderWay = largeUnderWay || worker->large;
    }
    std::optional<Standing> owners;
    for (const auto& worker : state.workers) {
        if (!worker->busy || worker->owner != task.owner)
            continue;
        if (!worker->givenUpAt) {
            owners = Standing::AfterItsOwnersWork;
        } else if (!worker->stuck(now)) {
            owners = owners.value_or(Standing::WithinHandOver);
            const auto handOver = *worker->givenUpAt + kHandOverAfter;
            retry = retry ? std::min(*retry, handOver) : handOver;
        } else if (stuck > 1) {
            owners = owners.value_or(Standing::BesideGivenUpMakings);  // one of them must end first
        }
    }
    if (owners)
        return owners;
    // The gates: what a making may hold beside those under way.
    const bool givenUp = task.stop && task.stop->load();
    if (task.large && !givenUp && largeUnderWay)
        return Standing::LargeGate;
    return std::nullopt;
}

void WebPageMakingPool::dispatch(State& state)
{
    // A flag set without giveUp() is seen here.
    const auto now = Clock::now();
    for (const auto& worker : state.workers) {
        if (worker->busy && worker->givenUp() && !worker->givenUpAt)
            worker->givenUpAt = now;
    }
    // Handing work on holds back only what comes after it.
    std::optional<Clock::time_point> retry;
    for (std::size_t index = 0; index < state.waiting.size();) {
        if (auto standing = heldBack(state, index, now, retry)) {
            report(state, state.waiting[index], *standing);
            ++index;
            continue;
        }
        const bool threadFree = std::any_of(
            state.workers.begin(), state.workers.end(), [](const auto& worker) { return !worker->busy; });
        if (!threadFree && state.workers.size() >= kMostThreads) {
            report(state, state.waiting[index], Standing::NoThreadFree);
            ++index;
            continue;
        }
        report(state, state.waiting[index], Standing::Handed);
        Task task = std::move(state.waiting[index]);
        state.waiting.erase(state.waiting.begin() + std::ptrdiff_t(index));
        hand(state, std::move(task));
    }
    state.retry = retry;
    if (retry)
        watch(state);
    m_wake.notify_all();
}

void WebPageMakingPool::report(const State& state, Task& task, Standing standing)
{
    if (task.reported == standing)
        return;
    task.reported = standing;
    if (state.observer)
        state.observer({ task.owner, task.stop, standing });
}

void WebPageMakingPool::hand(State& state, Task task)
{
    auto free = std::find_if(
        state.workers.begin(), state.workers.end(), [](const auto& worker) { return !worker->busy; });
    const std::shared_ptr<Worker> worker = free == state.workers.end() ? startWorker(state) : *free;
    worker->busy = true;
    worker->stop = task.stop;
    worker->owner = task.owner;
    worker->large = task.large && !(task.stop && task.stop->load());
    worker->givenUpAt.reset();
    worker->handed = std::move(task);
}

std::shared_ptr<WebPageMakingPool::Worker> WebPageMakingPool::startWorker(State& state)
{
    auto worker = std::make_shared<Worker>();
    state.workers.push_back(worker);
    // It takes what it was handed once it has the lock, its fonts set up.
    std::thread([this, worker] { run(worker); }).detach();
    return worker;
}

void WebPageMakingPool::watch(State& state)
{
    if (std::exchange(state.watching, true))
        return;
    std::thread([this] {
        // Dispatches once the hand-over ahead has come; what is ahead then,
        // if anything, is waited for next.
        auto look = [this](State& state) {
            if (state.retry && Clock::now() >= *state.retry)
                dispatch(state);
            if (!state.retry)
                state.watching = false;
            return state.retry;
        };
        auto at = m_state.with(look);
        while (at) {
            // dispatch() may change what is ahead while this waits.
            at = m_state.waitUntilThen(
                m_wake, *at, [at](const State& state) { return state.retry != at; }, look);
        }
    }).detach();
}

void WebPageMakingPool::run(const std::shared_ptr<Worker>& worker)
{
    pthread_setname_np(pthread_self(), "web page making");
    pthread_getcpuclockid(pthread_self(), &worker->clock);
    // Set up before any page asks, so that the first one is not the slower
    // for it.
    WebPage::prepareThread();
    for (;;) {
        Task task = m_state.waitThen(
            m_wake, [&worker](const State&) { return worker->handed.has_value(); },
            [&worker](State&) {
                Task handed = std::move(*worker->handed);
                worker->handed.reset();
                worker->started = true;
                worker->processorAtStart = processorSecondsOn(worker->clock);
                return handed;
            });
        task.work();
        // What it holds goes here, before its end is counted.
        task.work = nullptr;
        task.stop.reset();
        m_state.with([this, &worker](State& state) {
            worker->busy = false;
            worker->started = false;
            worker->stop.reset();
            worker->owner = nullptr;
            worker->large = false;
            worker->givenUpAt.reset();
            // Its owner's next work, or a large making, may wait for it.
            dispatch(state);
        });
        // Counted as ended once the threads are free for what comes next.
        task.inFlight.end();
    }
}

}  // namespace ui
