#pragma once
// The device calendar, in memory: an event store with the platform's
// authorization status for events and the events saved into it. There is no
// system calendar here, so the status is a device setting that tests and the
// simulator choose; asking for access while it is "not determined" is
// answered by the configured user's answer (grant or deny), on the main
// queue, and the answer sticks as on a device.
//
// Every store shares the one device calendar. Main thread only.

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"

#include <functional>
#include <string>
#include <vector>

namespace svc {

struct CalendarEvent {
    std::string title;
    std::string location;
    ns::Date startDate;
    ns::Date endDate;
    // Alarms, in seconds relative to the start (-900: 15 minutes before).
    std::vector<double> alarmOffsets;
    // The calendar it is saved in; set by saving.
    std::string calendar;
};

class EventStore {
public:
    enum class AuthorizationStatus { NotDetermined, Restricted, Denied, Authorized };
    static constexpr const char* kDefaultCalendar = "日历";
    static constexpr const char* kErrorDomain = "svc.EventStoreErrorDomain";
    enum ErrorCode : long { NotAuthorized = 1, NoCalendar = 2, InvalidEvent = 3 };

    static AuthorizationStatus authorizationStatus();

    // Asks the user for access when the status is not determined (the
    // answer becomes the status); otherwise answers with the status. The
    // completion runs later on the main queue: granted or not.
    void requestAccess(std::function<void(bool granted)> completion);
    // The calendar new events go to; "" without access.
    std::string defaultCalendarForNewEvents() const;
    // Saves into `calendar` ("" = the default one). Refused without access,
    // and for an event that ends before it starts.
    bool saveEvent(const CalendarEvent& event, const std::string& calendar = {}, ns::ErrorOut error = nullptr);

    // ---- The device, for tests and the simulator
    static void setAuthorizationStatus(AuthorizationStatus status);
    // What the user answers when asked (default: grant).
    static void setUserGrantsAccess(bool grants);
    static const std::vector<CalendarEvent>& savedEvents();
    // Status "not determined", user grants, no events.
    static void resetDevice();
};

}  // namespace svc
