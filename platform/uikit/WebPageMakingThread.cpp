#include "platform/uikit/WebPageMakingThread.h"

#include "platform/foundation/InFlight.h"
#include "platform/uikit/WebPage.h"

#include <pthread.h>

#include <thread>
#include <utility>

namespace ui {

struct WebPageMakingThread::Worker {
    struct Task {
        Work work;
        StopFlag stop;
        bool large;
        ns::InFlight inFlight;  // until it has run
    };
    std::deque<Task> tasks;
    StopFlag running;  // the flag of the work under way, if it has one
    std::uint64_t serial { 0 };  // of the work under way, counted from 1
    bool retired { false };  // ends when its work under way does
};

WebPageMakingThread& WebPageMakingThread::shared()
{
    // Never destroyed: its thread may be making a page as the process exits.
    static WebPageMakingThread* thread = new WebPageMakingThread;
    return *thread;
}

void WebPageMakingThread::start()
{
    std::lock_guard lock(m_mutex);
    if (!m_current)
        startWorker();
}

void WebPageMakingThread::async(Work work, StopFlag stop, bool large)
{
    std::lock_guard lock(m_mutex);
    if (!m_current)
        startWorker();
    m_current->tasks.push_back({ std::move(work), std::move(stop), large, ns::InFlight() });
    if (m_current->running && m_current->running->load()) {
        // Behind a making given up: it goes elsewhere unless that ends soon.
        ++m_askedBehindGivenUp;
        watchForHandOver();
    }
    m_wake.notify_all();
}

void WebPageMakingThread::giveUp(const std::shared_ptr<std::atomic<bool>>& stop)
{
    if (!stop)
        return;
    std::lock_guard lock(m_mutex);
    stop->store(true);
    if (m_current && m_current->running == stop && !m_current->tasks.empty()) {
        // What waited behind it goes elsewhere unless it ends soon.
        ++m_askedBehindGivenUp;
        watchForHandOver();
    }
    m_wake.notify_all();  // it may wait for its turn as a large making
}

void WebPageMakingThread::watchForHandOver()
{
    if (!std::exchange(m_watching, true))
        std::thread([this] { handOverWhileStuck(); }).detach();
}

void WebPageMakingThread::handOverWhileStuck()
{
    std::unique_lock lock(m_mutex);
    std::shared_ptr<Worker> watched;
    std::uint64_t serial = 0;
    auto deadline = std::chrono::steady_clock::now();
    for (;;) {
        // Whatever making is under way: each given up one gets its time.
        const std::shared_ptr<Worker> worker = m_current;
        if (!worker || !worker->running || !worker->running->load() || worker->tasks.empty())
            break;
        if (worker != watched || worker->serial != serial) {
            watched = worker;
            serial = worker->serial;
            deadline = std::chrono::steady_clock::now() + kHandOverAfter;
        }
        if (std::chrono::steady_clock::now() >= deadline && m_retiredRunning == 0) {
            // Stuck: what waits goes to a new thread.
            startWorker();
            m_current->tasks = std::move(worker->tasks);
            worker->tasks.clear();
            worker->retired = true;
            ++m_retiredRunning;
            break;
        }
        if (std::chrono::steady_clock::now() < deadline)
            m_wake.wait_until(lock, deadline);
        else
            m_wake.wait(lock);
    }
    m_watching = false;
    m_wake.notify_all();
}

std::size_t WebPageMakingThread::threadsStarted() const
{
    std::lock_guard lock(m_mutex);
    return m_started;
}

std::size_t WebPageMakingThread::askedBehindGivenUp() const
{
    std::lock_guard lock(m_mutex);
    return m_askedBehindGivenUp;
}

std::size_t WebPageMakingThread::threadsRunning() const
{
    std::lock_guard lock(m_mutex);
    return (m_current ? 1 : 0) + m_retiredRunning;
}

void WebPageMakingThread::startWorker()
{
    m_current = std::make_shared<Worker>();
    ++m_started;
    std::thread([this, worker = m_current] { run(worker); }).detach();
}

void WebPageMakingThread::run(const std::shared_ptr<Worker>& worker)
{
    pthread_setname_np(pthread_self(), "web page making");
    // Set up before any page asks, so that the first one is not the slower
    // for it.
    WebPage::prepareThread();
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return !worker->tasks.empty() || worker->retired; });
        if (worker->tasks.empty()) {
            --m_retiredRunning;
            m_wake.notify_all();
            return;
        }
        Worker::Task task = std::move(worker->tasks.front());
        worker->tasks.pop_front();
        worker->running = task.stop;
        ++worker->serial;
        // A large one waits while another runs on the old thread; given
        // up, it runs at once: it stops at its first allocation, holding
        // next to nothing.
        auto givenUp = [&task] { return task.stop && task.stop->load(); };
        m_wake.wait(lock, [&] { return !task.large || !m_largeUnderWay || givenUp(); });
        const bool large = task.large && !givenUp();
        m_largeUnderWay = m_largeUnderWay || large;
        lock.unlock();
        task.work();
        // What it holds goes here, before its end is counted.
        task.work = nullptr;
        task.stop.reset();
        task.inFlight.end();
        lock.lock();
        worker->running.reset();
        if (large)
            m_largeUnderWay = false;
        m_wake.notify_all();  // a hand-over, or a large making, may wait for it
    }
}

}  // namespace ui
