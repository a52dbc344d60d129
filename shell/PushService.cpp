/*
 * Gives the push client interface its two shared parts: a default unregistration that passes
 * straight to the application, and the settings value meant for
 * registerRemoteNotificationAndUserNotificationSettings.
 */
#include "shell/PushService.h"

#include "platform/uikit/Application.h"

void PushService::unregisterForRemoteNotifications() { ui::Application::shared().unregisterForRemoteNotifications(); }

ns::Value PushService::userNotificationSettings()
{
    // Built anew on each call, so a caller may change its own result. Only the "Reject" action
    // carries the authentication and destructive marks.
    return {
        { "types", kNotificationTypesAll },
        { "categories", ns::Value::array({ {
                            { "identifier", "category1" },
                            { "actions", ns::Value::array({
                                             { { "identifier", "action1_identifier" }, { "title", "Accept" },
                                                 { "activationMode", 0 } },
                                             { { "identifier", "action2_identifier" }, { "title", "Reject" },
                                                 { "activationMode", 1 }, { "authenticationRequired", true },
                                                 { "destructive", true } },
                                         }) },
                        } }) },
    };
}
