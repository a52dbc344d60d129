// The application's life cycle, URLs, notifications and alerts; nothing
// leaves the process.
#include "platform/foundation/Clock.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Records.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/Window.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

using namespace ui;
namespace uitest = ui::testing;
using Log = std::vector<std::string>;

namespace {

// Both delegate roles write to one log, so a test can check the order of callbacks across them
// with a single comparison.
class Recorder : public ApplicationDelegate, public AlertViewDelegate {
public:
    Log log;
    bool didFinishLaunching(Application&, const ns::Value&) override { return note("launched"); }
    void didBecomeActive(Application&) override { note("active"); }
    void willResignActive(Application&) override { note("resign"); }
    void didEnterBackground(Application&) override { note("background"); }
    void willEnterForeground(Application&) override { note("foreground"); }
    void didReceiveLocalNotification(Application&, const LocalNotification& n) override { note("local " + n.alertBody); }
    void didRegisterForRemoteNotifications(Application&, const ns::Data& token) override
    {
        // The token is raw bytes, which may include zeros, so it is logged as hex; the setting
        // "00ff10" then reads back as the same text.
        note("token " + ns::hexEncode(token.data(), token.size()));
    }
    void alertViewClickedButtonAtIndex(AlertView&, int index) override { note("clicked " + std::to_string(index)); }
    void alertViewDidDismiss(AlertView&, int index) override { note("dismissed " + std::to_string(index)); }

    // Returns true so that didFinishLaunching, the one callback with a result, can log and answer
    // in a single expression; the others drop the value.
    bool note(std::string line)
    {
        log.push_back(std::move(line));
        return true;
    }
};

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset comes first because the delegate and the observers below are tied to the
        // instance that shared() returns after it.
        Application::resetShared();
        Application::shared().setDelegate(recorder);
        // The observers append to the same log as the delegate, which is what lets a test see that
        // each callback comes before its notification.
        for (const char* name : { Application::kDidBecomeActiveNotification, Application::kWillResignActiveNotification,
                 Application::kDidEnterBackgroundNotification, Application::kWillEnterForegroundNotification })
            tokens.push_back(ns::NotificationCenter::defaultCenter().addObserver(name, &Application::shared(),
                [this](const ns::Notification& n) { recorder->log.push_back(n.name); }));
    }
    void TearDown() override
    {
        // The observers capture this fixture, while the notification center outlives it, so they
        // must be gone before the fixture is destroyed.
        for (auto& token : tokens)
            ns::NotificationCenter::defaultCenter().removeObserver(token);
        Application::resetShared();
    }

    // Declared first, so it is in place before the other members and SetUp, and is destroyed after
    // them. Time then moves only when a test advances the run loop.
    ns::ScopedVirtualClock clock;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::vector<ns::ObserverToken> tokens;
};

}  // namespace

TEST_F(ApplicationTest, LifeCycleCallsTheDelegateThenPostsThePlatformsNotifications)
{
    Application& app = Application::shared();
    app.launch();
    app.enterBackground();
    app.enterForeground();
    // "launched" has no notification after it because SetUp observes none for launching. Coming
    // back to the foreground ends in becoming active again, so that pair appears twice.
    EXPECT_EQ(recorder->log,
        (Log { "launched", "active", "UIApplicationDidBecomeActiveNotification", "resign",
            "UIApplicationWillResignActiveNotification", "background", "UIApplicationDidEnterBackgroundNotification",
            "foreground", "UIApplicationWillEnterForegroundNotification", "active",
            "UIApplicationDidBecomeActiveNotification" }));
    EXPECT_EQ(app.applicationState(), Application::State::Active);
}

TEST_F(ApplicationTest, URLsAreRecordedAndOnlyOurOwnSchemesAreHandled)
{
    Application& app = Application::shared();
    Log handled;
    app.registerURLHandler("mg7e3b90a4c51d2f68", [&](const std::string& url) {
        handled.push_back(url);
        return true;
    });

    EXPECT_TRUE(app.openURL("tel://4008888888"));
    EXPECT_FALSE(app.openURL("blipper://send?text=x"));
    // This true cannot be the handler's own answer, since the handler has not run yet; having a
    // handler registered for the scheme is enough.
    EXPECT_TRUE(app.openURL("mg7e3b90a4c51d2f68://oauth?code=1"));
    EXPECT_FALSE(app.canOpenURL("blipper://"));
    EXPECT_TRUE(handled.empty());  // handed over on the next turn, as the platform does
    ns::RunLoop::main().runOnce();
    EXPECT_EQ(handled, (Log { "mg7e3b90a4c51d2f68://oauth?code=1" }));
    // The refused URL is recorded too, in call order, while a mere canOpenURL query goes to its
    // own list.
    EXPECT_EQ(app.openedURLs(),
        (Log { "tel://4008888888", "blipper://send?text=x", "mg7e3b90a4c51d2f68://oauth?code=1" }));
    EXPECT_EQ(app.canOpenQueries(), (Log { "blipper://" }));
}

