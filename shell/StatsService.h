#pragma once
// The usage-analytics client as the app uses it: page timing, event
// counts, and its start with the application key.

#include <optional>
#include <string>

class StatsService {
public:
    // Reports are sent when the application goes to the background.
    static constexpr int kReportPolicySendOnExit = 7;

    virtual ~StatsService() = default;
    virtual void startWithAppkey(const std::string& appKey, int reportPolicy,
        const std::optional<std::string>& channelId) = 0;
    virtual void beginLogPageView(const std::string& pageName) = 0;
    virtual void endLogPageView(const std::string& pageName) = 0;
    virtual void event(const std::string& eventId) = 0;
};
