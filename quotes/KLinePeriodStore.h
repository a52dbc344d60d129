#pragma once
// The K-line bars of the quote detail screen, one series per period, kept
// for the screen's life. A reply is filed under the period it answers,
// whatever period is shown meanwhile, and only when this screen asked for
// that period; a period whose reply had no bars is loaded again later.
// Main thread only.

#include "AFLib/AFKLineBar.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

class KLinePeriodStore {
public:
    // Forgets every period and every load in flight (another instrument).
    void clear();
    // A load of the period has started.
    void requested(const std::string& period);
    bool isLoading(std::string_view period) const;
    // Files a reply under its period and ends that load; null (nothing
    // filed) when no load of the period was asked for.
    std::shared_ptr<AFKLineBars> file(const std::string& period, AFKLineBars bars);
    // The bars of a period; null before its first reply.
    std::shared_ptr<AFKLineBars> bars(std::string_view period) const;
    // A reply came for the period but had no bars, and no load is in flight.
    bool needsReload(std::string_view period) const;

private:
    std::map<std::string, std::shared_ptr<AFKLineBars>, std::less<>> m_bars;
    std::set<std::string, std::less<>> m_loading;
};
