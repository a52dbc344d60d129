#pragma once
// The push client's one entry point. The application starts it with its
// key, passes on the notification registrations, the device token and every
// remote notification; the client registers the device with the push
// service, reports launches (at most once a day by default) and opened
// notifications with the time spent after opening, and keeps tags and
// aliases. Main thread; callbacks come on the main queue.

#include "platform/foundation/Value.h"
#include "push/CVPNetworkLogic.h"

#include <string>

struct CVPLocation;

class CVPush {
public:
    // Starts the client: the installation's key, the notification that
    // launched the application (launch options key
    // "UIApplicationLaunchOptionsRemoteNotificationKey"), and the device
    // identifier, computed here on the main thread. Sends nothing.
    static void startWithAppkey(const std::string& appKey, const ns::Value& launchOptions);
    static void registerForRemoteNotificationTypes(unsigned types);
    // From system version 8.0 on; nothing below.
    static void registerRemoteNotificationAndUserNotificationSettings(const ns::Value& settings);
    static void unregisterForRemoteNotifications();
    static void registerDeviceToken(const ns::Data& token);
    static void didReceiveRemoteNotification(const ns::Value& userInfo);
    static void sendClickReportForRemoteNotification(const ns::Value& userInfo);

    static void setLocation(const CVPLocation& location);
    static void setLogEnabled(bool enabled);
    static void setBadgeClear(bool clear);
    static void setAutoAlert(bool autoAlert);
    static void setChannel(const std::string& channel);
    static void setUniqueID(const std::string& uniqueId);

    static void getTags(CVPNetworkLogic::TagsResponse response);
    static void addTag(const ns::Value& tags, CVPNetworkLogic::TagResponse response);
    static void removeTag(const ns::Value& tags, CVPNetworkLogic::TagResponse response);
    static void removeAllTags(CVPNetworkLogic::TagResponse response);
    static void addAlias(const std::string& name, const std::string& type, CVPNetworkLogic::Response response);
    static void setAlias(const std::string& name, const std::string& type, CVPNetworkLogic::Response response);
    static void removeAlias(const std::string& name, const std::string& type, CVPNetworkLogic::Response response);

    // Tests: stops observing the application and forgets the client's
    // in-memory state (the store stays).
    static void resetForTesting();

    static constexpr const char* kLaunchOptionsRemoteNotificationKey = "UIApplicationLaunchOptionsRemoteNotificationKey";

    struct State;  // the client's in-memory state (CVPush.cpp)

private:
    static State& state();
    static void startApp();
    static void stopApp();
};
