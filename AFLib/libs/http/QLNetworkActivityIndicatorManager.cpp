/*
 * Keeps a count of running requests and makes the application's activity indicator follow it.
 * Start and finish notifications, or direct calls, change the count from whatever thread they
 * arrive on; each change then queues an update on the main thread. Updates carry no value of their
 * own but read the count when they run, so late or repeated ones still settle on the current
 * state.
 */
#include "AFLib/libs/http/QLNetworkActivityIndicatorManager.h"

#include "AFLib/libs/http/QLURLConnectionOperation.h"
#include "AFLib/libs/http/QLURLSessionTaskNotifications.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/uikit/Application.h"

#include <algorithm>
#include <string_view>

namespace {

// The request behind a start or finish notification, by what posts it.
std::optional<net::URLRequest> requestOf(const ns::Notification& notification)
{
    if (!notification.object)
        return std::nullopt;
    std::string_view name = notification.name;
    // The name decides which type the untyped object is cast to, and every name not listed here is
    // taken for a session task. A notification added in observeRequests() whose object is of
    // another type needs its own case here, or the cast yields a wrong pointer.
    if (name == QLURLConnectionOperation::kDidStartNotification || name == QLURLConnectionOperation::kDidFinishNotification)
        return static_cast<const QLURLConnectionOperation*>(notification.object)->request();
    return static_cast<const QLURLSessionTaskNotifications::Task*>(notification.object)->originalRequest();
}

// Requests without a URL are not counted. Start and finish both use this test, so that a request
// left out at its start is left out at its end as well.
bool hasURL(const ns::Notification& notification)
{
    auto request = requestOf(notification);
    return request && request->url();
}

}  // namespace

std::shared_ptr<QLNetworkActivityIndicatorManager> QLNetworkActivityIndicatorManager::sharedManager()
{
    static const std::shared_ptr<QLNetworkActivityIndicatorManager> shared = [] {
        // The constructor is private, which rules out std::make_shared.
        auto manager = std::shared_ptr<QLNetworkActivityIndicatorManager>(new QLNetworkActivityIndicatorManager());
        // Must come after the shared_ptr exists: observeRequests() calls shared_from_this(), which
        // throws if no shared_ptr owns the object yet.
        manager->observeRequests();
        return manager;
    }();
    return shared;
}

void QLNetworkActivityIndicatorManager::observeRequests()
{
    auto& center = ns::NotificationCenter::defaultCenter();
    auto self = shared_from_this();
    for (const char* name : { QLURLConnectionOperation::kDidStartNotification, QLURLSessionTaskNotifications::kTaskDidResumeNotification })
        center.addObserver(self, name, nullptr, [](QLNetworkActivityIndicatorManager& manager, const ns::Notification& n) {
            manager.networkRequestDidStart(n);
        });
    for (const char* name : { QLURLConnectionOperation::kDidFinishNotification, QLURLSessionTaskNotifications::kTaskDidSuspendNotification,
                              QLURLSessionTaskNotifications::kTaskDidCompleteNotification })
        center.addObserver(self, name, nullptr, [](QLNetworkActivityIndicatorManager& manager, const ns::Notification& n) {
            manager.networkRequestDidFinish(n);
        });
}

bool QLNetworkActivityIndicatorManager::isEnabled() const { return m_enabled.get(); }

// Only stores the flag and schedules no update; the flag is read when the next queued update runs.
void QLNetworkActivityIndicatorManager::setEnabled(bool enabled) { m_enabled.set(enabled); }

long QLNetworkActivityIndicatorManager::activityCount() const { return m_activityCount.get(); }

void QLNetworkActivityIndicatorManager::networkRequestDidStart(const ns::Notification& notification)
{
    if (hasURL(notification))
        incrementActivityCount();
}

void QLNetworkActivityIndicatorManager::networkRequestDidFinish(const ns::Notification& notification)
{
    if (hasURL(notification))
        decrementActivityCount();
}

void QLNetworkActivityIndicatorManager::incrementActivityCount()
{
    changeActivityCount(+1);
}

void QLNetworkActivityIndicatorManager::decrementActivityCount()
{
    changeActivityCount(-1);
}

void QLNetworkActivityIndicatorManager::changeActivityCount(long delta)
{
    // The clamp keeps an unmatched finish from hiding a later request: at 0 a further -1 stays 0,
    // so the next start gives 1 and shows the indicator, where an unclamped count would only get
    // back to 0.
    m_activityCount.with([delta](long& count) { count = std::max(count + delta, 0L); });
    scheduleVisibilityUpdate();
}

void QLNetworkActivityIndicatorManager::setActivityCount(long count)
{
    m_activityCount.set(std::max(count, 0L));
    scheduleVisibilityUpdate();
}

void QLNetworkActivityIndicatorManager::scheduleVisibilityUpdate()
{
    gcd::Queue::main()->async([self = shared_from_this()] { self->updateNetworkActivityIndicatorVisibilityDelayed(); });
}

// Main thread.
void QLNetworkActivityIndicatorManager::updateNetworkActivityIndicatorVisibilityDelayed()
{
    if (!isEnabled())
        return;
    if (!isNetworkActivityIndicatorVisible()) {
        // Each drop to zero starts the wait afresh. If the count reaches 0 at 0 s, rises at 0.10 s
        // and is 0 again at 0.15 s, the first timer is cancelled and the indicator goes off at
        // about 0.32 s.
        if (m_activityIndicatorVisibilityTimer)
            m_activityIndicatorVisibilityTimer->invalidate();
        // The manager owns the timer, so a strong capture here would form a cycle.
        std::weak_ptr<QLNetworkActivityIndicatorManager> weak = weak_from_this();
        m_activityIndicatorVisibilityTimer = ns::Timer::scheduled(kInvisibilityDelay, false, [weak](ns::Timer&) {
            if (auto manager = weak.lock())
                manager->updateNetworkActivityIndicatorVisibility();
        });
    } else {
        ns::RunLoop::main().post([self = shared_from_this()] { self->updateNetworkActivityIndicatorVisibility(); });
    }
}

void QLNetworkActivityIndicatorManager::updateNetworkActivityIndicatorVisibility()
{
    // A hide timer that fires after a new request has begun reads a count above 0 here and so
    // leaves the indicator on.
    ui::Application::shared().setNetworkActivityIndicatorVisible(isNetworkActivityIndicatorVisible());
}
