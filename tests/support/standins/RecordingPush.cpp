/*
 * Records each push call and passes only the registration calls on to the application or the base
 * class. Starting, receiving a notification and setting the alert option end at the record.
 */
#include "tests/support/standins/RecordingPush.h"

#include "platform/uikit/Application.h"

void RecordingPush::startWithAppkey(const std::string& appKey, const ns::Value& launchOptions)
{
    // The final false keeps both the key and the launch options out of the log; tests still find
    // them in `calls`.
    calls.record("startWithAppkey", { appKey, launchOptions.dump() }, false);
}

void RecordingPush::registerForRemoteNotificationTypes(int types)
{
    calls.record("registerForRemoteNotificationTypes", { std::to_string(types) });
    ui::Application::shared().registerForRemoteNotifications();
}

void RecordingPush::registerRemoteNotificationAndUserNotificationSettings(const ns::Value& settings)
{
    calls.record("registerRemoteNotificationAndUserNotificationSettings", { settings.dump() });
    // Settings are registered before remote notifications are asked for, and both calls reach the
    // shared application.
    auto& app = ui::Application::shared();
    app.registerUserNotificationSettings(settings);
    app.registerForRemoteNotifications();
}

void RecordingPush::unregisterForRemoteNotifications()
{
    calls.record("unregisterForRemoteNotifications", {});
    // The qualified name runs the base class's version; without it this method would call itself
    // forever.
    PushService::unregisterForRemoteNotifications();
}

void RecordingPush::registerDeviceToken(const ns::Data& token)
{
    // The token identifies the device to the push service: recorded, not logged.
    calls.record("registerDeviceToken", { std::string(token.begin(), token.end()) }, false);
}

void RecordingPush::didReceiveRemoteNotification(const ns::Value& payload)
{
    calls.record("didReceiveRemoteNotification", { payload.dump() });
}

void RecordingPush::setAutoAlert(bool autoAlert) { calls.record("setAutoAlert", { autoAlert ? "YES" : "NO" }); }
