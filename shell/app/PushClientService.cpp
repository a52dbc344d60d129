/*
 * Passes the app's push calls on to CVPush and keeps no state of its own. Arguments go through
 * unchanged except the notification types, which arrive as a signed int and are held at zero or
 * above before the cast: 7 stays 7, while -1 becomes 0 instead of a mask with every bit set.
 */
#include "shell/app/PushClientService.h"

#include "push/CVPush.h"

void PushClientService::startWithAppkey(const std::string& appKey, const ns::Value& launchOptions)
{
    CVPush::startWithAppkey(appKey, launchOptions);
}

void PushClientService::registerForRemoteNotificationTypes(int types)
{
    // The types are a bit mask; a negative value asks for nothing.
    CVPush::registerForRemoteNotificationTypes(types > 0 ? static_cast<unsigned>(types) : 0u);
}

void PushClientService::registerRemoteNotificationAndUserNotificationSettings(const ns::Value& settings)
{
    CVPush::registerRemoteNotificationAndUserNotificationSettings(settings);
}

void PushClientService::registerDeviceToken(const ns::Data& token) { CVPush::registerDeviceToken(token); }

void PushClientService::didReceiveRemoteNotification(const ns::Value& payload)
{
    CVPush::didReceiveRemoteNotification(payload);
}

void PushClientService::setAutoAlert(bool autoAlert) { CVPush::setAutoAlert(autoAlert); }
