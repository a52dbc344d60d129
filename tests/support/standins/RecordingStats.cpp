/*
 * Each method hands its own name and its arguments, in the order it took them, to the one shared
 * call list.
 */
#include "tests/support/standins/RecordingStats.h"

void RecordingStats::startWithAppkey(
    const std::string& appKey, int reportPolicy, const std::optional<std::string>& channelId)
{
    // The arguments go in as strings, so the number becomes decimal text: 6 is recorded as "6".
    calls.record("startWithAppkey", { appKey, std::to_string(reportPolicy), channelId.value_or("") }, false);
}

void RecordingStats::beginLogPageView(const std::string& pageName) { calls.record("beginLogPageView", { pageName }); }

void RecordingStats::endLogPageView(const std::string& pageName) { calls.record("endLogPageView", { pageName }); }

void RecordingStats::event(const std::string& eventId) { calls.record("event", { eventId }); }
