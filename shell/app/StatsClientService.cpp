/*
 * Forwards each call with its arguments unchanged to CVStats and keeps no state, so pairing a
 * page's begin and end under the same name is up to the caller.
 */
#include "shell/app/StatsClientService.h"

#include "analytics/CVStats.h"

void StatsClientService::startWithAppkey(const std::string& appKey, int reportPolicy,
    const std::optional<std::string>& channelId)
{
    CVStats::startWithAppkey(appKey, reportPolicy, channelId);
}

void StatsClientService::beginLogPageView(const std::string& pageName) { CVStats::beginLogPageView(pageName); }

void StatsClientService::endLogPageView(const std::string& pageName) { CVStats::endLogPageView(pageName); }

void StatsClientService::event(const std::string& eventId) { CVStats::event(eventId); }
