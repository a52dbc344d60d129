/*
 * Measures how long named pages are shown, from a begin to its matching end, and hands whole
 * seconds to CVStatsInternal, which keeps the finished views.
 */
#include "analytics/CVStatsPageView.h"

#include "analytics/CVANLog.h"
#include "analytics/CVStatsInternal.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Text.h"

#include <cmath>
#include <optional>

CVStatsPageView& CVStatsPageView::shared()
{
    static CVStatsPageView instance;
    return instance;
}

void CVStatsPageView::logPageView(const std::string& name, int seconds)
{
    cvanLog("(logPageView) %@ %d ", name, seconds);
    if (ns::trimWhitespace(name).empty() || seconds < 1)
        return;
    CVStatsInternal::shared().addPageView(name, seconds);
}

void CVStatsPageView::beginLogPageView(const std::string& name)
{
    if (name.empty())
        return;
    auto& self = shared();
    // Beginning a name again before its end restarts its time.
    self.m_pageViewsHash.with([&](auto& begun) { begun[name] = ns::Clock::current().now(); });
}

void CVStatsPageView::endLogPageView(const std::string& name)
{
    auto& self = shared();
    // Found and erased in one guarded step, so a begin is recorded at most once; an end without a
    // begin records nothing.
    auto started = self.m_pageViewsHash.with([&](auto& begun) -> std::optional<double> {
        auto found = begun.find(name);
        if (found == begun.end())
            return std::nullopt;
        double at = found->second;
        begun.erase(found);
        return at;
    });
    if (!started)
        return;
    // 3.9 seconds count as 3, and 0.9 as 0, which logPageView refuses. The cap comes before the
    // cast, since converting a double beyond the int range is undefined.
    double seconds = std::trunc(ns::Clock::current().now() - *started);
    logPageView(name, seconds > INT32_MAX ? INT32_MAX : static_cast<int>(seconds));
}

std::vector<std::pair<std::string, double>> CVStatsPageView::takePageViews()
{
    return CVStatsInternal::shared().takePageViews();
}

void CVStatsPageView::reset()
{
    m_pageViewsHash.with([](auto& begun) { begun.clear(); });
}
