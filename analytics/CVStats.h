#pragma once
// The analytics client as the application sees it: start it once with the
// application key, time pages, record events. Class operations only; call
// them from the main thread.

#include "analytics/CVStatsLocation.h"
#include "platform/foundation/ValueFwd.h"

#include <functional>
#include <optional>
#include <string>

class CVStats {
public:
    CVStats() = delete;

    // Starts the client; a blank key starts nothing (and says so in the
    // system log). A blank channel keeps "App Store".
    static void startWithAppkey(const std::string& appkey, int reportPolicy, const std::optional<std::string>& channelId);
    static void startWithAppkey(const std::string& appkey);
    // Starts a session as becoming active does.
    static void startSession();

    static void setAppVersion(const std::string& version);
    static void setCrashReportEnabled(bool enabled);
    static void setLogEnabled(bool enabled);
    static void setLogSendInterval(double seconds);
    static void setWrapperType(const std::string& type, const std::string& version);

    static void logPageView(const std::string& pageName, int seconds);
    static void beginLogPageView(const std::string& pageName);
    static void endLogPageView(const std::string& pageName);

    // Where the device is; the next session end reports it once. A zero
    // coordinate, or no location, is refused.
    static void setLatitude(double latitude, double longitude);
    static void setLocation(const std::optional<CVStatsLocation::Coordinate>& location);

    static void event(const std::string& eventId);
    static void event(const std::string& eventId, const std::string& label);
    static void event(const std::string& eventId, int acc);
    static void event(const std::string& eventId, const std::string& label, int acc);
    static void eventDurations(const std::string& eventId, int milliseconds);
    // Forwarded only for 1 <= milliseconds < 7,200,000.
    static void eventDurations(const std::string& eventId, const std::string& label, int milliseconds);
    static void eventWithAttributes(const std::string& eventId, const ns::Value& attributes);
    static void eventWithAttributesDurations(const std::string& eventId, const ns::Value& attributes, int milliseconds);
    // A counter other than 0 goes in a copy of the attributes as "__ct__".
    static void eventWithAttributes(const std::string& eventId, const ns::Value& attributes, int counter);
    static void beginEvent(const std::string& eventId);
    static void endEvent(const std::string& eventId);
    static void beginEvent(const std::string& eventId, const std::string& label);
    static void endEvent(const std::string& eventId, const std::string& label);
    static void beginEventWithPrimaryKey(const std::string& eventId, const std::string& primaryKey, const ns::Value& attributes);
    static void endEventWithPrimaryKey(const std::string& eventId, const std::string& primaryKey);

    static bool isJailbroken();

    // Before the process ends: waits until the uploads committed so far have
    // finished, at most `seconds` (real time). False when time ran out; what
    // was not delivered waits on disk for the next run. Any thread.
    static bool waitForUploads(double seconds);

    // The update check: an alert offering the store page, or the answer to
    // `receiver` when one is given.
    static void checkUpdate();
    static void checkUpdate(const std::string& title, const std::string& cancelButtonTitle,
                            const std::string& otherButtonTitle);
    static void checkUpdateWithDelegate(std::function<void(const ns::Value&)> receiver);
    // The online configuration and its free parameters.
    static void updateOnlineConfig();
    static ns::Value getConfigParams();
    static std::optional<std::string> getConfigParams(const std::string& key);
    static std::string getAdURL();
};
