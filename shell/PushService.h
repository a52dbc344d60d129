#pragma once
// The push-notification client as the app uses it.

#include "platform/foundation/ValueFwd.h"

#include <string>

class PushService {
public:
    // Badge, sound and alert.
    static constexpr int kNotificationTypesAll = 7;

    virtual ~PushService() = default;
    // Stores the key; a remote-notification payload in the launch options
    // becomes the current message.
    virtual void startWithAppkey(const std::string& appKey, const ns::Value& launchOptions) = 0;
    // Older systems: records the types and registers the application.
    virtual void registerForRemoteNotificationTypes(int types) = 0;
    // Newer systems: registers for remote notifications with the given
    // user-notification settings (types, categories and their actions).
    virtual void registerRemoteNotificationAndUserNotificationSettings(const ns::Value& settings) = 0;
    // Unregisters the application from remote notifications; a client that
    // keeps no state of its own leaves this to the application.
    virtual void unregisterForRemoteNotifications();
    // The settings the app registers with on newer systems: types 7 and the
    // category "category1" with the actions "Accept" and "Reject".
    static ns::Value userNotificationSettings();
    virtual void registerDeviceToken(const ns::Data& token) = 0;
    // Reports a received notification (ignored without the service's id).
    virtual void didReceiveRemoteNotification(const ns::Value& payload) = 0;
    // Whether the client shows its own alert while the app is active.
    virtual void setAutoAlert(bool autoAlert) = 0;
};
