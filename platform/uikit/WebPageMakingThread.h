#pragma once
// The thread web pages are made on, one at a time, and freed on: a thread
// of its own that lives as long as the process, so that its fonts (the
// graphics layer's font map and caches are the thread's own) stay set up
// between pages; a page made on a new thread costs ten times as much.
//
// A page's making that was given up (its stop flag set) may run on for
// seconds where the layout engine does not look at the flag. What is asked
// for after that goes to a new thread instead of waiting behind it, with
// whatever still waited; the old thread ends once its making does.
//
// Each piece of work counts as in flight (ns::InFlight) until it has run.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace ui {

class WebPageMakingThread {
public:
    using Work = std::function<void()>;
    using StopFlag = std::shared_ptr<const std::atomic<bool>>;

    static WebPageMakingThread& shared();

    // Starts the thread, if it has not started, so that it sets up its
    // fonts before the first page is asked for.
    void start();

    // Runs `work` on the thread after what was asked for before it. `stop`
    // is the flag that gives the work up, when it is a page's making.
    void async(Work work, StopFlag stop = nullptr);
    // Threads started so far, the first among them.
    std::size_t threadsStarted() const;

private:
    struct Worker;
    WebPageMakingThread() = default;
    void startWorker();
    void run(const std::shared_ptr<Worker>& worker);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::shared_ptr<Worker> m_current;
    std::size_t m_started { 0 };
};

}  // namespace ui
