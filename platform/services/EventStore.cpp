/*
 * Keeps the calendar's status, the user's configured answer and the saved events in one
 * process-wide record, which every store reads and changes. Requesting access can turn an
 * undetermined status into a lasting answer, and saving checks that status before adding an event.
 * Instances hold no state, so what one store saves or is granted shows through every other.
 */
#include "platform/services/EventStore.h"

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"

namespace svc {

namespace {

struct Device {
    EventStore::AuthorizationStatus status { EventStore::AuthorizationStatus::NotDetermined };
    bool userGrants { true };
    std::vector<CalendarEvent> events;
};

Device& device()
{
    static Device d;
    return d;
}

}  // namespace

EventStore::AuthorizationStatus EventStore::authorizationStatus() { return device().status; }

void EventStore::requestAccess(std::function<void(bool granted)> completion)
{
    ns::requireMainThread();
    Device& d = device();
    if (d.status == AuthorizationStatus::NotDetermined)
        d.status = d.userGrants ? AuthorizationStatus::Authorized : AuthorizationStatus::Denied;
    // Restricted and Denied both come out as false here, with the status left as it was.
    bool granted = d.status == AuthorizationStatus::Authorized;
    // The status has already changed when this is queued, but the caller hears later. The answer
    // is captured by value, so a status set in between does not alter it.
    gcd::Queue::main()->async([completion = std::move(completion), granted] {
        if (completion)
            completion(granted);
    });
}

std::string EventStore::defaultCalendarForNewEvents() const
{
    ns::requireMainThread();
    return authorizationStatus() == AuthorizationStatus::Authorized ? kDefaultCalendar : "";
}

bool EventStore::saveEvent(const CalendarEvent& event, const std::string& calendar, ns::ErrorOut error)
{
    ns::requireMainThread();
    if (authorizationStatus() != AuthorizationStatus::Authorized) {
        ns::setError(error, ns::Error::make(kErrorDomain, NotAuthorized, "no access to the calendar"));
        return false;
    }
    // Access is checked first, so a reversed event without access reports NotAuthorized. Equal
    // start and end dates pass.
    if (event.endDate < event.startDate) {
        ns::setError(error, ns::Error::make(kErrorDomain, InvalidEvent, "the event ends before it starts"));
        return false;
    }
    CalendarEvent saved = event;
    // Access was checked above, so the default calendar's name is not empty here. The name goes
    // into the copy; the caller's event keeps its own.
    saved.calendar = calendar.empty() ? defaultCalendarForNewEvents() : calendar;
    ns::logf("event saved in %@: %@", saved.calendar, saved.title);
    device().events.push_back(std::move(saved));
    return true;
}

void EventStore::setAuthorizationStatus(AuthorizationStatus status) { device().status = status; }
void EventStore::setUserGrantsAccess(bool grants) { device().userGrants = grants; }
const std::vector<CalendarEvent>& EventStore::savedEvents() { return device().events; }
void EventStore::resetDevice() { device() = Device(); }

}  // namespace svc
