#pragma once
// Counts the network requests that run (operations and session tasks, by
// their start and finish notifications) and, while enabled, shows the
// application's network activity indicator while any runs. Showing is
// immediate; hiding waits 0.17 s, so that back-to-back requests do not make
// it flicker. Nothing enables it by default.

#include "platform/foundation/Guarded.h"
#include "platform/foundation/NotificationCenter.h"

#include <memory>
#include <mutex>

namespace ns {
class Timer;
}

class QLNetworkActivityIndicatorManager : public std::enable_shared_from_this<QLNetworkActivityIndicatorManager> {
public:
    static constexpr double kInvisibilityDelay = 0.17;

    static std::shared_ptr<QLNetworkActivityIndicatorManager> sharedManager();

    bool isEnabled() const;
    void setEnabled(bool enabled);
    long activityCount() const;
    bool isNetworkActivityIndicatorVisible() const { return activityCount() > 0; }

    // Thread-safe; the indicator follows on the main thread. The count never
    // goes below 0.
    void incrementActivityCount();
    void decrementActivityCount();
    void setActivityCount(long count);

private:
    QLNetworkActivityIndicatorManager() = default;
    void observeRequests();
    void networkRequestDidStart(const ns::Notification& notification);
    void networkRequestDidFinish(const ns::Notification& notification);
    void changeActivityCount(long delta);
    void scheduleVisibilityUpdate();
    void updateNetworkActivityIndicatorVisibilityDelayed();
    void updateNetworkActivityIndicatorVisibility();

    ns::Guarded<bool> m_enabled { false };
    ns::Guarded<long> m_activityCount { 0 };
    std::shared_ptr<ns::Timer> m_activityIndicatorVisibilityTimer;
};