// An application left open all day must not grow with what it records for
// tests: each record keeps the newest entries only.
TEST_F(ApplicationTest, RecordsKeepOnlyTheNewestEntries)
{
    Application& app = Application::shared();
    app.launch();
    auto window = std::make_shared<Window>();
    window->makeKeyAndVisible();
    // The record of dialogs is static and not part of what the fixture resets, so the test empties
    // it by hand before and after.
    Dialog::clearShownDialogs();
    // Weak, so that the test does not keep the first alert alive itself; it expires only once its
    // other owners have let go.
    std::weak_ptr<AlertView> firstAlert;
    // Ten more than a record holds: entries 0 to 9 must drop out, which leaves 10 at the front and
    // many - 1 at the back.
    const std::size_t many = ns::kRecordLimit + 10;
    for (std::size_t i = 0; i < many; ++i) {
        std::string n = std::to_string(i);
        app.openURL("https://example.com/" + n);
        app.canOpenURL("blipper://" + n);
        LocalNotification notification;
        notification.alertBody = n;
        app.presentLocalNotificationNow(notification);
        auto alert = std::make_shared<AlertView>("通知", n, std::weak_ptr<AlertViewDelegate> {}, "好", std::vector<std::string> {});
        alert->show();
        alert->dismissWithClickedButtonIndex(0, false);
        if (i == 0)
            firstAlert = alert;
    }
    ns::RunLoop::main().runOnce();

    // An ASSERT, because front() and back() below need a record that is not empty.
    ASSERT_EQ(app.openedURLs().size(), ns::kRecordLimit);
    EXPECT_EQ(app.openedURLs().front(), "https://example.com/10");
    EXPECT_EQ(app.openedURLs().back(), "https://example.com/" + std::to_string(many - 1));
    EXPECT_EQ(app.canOpenQueries().size(), ns::kRecordLimit);
    ASSERT_EQ(app.deliveredLocalNotifications().size(), ns::kRecordLimit);
    EXPECT_EQ(app.deliveredLocalNotifications().back().alertBody, std::to_string(many - 1));
    ASSERT_EQ(Dialog::shownDialogs().size(), ns::kRecordLimit);
    EXPECT_EQ(Dialog::shownDialogs().back()->message(), std::to_string(many - 1));
    EXPECT_TRUE(firstAlert.expired());  // a dismissed alert no longer held
    Dialog::clearShownDialogs();
}

TEST_F(ApplicationTest, LocalNotificationsFireAtTheirDateOnTheVirtualClock)
{
    Application& app = Application::shared();
    app.launch();
    // Drops the entries from launching, so that an empty log below means no notification has
    // fired.
    recorder->log.clear();
    LocalNotification warning;
    warning.alertBody = "黄金 价格预警";
    warning.fireDate = ns::Clock::current().now() + 60;
    app.scheduleLocalNotification(warning);
    // The copy keeps the same fire date, so only its text tells the two apart if the wrong one is
    // cancelled.
    LocalNotification cancelled = warning;
    cancelled.alertBody = "cancelled";
    app.scheduleLocalNotification(cancelled);
    // The entry scheduled last is the last in the list.
    app.cancelLocalNotification(app.scheduledLocalNotifications().back());

    // The date is 60 seconds ahead: after 59 nothing may have fired, and one second more reaches
    // it exactly.
    ns::RunLoop::main().advance(59);
    EXPECT_TRUE(recorder->log.empty());
    ns::RunLoop::main().advance(1);
    EXPECT_EQ(recorder->log, (Log { "local 黄金 价格预警" }));
    EXPECT_EQ(app.deliveredLocalNotifications().size(), 1u);
    EXPECT_TRUE(app.scheduledLocalNotifications().empty());
}

TEST_F(ApplicationTest, ShownAlertsAreOnTopUntilAButtonIsTapped)
{
    auto window = std::make_shared<Window>();
    window->makeKeyAndVisible();
    auto alert = std::make_shared<AlertView>("通知", "有新的价格预警", recorder, "取消", std::vector<std::string> { "查看" });
    alert->show();
    ASSERT_EQ(uitest::topAlert(), alert);
    EXPECT_EQ(alert->superview(), window.get());

    // A finger on the "查看" button.
    uitest::tap(*window, alert->convertPoint(alert->buttonFrame(1).mid(), nullptr));
    // Button 0 is the cancel button and the other titles follow, so "查看" is 1. The click is told
    // before the dismissal, and both carry the same index.
    EXPECT_EQ(recorder->log, (Log { "clicked 1", "dismissed 1" }));
    EXPECT_EQ(uitest::topAlert(), nullptr);
    EXPECT_EQ(alert->superview(), nullptr);
}

TEST_F(ApplicationTest, TheVendorIdentifierStaysTheSameInOneHome)
{
    std::string id = Device::current().identifierForVendor();
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(Device::current().identifierForVendor(), id);
}

