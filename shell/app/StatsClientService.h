#pragma once
// The usage-analytics client behind the app's analytics service: every
// call goes to CVStats.

#include "shell/StatsService.h"

class StatsClientService final : public StatsService {
public:
    void startWithAppkey(const std::string& appKey, int reportPolicy,
        const std::optional<std::string>& channelId) override;
    void beginLogPageView(const std::string& pageName) override;
    void endLogPageView(const std::string& pageName) override;
    void event(const std::string& eventId) override;
};
