/*
 * Keeps two facts per period: the bars last filed and whether a load is in flight. A load opens
 * with requested() and closes with file(), so a reply that arrives after clear() is refused unless
 * its period was requested again.
 */
#include "quotes/KLinePeriodStore.h"

void KLinePeriodStore::clear()
{
    m_bars.clear();
    m_loading.clear();
}

void KLinePeriodStore::requested(const std::string& period) { m_loading.insert(period); }

bool KLinePeriodStore::isLoading(std::string_view period) const { return m_loading.contains(period); }

std::shared_ptr<AFKLineBars> KLinePeriodStore::file(const std::string& period, AFKLineBars bars)
{
    auto loading = m_loading.find(period);
    if (loading == m_loading.end())
        return nullptr;
    // Repeated requests share one set entry, so the first reply ends them all.
    m_loading.erase(loading);
    auto stored = std::make_shared<AFKLineBars>(std::move(bars));
    m_bars[period] = stored;
    return stored;
}

std::shared_ptr<AFKLineBars> KLinePeriodStore::bars(std::string_view period) const
{
    auto found = m_bars.find(period);
    return found == m_bars.end() ? nullptr : found->second;
}

bool KLinePeriodStore::needsReload(std::string_view period) const
{
    std::shared_ptr<AFKLineBars> stored = bars(period);
    return stored && stored->empty() && !isLoading(period);
}
