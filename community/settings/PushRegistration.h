#pragma once
// Whether the app is registered for push follows the user's switches: it is
// registered exactly when "open_push" is on and not ("open_disturb" is on
// and the local hour is 00 to 06). Applying the rule registers through the
// push client (types 7 before system 8, the notification settings from 8)
// or unregisters.

#include <memory>

class PushService;

class PushRegistration {
public:
    // The local hour (0 to 23) of the device's zone, now.
    static int currentHour();
    static bool wanted(bool openPush, bool openDisturb, int hour);
    // Reads the switches from the user defaults and applies the rule.
    static void apply(PushService& push, int hour);
    static void apply(PushService& push) { apply(push, currentHour()); }
};
