#pragma once
// Work that holds one of the web page making threads until the test
// releases it, or until it goes, whatever its stop flag says: a page's
// making that runs on where the layout engine never looks at the flag. It
// asks for its turn as a web view's making does (an owner, large or not);
// what it shares with its thread outlives a test that failed.

#include "platform/web/WebPageMakingPool.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace testsupport {

class HeldMaking {
public:
    explicit HeldMaking(ui::WebPageMakingPool::Owner owner = nullptr, bool large = false)
    {
        ui::WebPageMakingPool::shared().async(
            [gate = m_gate, runs = m_runs] {
                runs->set_value(std::this_thread::get_id());
                gate->wait();
            },
            m_stop, large, owner);
    }
    ~HeldMaking() { release(); }
    HeldMaking(const HeldMaking&) = delete;
    HeldMaking& operator=(const HeldMaking&) = delete;

    // The thread it runs on, once it runs.
    std::thread::id waitUntilRunning() { return m_ran.get(); }
    bool runsWithin(std::chrono::milliseconds time) { return m_ran.wait_for(time) == std::future_status::ready; }
    bool hasRun() { return runsWithin(std::chrono::milliseconds(0)); }
    // Gives it up as a view does; it runs on all the same.
    void giveUp() { ui::WebPageMakingPool::shared().giveUp(m_stop); }
    const std::shared_ptr<std::atomic<bool>>& stop() const { return m_stop; }
    void release() { m_gate->open(); }

private:
    class Gate {
    public:
        void wait()
        {
            std::unique_lock lock(m_mutex);
            m_opened.wait(lock, [&] { return m_open; });
        }
        void open()
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
            m_opened.notify_all();
        }

    private:
        std::mutex m_mutex;
        std::condition_variable m_opened;
        bool m_open { false };
    };

    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<Gate> m_gate = std::make_shared<Gate>();
    std::shared_ptr<std::promise<std::thread::id>> m_runs = std::make_shared<std::promise<std::thread::id>>();
    std::shared_future<std::thread::id> m_ran = m_runs->get_future().share();
};

}  // namespace testsupport
