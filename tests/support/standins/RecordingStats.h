/*
 * Stands in for StatsService in tests: its overrides do no reporting themselves and all write to
 * one list.
 */
#pragma once
// Analytics stand-in: records every call.

#include "shell/StatsService.h"
#include "tests/support/standins/RecordedCalls.h"

class RecordingStats : public StatsService {
public:
    void startWithAppkey(
        const std::string& appKey, int reportPolicy, const std::optional<std::string>& channelId) override;
    void beginLogPageView(const std::string& pageName) override;
    void endLogPageView(const std::string& pageName) override;
    void event(const std::string& eventId) override;

    // Public, so a test reads the calls straight from the object.
    RecordedCalls calls { "analytics" };
};
