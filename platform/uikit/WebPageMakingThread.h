#pragma once
// The thread web pages are made on, one at a time, and freed on: a thread
// of its own that lives as long as the process, so that its fonts (the
// graphics layer's font map and caches are the thread's own) stay set up
// between pages; a page made on a new thread costs ten times as much.
//
// A page's making that was given up (its stop flag set) ends at its next
// allocation, mostly at once; where the engine does not allocate it may run
// on. What is asked for behind a given-up making waits kHandOverAfter for it
// to end (a new thread would set up its fonts again); past that it goes to
// a new thread, with whatever else waited, and the old thread ends once its
// making does. At most one such thread runs beside the making thread: until
// it ends, work waits behind the making under way. A making is given up
// through giveUp(), so that what waited before it was given up is handed
// over as what is asked for after. A making that runs slow and is not given
// up keeps its thread, and what comes after waits its turn.
//
// A large page's making may hold hundreds of megabytes where it cannot stop
// (its parse): two never run at once. One whose turn comes while the old
// thread still runs another waits, without starting, until that ends or it
// is given up itself (then it runs at once, and stops at its first
// allocation); what comes after it waits with it.
//
// Each piece of work counts as in flight (ns::InFlight) until it has run.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace ui {

class WebPageMakingThread {
public:
    using Work = std::function<void()>;
    using StopFlag = std::shared_ptr<const std::atomic<bool>>;
    static constexpr std::chrono::milliseconds kHandOverAfter { 250 };

    static WebPageMakingThread& shared();

    // Starts the thread, if it has not started, so that it sets up its
    // fonts before the first page is asked for.
    void start();

    // Runs `work` on the thread after what was asked for before it. `stop`
    // is the flag that gives the work up, when it is a page's making;
    // `large` when it is a large page's.
    void async(Work work, StopFlag stop = nullptr, bool large = false);
    // Sets the flag of a making asked for here, wherever it stands: not
    // yet run, under way or waiting for its turn.
    void giveUp(const std::shared_ptr<std::atomic<bool>>& stop);
    // Threads started so far, the first among them; and those running now:
    // the making thread, and one handed over from while its making ends.
    std::size_t threadsStarted() const;
    std::size_t threadsRunning() const;
    // How often work waited behind a making given up: asked for while one
    // was under way, or there when the one under way was given up.
    std::size_t askedBehindGivenUp() const;

private:
    struct Worker;
    WebPageMakingThread() = default;
    void startWorker();
    void run(const std::shared_ptr<Worker>& worker);
    // While work waits behind a given-up making: hands it over to a new
    // thread once that making has run kHandOverAfter since it was seen
    // given up and no old thread runs; nothing once none is given up.
    void handOverWhileStuck();
    // Starts handOverWhileStuck() unless it runs: work waits behind the
    // making under way, which is given up.
    void watchForHandOver();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::shared_ptr<Worker> m_current;
    std::size_t m_started { 0 };
    std::size_t m_retiredRunning { 0 };
    std::size_t m_askedBehindGivenUp { 0 };
    bool m_watching { false };  // a hand-over is being waited for
    bool m_largeUnderWay { false };  // on any of the threads
};

}  // namespace ui
