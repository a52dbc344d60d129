#pragma once
// What the web page making threads report of where each piece of work
// stands (handed to a thread, or why it waits), kept while this lives: a
// test waits for the threads' decision, never for time to pass.

#include "platform/web/WebPageMakingPool.h"
#include "platform/web/WebPageMakingPoolTestAccess.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace testsupport {

class MakingStandings {
public:
    using Standing = ui::WebPageMakingPool::Standing;

    MakingStandings()
    {
        ui::WebPageMakingPoolTestAccess::setObserver(ui::WebPageMakingPool::shared(), [state = m_state](const ui::WebPageMakingPool::Report& report) {
            std::lock_guard lock(state->mutex);
            state->reports.push_back(report);
            state->changed.notify_all();
        });
    }
    ~MakingStandings() { ui::WebPageMakingPoolTestAccess::setObserver(ui::WebPageMakingPool::shared(), nullptr); }
    MakingStandings(const MakingStandings&) = delete;
    MakingStandings& operator=(const MakingStandings&) = delete;

    // The last standing reported for the work given up by `stop`.
    std::optional<Standing> of(const ui::WebPageMakingPool::StopFlag& stop) const
    {
        std::lock_guard lock(m_state->mutex);
        return lastOf(stop);
    }
    // Whether the work given up by `stop` is reported to stand so within
    // `time`.
    bool becomes(const ui::WebPageMakingPool::StopFlag& stop, Standing standing,
        std::chrono::seconds time = std::chrono::seconds(30))
    {
        std::unique_lock lock(m_state->mutex);
        return m_state->changed.wait_for(lock, time, [&] { return lastOf(stop) == standing; });
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<ui::WebPageMakingPool::Report> reports;
    };

    std::optional<Standing> lastOf(const ui::WebPageMakingPool::StopFlag& stop) const
    {
        for (auto report = m_state->reports.rbegin(); report != m_state->reports.rend(); ++report) {
            if (report->stop == stop)
                return report->standing;
        }
        return std::nullopt;
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace testsupport
