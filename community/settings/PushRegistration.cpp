/*
 * Turns two stored switches and an hour into one register or unregister call. The rule is
 * evaluated at the moment of the call; nothing here applies it again when the night begins or
 * ends.
 */
#include "community/settings/PushRegistration.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/Device.h"
#include "shell/PushService.h"

int PushRegistration::currentHour()
{
    ns::DateFormatter formatter;
    // "HH" gives two digits on a 24-hour clock, so "07" becomes 7 and midnight 0.
    formatter.setDateFormat("HH");
    return ns::intValue(formatter.stringFromDate(ns::Date::now()));
}

bool PushRegistration::wanted(bool openPush, bool openDisturb, int hour)
{
    // Hour 6 still counts, so the night lasts until 06:59.
    bool night = hour >= 0 && hour <= 6;
    return openPush && !(openDisturb && night);
}

void PushRegistration::apply(PushService& push, int hour)
{
    auto& defaults = ns::UserDefaults::standard();
    if (!wanted(defaults.boolForKey("open_push"), defaults.boolForKey("open_disturb"), hour)) {
        push.unregisterForRemoteNotifications();
        return;
    }
    // Compared as numbers, since as text "10.0" would sort before "8.0".
    if (ns::doubleValue(ui::Device::current().systemVersion()) < 8.0)
        push.registerForRemoteNotificationTypes(PushService::kNotificationTypesAll);
    else
        push.registerRemoteNotificationAndUserNotificationSettings(PushService::userNotificationSettings());
}
