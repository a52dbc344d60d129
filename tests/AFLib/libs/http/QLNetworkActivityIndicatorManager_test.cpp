/*
 * Checks how the network activity indicator follows request notifications. Start and resume raise
 * the manager's count; finish, suspend and complete lower it. The indicator appears without delay
 * and disappears a short time after the count reaches zero. The tests post the notifications by
 * hand and move a virtual clock, so no request is sent and no real time passes. The manager is a
 * shared instance, so the fixture resets it around each test.
 */
#include "AFLib/libs/http/views/QLNetworkActivityIndicatorManager.h"

#include "AFLib/libs/http/QLHTTPRequestOperation.h"
#include "AFLib/libs/http/QLURLSessionTaskNotifications.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Application.h"

#include <gtest/gtest.h>

namespace {

using Operation = QLURLConnectionOperation;

// Stands in for a session task. It has a URL because requests without one are not counted.
class FakeTask final : public QLURLSessionTaskNotifications::Task {
public:
    net::URLRequest originalRequest() const override { return net::URLRequest(net::URL::fromString("http://127.0.0.1/task")); }
};

class QLNetworkActivityIndicatorManagerTest : public ::testing::Test {
protected:
    QLNetworkActivityIndicatorManagerTest()
    {
        // The shared manager may carry state from an earlier test. Zeroing the count and advancing
        // past the hide delay gives a hidden indicator to start from.
        manager->setEnabled(true);
        manager->setActivityCount(0);
        advance(1);
    }
    ~QLNetworkActivityIndicatorManagerTest() override
    {
        // The clock advances before the manager is disabled, because a disabled manager leaves the
        // indicator as it is and could strand it visible.
        manager->setActivityCount(0);
        advance(1);
        manager->setEnabled(false);
    }

    static std::shared_ptr<QLHTTPRequestOperation> operation(const char* url)
    {
        return QLHTTPRequestOperation::initWithRequest(net::URLRequest(url ? net::URL::fromString(url) : std::nullopt));
    }
    static void post(const char* name, const void* object) { ns::NotificationCenter::defaultCenter().post(name, object); }
    static void advance(double seconds) { ns::RunLoop::main().advance(seconds); }
    static bool visible() { return ui::Application::shared().isNetworkActivityIndicatorVisible(); }

    // Declared before the manager, so virtual time is in force when the manager is fetched and
    // lasts until after it is released.
    ns::ScopedVirtualClock clock;
    std::shared_ptr<QLNetworkActivityIndicatorManager> manager = QLNetworkActivityIndicatorManager::sharedManager();
};

TEST_F(QLNetworkActivityIndicatorManagerTest, ShowsAtOnceAndHidesAfterTheLastRequest)
{
    auto first = operation("http://127.0.0.1/a");
    auto second = operation("http://127.0.0.1/b");
    post(Operation::kDidStartNotification, first.get());
    // Advancing by zero runs what is already due without letting time pass, which shows that the
    // indicator has no delay before it appears.
    advance(0);
    EXPECT_TRUE(visible());

    // The requests overlap, so the count goes 1, 2, 1 and never touches zero; no hide is due.
    post(Operation::kDidStartNotification, second.get());
    post(Operation::kDidFinishNotification, first.get());
    advance(1);
    EXPECT_TRUE(visible());
    EXPECT_EQ(manager->activityCount(), 1);

    post(Operation::kDidFinishNotification, second.get());
    // Together the two steps place the hide delay between 0.16 and 0.18 seconds.
    advance(0.16);
    EXPECT_TRUE(visible());
    advance(0.02);
    EXPECT_FALSE(visible());
}

TEST_F(QLNetworkActivityIndicatorManagerTest, ARequestWithinTheDelayKeepsItShown)
{
    auto request = operation("http://127.0.0.1/a");
    post(Operation::kDidStartNotification, request.get());
    advance(0);
    post(Operation::kDidFinishNotification, request.get());
    advance(0.1);
    EXPECT_TRUE(visible());
    // This start comes 0.1 seconds into the hide delay and must call off the pending hide; the
    // full second that follows would otherwise reveal it.
    post(Operation::kDidStartNotification, request.get());
    advance(1);
    EXPECT_TRUE(visible());
}

TEST_F(QLNetworkActivityIndicatorManagerTest, CountsOnlyRequestsWithAURLAndNeverBelowZero)
{
    auto noURL = operation(nullptr);
    post(Operation::kDidStartNotification, noURL.get());
    advance(0);
    EXPECT_EQ(manager->activityCount(), 0);

    auto request = operation("http://127.0.0.1/a");
    post(Operation::kDidFinishNotification, request.get());
    // Neither finish had a matching start. The count stays at 0 rather than reaching -2, which
    // would swallow later starts.
    post(Operation::kDidFinishNotification, request.get());
    EXPECT_EQ(manager->activityCount(), 0);

    // Session tasks count the same way.
    FakeTask task;
    // The notification carries an untyped pointer, so the object is converted to the base type
    // first. A receiver can then cast it back to that same type.
    const QLURLSessionTaskNotifications::Task* object = &task;
    post(QLURLSessionTaskNotifications::kTaskDidResumeNotification, object);
    EXPECT_EQ(manager->activityCount(), 1);
    post(QLURLSessionTaskNotifications::kTaskDidSuspendNotification, object);
    post(QLURLSessionTaskNotifications::kTaskDidResumeNotification, object);
    post(QLURLSessionTaskNotifications::kTaskDidCompleteNotification, object);
    EXPECT_EQ(manager->activityCount(), 0);
}

TEST_F(QLNetworkActivityIndicatorManagerTest, WhileDisabledItCountsButLeavesTheIndicatorAlone)
{
    manager->setEnabled(false);
    auto request = operation("http://127.0.0.1/a");
    post(Operation::kDidStartNotification, request.get());
    advance(1);
    EXPECT_EQ(manager->activityCount(), 1);
    EXPECT_FALSE(visible());
}

}  // namespace
