#pragma once
// The pool of threads web pages are made on and freed on: up to
// kMostThreads of their own that live as long as the process, so that
// their fonts (the graphics layer's font map and caches are each thread's
// own) stay set up between pages; a page made on a new thread costs ten
// times as much. Each piece of work
// belongs to an owner (a web view): one owner's work runs in the order it
// was asked for, and never waits behind another owner's, so that one view's
// slow or given-up page does not hold up another view's. Work whose turn
// came is handed to a thread at once, which counts as busy from then on
// (while it wakes, or sets up its fonts if it is new): owners asking in the
// same instant each get a thread of their own, started for them when none
// is free, up to kMostThreads; past that, work waits for the first thread
// free. The threads look again whenever work is asked for, ends, or is
// given up, and at a given-up making's hand-over (a watcher thread waits
// for the next one while one is ahead).
//
// A page's making that was given up (its stop flag set) ends at its next
// allocation, mostly at once; where the engine does not allocate it may run
// on. Its owner's next work waits kHandOverAfter for it to end (memory it
// holds goes back first) and then runs beside it on another thread, unless
// another owner's given-up making already runs on past its hand-over:
// given-up makings that run on, each possibly holding what a large page
// may, are never more than one beside the work that runs. A making is
// given up through giveUp(), so that the threads know it.
//
// A large page's making may hold hundreds of megabytes where it cannot stop
// (its parse): two never run at once, whoever asked for them. One whose
// turn comes while another runs waits, without starting, until that ends
// or it is given up itself (then it runs at once, and stops at its first
// allocation); its owner's later work waits with it, other owners' does
// not. Waiting so, it holds no thread.
//
// A making's processor time is counted on its thread's own clock, from its
// start: a page that waits its turn, or whose thread the machine shares
// with busy processes, is not the slower for it.
//
// Each piece of work counts as in flight (ns::InFlight) until it has run.
// Any thread may call.

#include "platform/foundation/Guarded.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ui {

class WebPageMakingPool {
public:
    using Work = std::function<void()>;
    using StopFlag = std::shared_ptr<const std::atomic<bool>>;
    // Whose work it is: only compared, never followed.
    using Owner = const void*;
    static constexpr std::chrono::milliseconds kHandOverAfter { 250 };
    static constexpr std::size_t kMostThreads = 4;

    static WebPageMakingPool& shared();

    // Where a piece of work stands: handed to a thread, or why it waits.
    enum class Standing {
        Handed,
        NoThreadFree,  // its turn came while every thread was busy
        AfterItsOwnersWork,  // its owner's earlier work runs or waits
        WithinHandOver,  // its owner's given-up making may still end
        BesideGivenUpMakings,  // another given-up making already runs on
        LargeGate,  // another large making runs
    };
    struct Report {
        Owner owner;
        StopFlag stop;
        Standing standing;
    };
    // Told each time a piece of work's standing changes (tests set it:
    // WebPageMakingPoolTestAccess).
    using Observer = std::function<void(const Report&)>;

    // Starts the first thread, if none has started, so that it sets up its
    // fonts before the first page is asked for.
    void start();

    // Runs `work` on one of the threads after what `owner` asked for before
    // it. `stop` is the flag that gives the work up, when it is a page's
    // making; `large` when it is a large page's.
    void async(Work work, StopFlag stop = nullptr, bool large = false, Owner owner = nullptr);
    // Sets the flag of a making asked for here, wherever it stands: not
    // yet run, under way or waiting for its turn.
    void giveUp(const std::shared_ptr<std::atomic<bool>>& stop);
    // The processor time the making with this flag has taken on its thread
    // so far: none before it starts, nor once it has ended.
    double processorSeconds(const StopFlag& stop) const;

private:
    friend class WebPageMakingPoolTestAccess;
    struct Task;
    struct Worker;
    using Clock = std::chrono::steady_clock;
    struct State {
        std::deque<Task> waiting;  // in the order asked for
        std::vector<std::shared_ptr<Worker>> workers;
        std::optional<Clock::time_point> retry;  // the next hand-over looked at
        std::size_t askedBehindGivenUp { 0 };
        bool watching { false };
        Observer observer;
    };
    WebPageMakingPool() = default;
    // Hands `task` to a free thread, starting one when none is.
    void hand(State& state, Task task);
    std::shared_ptr<Worker> startWorker(State& state);
    void run(const std::shared_ptr<Worker>& worker);
    // Why the waiting task at `index` waits, or nothing when its turn came;
    // `retry` is set to when that may change without any work ending or
    // being asked for (a given-up making's hand-over).
    static std::optional<Standing> heldBack(
        const State& state, std::size_t index, Clock::time_point now, std::optional<Clock::time_point>& retry);
    // Hands each piece of work whose turn came to a thread, in the order
    // asked for, while threads may be had.
    void dispatch(State& state);
    static void report(const State& state, Task& task, Standing standing);
    // Calls dispatch() at the next hand-over while one is ahead.
    void watch(State& state);

    ns::Guarded<State> m_state;
    // Told whenever work is handed, or what is ahead changes.
    std::condition_variable m_wake;
};

}  // namespace ui
