#pragma once
// Push-client stand-in: records every call. Registration goes through to
// the application (as the client does), so the platform's token and
// failure callbacks still arrive.

#include "shell/PushService.h"
#include "tests/support/standins/RecordedCalls.h"

class RecordingPush : public PushService {
public:
    void startWithAppkey(const std::string& appKey, const ns::Value& launchOptions) override;
    void registerForRemoteNotificationTypes(int types) override;
    void registerRemoteNotificationAndUserNotificationSettings(const ns::Value& settings) override;
    void unregisterForRemoteNotifications() override;
    void registerDeviceToken(const ns::Data& token) override;
    void didReceiveRemoteNotification(const ns::Value& payload) override;
    void setAutoAlert(bool autoAlert) override;

    RecordedCalls calls { "push" };
};
