#pragma once
// The push client behind the app's push service: every call goes to CVPush.

#include "shell/PushService.h"

class PushClientService final : public PushService {
public:
    void startWithAppkey(const std::string& appKey, const ns::Value& launchOptions) override;
    void registerForRemoteNotificationTypes(int types) override;
    void registerRemoteNotificationAndUserNotificationSettings(const ns::Value& settings) override;
    void registerDeviceToken(const ns::Data& token) override;
    void didReceiveRemoteNotification(const ns::Value& payload) override;
    void setAutoAlert(bool autoAlert) override;
};
