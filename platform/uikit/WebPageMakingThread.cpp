#include "platform/uikit/WebPageMakingThread.h"

#include "platform/foundation/InFlight.h"
#include "platform/uikit/WebPage.h"

#include <pthread.h>

#include <thread>

namespace ui {

struct WebPageMakingThread::Worker {
    struct Task {
        Work work;
        StopFlag stop;
        ns::InFlight inFlight;  // until it has run
    };
    std::deque<Task> tasks;
    StopFlag running;        // the flag of the work under way, if it has one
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

void WebPageMakingThread::async(Work work, StopFlag stop)
{
    std::lock_guard lock(m_mutex);
    if (!m_current) {
        startWorker();
    } else if (m_current->running && m_current->running->load()) {
        // Stuck in a making given up: what waits, and this, go elsewhere.
        auto stuck = m_current;
        startWorker();
        m_current->tasks = std::move(stuck->tasks);
        stuck->tasks.clear();
        stuck->retired = true;
    }
    m_current->tasks.push_back({ std::move(work), std::move(stop), ns::InFlight() });
    m_wake.notify_all();
}

std::size_t WebPageMakingThread::threadsStarted() const
{
    std::lock_guard lock(m_mutex);
    return m_started;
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
        if (worker->tasks.empty())
            return;
        Worker::Task task = std::move(worker->tasks.front());
        worker->tasks.pop_front();
        worker->running = task.stop;
        lock.unlock();
        task.work();
        // What it holds goes here, before its end is counted.
        task.work = nullptr;
        task.stop.reset();
        task.inFlight.end();
        lock.lock();
        worker->running.reset();
    }
}

}  // namespace ui