TEST_F(ApplicationTest, ARegistrationGetsTheConfiguredTokenOnTheNextTurn)
{
    auto& settings = ns::Configuration::shared();
    auto& application = Application::shared();
    application.registerForRemoteNotifications();
    // Advancing by 0 gives queued work its turn without moving the clock.
    ns::RunLoop::main().advance(0);
    EXPECT_TRUE(recorder->log.empty()) << "no token without the setting";

    settings.set("application.remoteNotificationToken", "00ff10");
    application.registerForRemoteNotifications();
    EXPECT_TRUE(recorder->log.empty()) << "not during the call";
    ns::RunLoop::main().advance(0);
    EXPECT_EQ(recorder->log, Log { "token 00ff10" });

    // Unregistered before the answer: none comes.
    application.registerForRemoteNotifications();
    application.unregisterForRemoteNotifications();
    ns::RunLoop::main().advance(0);
    // The log was not cleared, so the one entry is still the token from the registration before.
    EXPECT_EQ(recorder->log.size(), 1u);
    // The configuration is shared by the whole process, so the token set here must not stay for
    // later tests.
    settings.reload();
}

TEST_F(ApplicationTest, BackgroundTasksAreToldOnceWhenTheBackgroundAllowanceRunsOut)
{
    Application& app = Application::shared();
    app.launch();
    Log expired;
    // Declared ahead of the call because the handler captures it by reference: the identifier is
    // returned only after the handler has been passed in.
    BackgroundTaskIdentifier ending = 0;
    ending = app.beginBackgroundTask([&] {
        expired.push_back("ending");
        app.endBackgroundTask(ending);
    });
    BackgroundTaskIdentifier lingering = app.beginBackgroundTask([&] { expired.push_back("lingering"); });
    // Ended before the allowance runs out, so its handler must never be called.
    BackgroundTaskIdentifier done = app.beginBackgroundTask([&] { expired.push_back("done"); });
    EXPECT_NE(ending, kBackgroundTaskInvalid);
    EXPECT_NE(lingering, ending);
    app.endBackgroundTask(done);
    app.endBackgroundTask(done);  // twice, or unknown: nothing
    app.endBackgroundTask(kBackgroundTaskInvalid);

    // The allowance counts only in the background, and afresh each time.
    ns::RunLoop::main().advance(500);
    app.enterBackground();
    // No setting is made here and the allowance proves to be 180 seconds. If these 170 carried
    // over, the second stay would run out after 10; instead nothing is told after 179, and the
    // handlers run at 180.
    ns::RunLoop::main().advance(170);
    app.enterForeground();
    ns::RunLoop::main().advance(500);
    app.enterBackground();
    ns::RunLoop::main().advance(179);
    EXPECT_TRUE(expired.empty());
    ns::RunLoop::main().advance(1);
    // The handlers run in the order in which the tasks were begun.
    EXPECT_EQ(expired, (Log { "ending", "lingering" }));
    EXPECT_EQ(app.liveBackgroundTaskCount(), 1u) << "a handler that does not end its task leaves it live";
    ns::RunLoop::main().advance(500);
    EXPECT_EQ(expired.size(), 2u) << "each handler once";

    // Begun with no time left: told on the next turn.
    app.beginBackgroundTask([&] { expired.push_back("late"); });
    // Even with no time left the handler is not called from inside beginBackgroundTask, so a
    // caller has its identifier before the handler needs it.
    EXPECT_EQ(expired.size(), 2u);
    ns::RunLoop::main().advance(0);
    EXPECT_EQ(expired.back(), "late");
}

TEST_F(ApplicationTest, TheBackgroundAllowanceIsASetting)
{
    auto& settings = ns::Configuration::shared();
    // With 30 in the setting, the edge lies between 29 and 30 seconds in the background.
    settings.set("application.backgroundTaskAllowance", 30);
    Application& app = Application::shared();
    app.launch();
    int expired = 0;
    app.beginBackgroundTask([&] { ++expired; });
    app.enterBackground();
    ns::RunLoop::main().advance(29);
    EXPECT_EQ(expired, 0);
    ns::RunLoop::main().advance(1);
    EXPECT_EQ(expired, 1);
    settings.reload();
}

// Workers that begin a background task may be the first to ask for the
// application, several at once: they all get the one instance.
TEST(ApplicationSharedTest, ThreadsAskingFirstAtOnceGetOneInstance)
{
    // A race in creating the instance would show only now and then, hence many rounds.
    constexpr int kRounds = 200;
    constexpr int kThreads = 4;
    for (int round = 0; round < kRounds; ++round) {
        Application::resetShared();
        // A starting gate: each thread counts itself down and then waits for zero, so the four
        // reach shared() as close together as possible.
        std::atomic<int> waiting { kThreads };
        std::array<Application*, kThreads> seen {};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&, i] {
                waiting.fetch_sub(1);
                while (waiting.load() > 0)
                    std::this_thread::yield();
                // Each thread writes only its own slot, and the slots are read after the joins, so
                // the array needs no lock.
                seen[i] = &Application::shared();
            });
        }
        for (auto& thread : threads)
            thread.join();
        for (Application* application : seen)
            ASSERT_EQ(application, &Application::shared()) << "round " << round;
    }
    Application::resetShared();
}
