#include "analytics/CVStatsPageView.h"

#include "analytics/CVANLog.h"
#include "analytics/CVStatsInternal.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Text.h"

#include <cmath>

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
    std::lock_guard lock(self.m_mutex);
    self.m_pageViewsHash[name] = ns::Clock::current().now();
}

void CVStatsPageView::endLogPageView(const std::string& name)
{
    auto& self = shared();
    double started = 0;
    {
        std::lock_guard lock(self.m_mutex);
        auto found = self.m_pageViewsHash.find(name);
        if (found == self.m_pageViewsHash.end())
            return;
        started = found->second;
        self.m_pageViewsHash.erase(found);
    }
    double seconds = std::trunc(ns::Clock::current().now() - started);
    logPageView(name, seconds > INT32_MAX ? INT32_MAX : static_cast<int>(seconds));
}

std::vector<std::pair<std::string, double>> CVStatsPageView::takePageViews()
{
    return CVStatsInternal::shared().takePageViews();
}

void CVStatsPageView::reset()
{
    std::lock_guard lock(m_mutex);
    m_pageViewsHash.clear();
}
