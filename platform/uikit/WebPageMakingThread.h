#pragma once
// The threads web pages are made on and freed on: a few of their own that
// live as long as the process, so that their fonts (the graphics layer's
// font map and caches are each thread's own) stay set up between pages; a
// page made on a new thread costs ten times as much. Each piece of work
// belongs to an owner (a web view): one owner's work runs in the order it
// was asked for, and never waits behind another owner's, so that one view's
// slow or given-up page does not hold up another view's. While every
// thread is busy with other owners' work, another is started, up to
// kMostThreads; past that, work waits for the first thread free.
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
// not.
//
// A making's processor time is counted on its thread's own clock, from its
// start: a page that waits its turn, or whose thread the machine shares
// with busy processes, is not the slower for it.
//
// Each piece of work counts as in flight (ns::InFlight) until it has run.
// Any thread may call.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace ui {

class WebPageMakingThread {
public:
    using Work = std::function<void()>;
    using StopFlag = std::shared_ptr<const std::atomic<bool>>;
    // Whose work it is: only compared, never followed.
    using Owner = const void*;
    static constexpr std::chrono::milliseconds kHandOverAfter { 250 };
    static constexpr std::size_t kMostThreads = 4;

    static WebPageMakingThread& shared();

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
    // Threads started so far; they stay.
    std::size_t threadsStarted() const;
    // Work under way now, on all the threads.
    std::size_t running() const;
    // How often work waited behind its owner's making given up: asked for
    // while one was under way, or there when the one under way was given up.
    std::size_t askedBehindGivenUp() const;

private:
    struct Task;
    struct Worker;
    using Clock = std::chrono::steady_clock;
    WebPageMakingThread() = default;
    void startWorker();
    void run(const std::shared_ptr<Worker>& worker);
    // The first waiting task whose turn it is, if any; `retry` is set to
    // when the answer may change without any work ending or being asked for
    // (a given-up making's hand-over).
    std::optional<std::size_t> nextTask(Clock::time_point now, std::optional<Clock::time_point>& retry) const;
    // Wakes the threads for work whose turn came, starting one when all are
    // busy.
    void dispatch();
    // Wakes dispatch() at the next hand-over, while none of the threads
    // waits for it.
    void watch();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_waiting;  // in the order asked for
    std::vector<std::shared_ptr<Worker>> m_workers;
    std::size_t m_idle { 0 };
    std::size_t m_askedBehindGivenUp { 0 };
    bool m_watching { false };
};

}  // namespace ui
