/*
 * Forwards screen reports to the analytics service held by AppServices. The slot is looked up anew
 * for each call, so a service installed later receives the calls that follow, while those made
 * before it are only logged, not replayed.
 */
#include "shell/AppCorvane.h"

#include "platform/foundation/Log.h"
#include "shell/AppServices.h"
#include "shell/StatsService.h"

namespace {

template <typename Call>
void withStats(const char* what, const std::string& name, Call call)
{
    if (auto stats = AppServices::shared().stats())
        call(*stats);
    else
        ns::log(std::string(" no analytics service: ") + what + " " + name);
}

}  // namespace

void AppCorvane::beginLogPageView(const std::string& pageName)
{
    withStats("beginLogPageView", pageName, [&](StatsService& s) { s.beginLogPageView(pageName); });
}

void AppCorvane::endLogPageView(const std::string& pageName)
{
    withStats("endLogPageView", pageName, [&](StatsService& s) { s.endLogPageView(pageName); });
}

void AppCorvane::event(const std::string& eventId)
{
    withStats("event", eventId, [&](StatsService& s) { s.event(eventId); });
}

void AppCorvane::marketEvent(const std::string& exCode)
{
    // Goes out through event, so the code "SH" is reported as "M_MARKET_SH".
    event("M_MARKET_" + exCode);
}
