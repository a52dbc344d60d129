#pragma once
// Checks event calls, makes the event records and routes them: into the
// store's lists in the foreground, into the holding list in the background
// or before the first launch, and raises the event job.

#include "platform/foundation/ValueFwd.h"

#include <optional>
#include <string>

class CVANBaseEvent;

class CVStatsEvent {
public:
    static void event(const std::string& eventId);
    static void event(const std::string& eventId, const std::string& label);
    static void event(const std::string& eventId, int acc);
    static void event(const std::string& eventId, const std::string& label, int acc);
    static void eventDurations(const std::string& eventId, int milliseconds);
    static void eventDurations(const std::string& eventId, const std::string& label, int milliseconds);
    static void beginEvent(const std::string& eventId, const std::optional<std::string>& label = std::nullopt);
    static void endEvent(const std::string& eventId, const std::optional<std::string>& label = std::nullopt);
    static void eventWithAttributes(const std::string& eventId, const ns::Value& attributes);
    static void eventWithAttributesDurations(const std::string& eventId, const ns::Value& attributes, int milliseconds);
    static void beginEventWithPrimaryKey(const std::string& eventId, const std::string& primaryKey, const ns::Value& attributes);
    static void endEventWithPrimaryKey(const std::string& eventId, const std::string& primaryKey);
    static void gameEvent(const std::string& eventId, const ns::Value& attributes, int milliseconds = 0);

    // Non-blank and at most 128 UTF-8 bytes; warns in the system log otherwise.
    static bool validEventID(const std::string& eventId);
    static void eventJob(const std::string& eventId, const std::optional<std::string>& label, int acc, int du);

    static constexpr std::size_t kMaxEventIdBytes = 128;
    static constexpr int kMaxDurationMs = 7200000;

private:
    static void route(std::shared_ptr<CVANBaseEvent> record, bool keyValue);
};
