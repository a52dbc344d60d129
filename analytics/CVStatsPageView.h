#pragma once
// Times named pages: a page viewed for at least a whole second is recorded
// with its whole seconds, kept (and saved) by the record store, and travels
// with the next terminate record.

#include "platform/foundation/Guarded.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class CVStatsPageView {
public:
    static CVStatsPageView& shared();

    static void logPageView(const std::string& name, int seconds);
    static void beginLogPageView(const std::string& name);
    static void endLogPageView(const std::string& name);

    // The finished page views, emptied.
    std::vector<std::pair<std::string, double>> takePageViews();
    // Forgets the pages being timed.
    void reset();

private:
    // The pages being timed, by name: when each began.
    ns::Guarded<std::unordered_map<std::string, double>> m_pageViewsHash;
};
