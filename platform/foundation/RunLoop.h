#pragma once
// A run loop: a thread's queue of posted tasks and its timers, ordered by fire
// time. The main thread's loop runs every screen, timer and delegate callback
// of the system; other threads (the HTTP network thread) may own their own.
//
// Timers use the installed Clock's monotonic time. Under a virtual clock the
// loop never sleeps for a timer: advance() moves the clock and fires what
// falls due, in fire-time order, running posted tasks between them.
//
// A loop also watches file descriptors (epoll): the dispatch reactor and the
// network thread wait for sockets this way.

#include <cstdint>
#include <functional>
#include <memory>

namespace ns {

class RunLoop {
public:
    using Task = std::function<void()>;
    using TimerId = std::uint64_t;

    // The main thread's loop (the process's first thread, whose thread id is
    // the process id).
    static RunLoop& main();
    // The calling thread's loop, created on first use and kept until the
    // thread ends. A thread serves its loop with run() until stop().
    static RunLoop& current();
    static bool isMainThread();

    RunLoop();
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // Thread-safe: queue a task and wake the loop. Tasks run in posting order.
    void post(Task task);

    // Thread-safe: a timer firing at monotonic time `fireAt`, then every
    // `interval` seconds when interval > 0. Returns an id for cancelTimer.
    // A timer with `leeway` seconds may fire that much late: it fires with
    // whatever wakes the loop after its time, and wakes it itself only at
    // the end of its leeway, so that timers that allow it share a wake-up.
    // Under a virtual clock timers fire at their time.
    TimerId addTimer(double fireAt, double interval, Task task, double leeway = 0);
    void setTimerLeeway(TimerId id, double leeway);
    void cancelTimer(TimerId id);
    // Moves a timer's next fire time (a timer fired "now" keeps its period).
    void rescheduleTimer(TimerId id, double fireAt);

    // Runs due work: posted tasks and timers whose time has come. Waits up to
    // maxWait real seconds for work when none is due (0 polls). Returns true
    // when it ran anything.
    bool runOnce(double maxWait = 0);
    // Runs until stop().
    void run();
    void stop();
    // Runs until cond() holds or `timeout` real seconds pass; true if it held.
    bool runUntil(const std::function<bool()>& cond, double timeout = 10.0);
    // Runs for `seconds` of the clock's time (virtual: advance; real: wait).
    void runFor(double seconds);
    // Virtual clock only: moves time forward by `seconds`, firing due timers
    // in order and running posted tasks after each.
    void advance(double seconds);

    // File descriptors. Thread-safe. While a watch is enabled and `fd` is ready
    // for any of `events`, `handler(ready)` runs on this loop's thread, again
    // on every pass while the fd stays ready (level-triggered); errors and
    // hang-ups count as ready for every event watched. Several watches may
    // share one fd. The fd must be pollable (socket, pipe, eventfd); addWatch
    // answers 0 when it is not. A handler already started may still be
    // running when removeWatch returns.
    enum FdEvent : unsigned { kReadable = 1, kWritable = 2 };
    using WatchId = std::uint64_t;
    using FdHandler = std::function<void(unsigned ready)>;
    WatchId addWatch(int fd, unsigned events, FdHandler handler);
    void setWatchEnabled(WatchId id, bool enabled);
    void removeWatch(WatchId id);

    // Monotonic fire time of the earliest timer, or a negative value.
    double nextTimerFireTime() const;
    bool isCurrent() const;  // the calling thread runs this loop

    // Tests: drops every task and timer (between test cases). Fd watches stay:
    // their owners remove them.
    void reset();

private:
    struct Impl;
    // Shared with the threads inside post(), addTimer() or stop(): once the
    // loop's thread has seen their work it may end and free the loop while
    // they still wake it.
    std::shared_ptr<Impl> m_impl;
};

// Runs `task` on the main loop after `delay` seconds (perform-after-delay).
RunLoop::TimerId performAfterDelay(double delay, RunLoop::Task task);

}  // namespace ns
