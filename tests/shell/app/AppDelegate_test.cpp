// The start-up, headless, against the fake servers on loopback and a
// virtual clock; the analytics, push and sharing clients are recorders.
#include "shell/app/AppDelegate.h"

#include "AFLib/AFUdpManager.h"
#include "AFLib/AppSetting.h"
#include "community/CommunityAccountScreens.h"
#include "community/M1004PriceSharedata.h"
#include "community/account/M0001MainView.h"
#include "platform/desktop/EventTranslator.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Image.h"
#include "platform/services/AudioSession.h"
#include "platform/services/SystemSound.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Dialog.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/PageControl.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/TabBar.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/Window.h"
#include "quotes/M1005Udp.h"
#include "quotes/QVNewsViewDetail.h"
#include "shell/AppAdvert.h"
#include "shell/AppServices.h"
#include "shell/AppViewController.h"
#include "shell/SharedActions.h"
#include "shell/app/BrenmoorApp.h"
#include "shell/web/VEVazuzoAdvert.h"
#include "tests/shell/app/AppSharedReset.h"
#include "tests/shell/app/StartUpPeers.h"
#include "tests/support/DesktopKeys.h"
#include "tests/support/MainLoopTest.h"
#include "tests/support/PngPath.h"
#include "tests/support/ScopedTimeZone.h"
#include "tests/support/standins/RecordingPush.h"
#include "tests/support/standins/RecordingSharing.h"
#include "tests/support/standins/RecordingStats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

using Strings = std::vector<std::string>;

using testsupport::waitFor;

// The start-up and the alert sound read these settings, and the first-run values are written only
// where none is stored. One left behind by an earlier test would change what the next start-up
// does.
constexpr const char* kDefaultsKeys[] = { "open_push", "open_disturb", "open_shake", "open_voice",
    "Vandrel_V205_GUIDE_IS_SHOW", "K_SET_NEWS_KUAI_XUN", "LIVE_REFRESH_HIGH",
    "LIVE_REFRESH_MIDDLE", "LIVE_REFRESH_LOW", "IS_ACTIVE", "Flage", "MUSIC_KEY", AppAdvert::kVersionKey };

// Each test runs the application's real start-up, with fake servers for the network and recorders
// for the three outside clients. Members are destroyed in reverse order, so the application goes
// before the servers and the clock it uses.
class AppDelegateTest : public testsupport::MainLoopTest {
protected:
    void SetUp() override
    {
        // The servers and the advert answer have to be in place before launch(), since the
        // start-up sends its requests by itself.
        apptest::sendStartUpTo(quotes, live, data, mobile);
        // Contains ADVERT_LIVE, the key the start-up test looks up once the configuration has been
        // fetched.
        data.setAdvertConfig(data.advertConfigFor("1", { "ADVERT_LIVE" }));
        for (const char* key : kDefaultsKeys)
            ns::UserDefaults::standard().removeObjectForKey(key);
        resetShared();
    }

    void TearDown() override
    {
        // Let the start-up's requests finish, so no server stops mid-request.
        if (app) {
            // Skipped when a test launched nothing or has already released the application. The
            // result is ignored on purpose: this is a wait and not an expectation, and a timeout
            // alone does not fail the test.
            waitFor([&] { return !data.requests("/advert/app_advert.html").empty() && !mobile.requests().empty(); });
            EXPECT_TRUE(testsupport::waitUntilIdle());
        }
        // The application is released before the shared objects it uses are reset.
        app.reset();
        resetShared();
        MainLoopTest::TearDown();
        ns::Configuration::shared().reload();
    }

    static void resetShared() { apptest::resetAppShared(); }

    // The recorders must be registered before startBrenmoorApp(), because the start-up already
    // calls all three. A second launch gets new recorders with empty call lists. The ASSERT leaves
    // only this helper when it fails, not the test.
    void launch()
    {
        // The analytics, push and sharing clients are the recording stand-ins here.
        AppServices::shared().setStats(std::make_shared<RecordingStats>());
        AppServices::shared().setPush(std::make_shared<RecordingPush>());
        AppServices::shared().setSharing(std::make_shared<RecordingSharing>());
        app = startBrenmoorApp();
        ASSERT_TRUE(app);
    }

    template <typename T>
    T& service(std::shared_ptr<T> (AppServices::*get)() const)
    {
        return *(AppServices::shared().*get)();
    }
    // The casts here and in the next two helpers are unchecked and rely on launch() having
    // registered these types, so call them after it. They ask AppServices each time and so follow
    // a second launch to its new recorders.
    RecordingPush& push() { return static_cast<RecordingPush&>(*AppServices::shared().push()); }
    RecordingStats& stats() { return static_cast<RecordingStats&>(*AppServices::shared().stats()); }
    RecordingSharing& sharing() { return static_cast<RecordingSharing&>(*AppServices::shared().sharing()); }

    // Taps the tab bar item, as a person does.
    void tapTab(std::size_t index)
    {
        // No server answers the quote list here: its network message, if it
        // came, is closed first, as a person would (an open alert takes taps).
        while (auto alert = ui::testing::topAlert()) {
            // Any other alert is left open and will take the tap, so an unexpected one makes the
            // test fail and is not cleared away unseen.
            if (alert->message() != AppViewController::kNetworkFailure)
                break;
            alert->dismissWithClickedButtonIndex(0, false);
        }
        auto& bar = *app->tabBarController()->tabBar();
        // The item's frame is in the tab bar's coordinates, while tap() wants a point in the
        // window.
        ui::Point centre = bar.convertPointToWindow(bar.itemFrame(index).mid());
        ui::testing::tap(*app->window(), centre);
    }

    // Waits until at least count commands have arrived but returns all that were heard, so one too
    // many shows up in the caller's comparison. On a timeout it reports a failure and returns what
    // there is.
    static Strings commands(const fakes::FakeUdpQuoteServer& server, std::size_t count)
    {
        EXPECT_TRUE(waitFor([&] { return server.commands().size() >= count; }))
            << "heard only " << server.commands().size();
        return server.commandTexts();
    }

    // The quiet hours go by local time; with UTC the wall times in the push test can be read
    // directly.
    testsupport::ScopedTimeZone zone { "UTC" };
    // Transitions, the guide's slide and the log's one-second limit move on when a test calls
    // advance(), not with real time.
    ns::ScopedVirtualClock clock;
    fakes::FakeUdpQuoteServer quotes { 0 };
    fakes::FakeLiveFlashServer live { 0 };
    fakes::FakeDataServer data;
    fakes::FakeMobileSite mobile;
    std::shared_ptr<AppDelegate> app;
};

}  // namespace

TEST_F(AppDelegateTest, StartUpShowsTheFiveTabsAndSetsUpTheServices)
{
    launch();
    auto& application = ui::Application::shared();
    EXPECT_EQ(application.keyWindow(), app->window());
    auto navigation = app->navigationController();
    EXPECT_EQ(app->window()->rootViewController(), navigation);
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    EXPECT_EQ(navigation->topViewController(), app->tabBarController());

    Strings titles, images;
    for (const auto& screen : app->tabBarController()->viewControllers()) {
        titles.push_back(screen->title());
        images.push_back(screen->tabBarItem().image.name());
        EXPECT_FALSE(screen->tabBarItem().image.isPlaceholder()) << screen->tabBarItem().image.name();
    }
    EXPECT_EQ(titles, (Strings { "首页", "行情", "策略", "开户", "我" }));
    EXPECT_EQ(images,
        (Strings { "tabbar_main.png", "tabbar_market.png", "tabbar_calendar.png", "tabbar_account.png", "tabbar_me.png" }));
    EXPECT_EQ(app->tabBarController()->tabBar()->selectedImageTintColor(), cg::Color::yellow());
    // The delegate's market view must be the very screen in the tab, because the feed tests pass
    // its address as the owner of a subscription.
    EXPECT_EQ(app->marketView(), app->tabBarController()->viewControllers()[AppDelegate::kTabMarket]);

    // The outside services, with the configured keys.
    EXPECT_EQ(push().calls.last("startWithAppkey")->args.at(0), "4db60ce198da552ffc774d4d");
    // The recorder keeps arguments as texts, so the numeric report policy is converted before
    // comparing.
    EXPECT_EQ(stats().calls.last("startWithAppkey")->args,
        (Strings { "4db60ce198da552ffc774d4d", std::to_string(StatsService::kReportPolicySendOnExit), "" }));
    // The complete list in order: the keys are set before the sign-on is opened, and becoming
    // active is reported last.
    EXPECT_EQ(sharing().calls.names(),
        (Strings { "setAppKey", "setMingleApp", "openBlipperSSO", "applicationDidBecomeActive" }));
    // Compares just the end of the address, so the test does not depend on the host configured
    // before it.
    EXPECT_TRUE(sharing().calls.last("openBlipperSSO")->args.at(0).ends_with("/blipper2/callback"));
    EXPECT_TRUE(std::dynamic_pointer_cast<M1004PriceSharedata>(AppServices::shared().priceWarnings()))
        << "the real price-warning checker";
    EXPECT_EQ(svc::AudioSession::shared().category(), "playback");
    EXPECT_EQ(application.statusBarStyle(), 2);
    EXPECT_TRUE(application.isIdleTimerDisabled());
    EXPECT_EQ(application.applicationIconBadgeNumber(), 0);
    ASSERT_TRUE(SharedActions::manager());

    // The advert configuration is fetched without the start-up waiting for
    // it. Its own fetch: a test before may have left one stored.
    EXPECT_TRUE(waitFor([&] { return !data.requests("/advert/app_advert.html").empty(); }));
    // The request reaching the server does not mean its answer has been stored, so the test also
    // waits for idle before asking the advert manager.
    EXPECT_TRUE(testsupport::waitUntilIdle());
    EXPECT_TRUE(AppAdvert::manager()->advertCheckWithKey("ADVERT_LIVE").is_object());
    // One start-up must fetch the configuration once, not again for each screen that wants an
    // advert.
    EXPECT_EQ(data.requests("/advert/app_advert.html").size(), 1u);

    // The window as a person sees it.
    std::string png = testsupport::pngPath("startup_tabbar.png");
    ASSERT_TRUE(ui::testing::writePNG(*app->window(), png));
    EXPECT_TRUE(cg::Image::load(png));
}

TEST_F(AppDelegateTest, TheMeTabLeadsToTheAccountScreens)
{
    launch();
    // launch() replaces the stats, push and sharing clients only, so the account screens are the
    // ones the start-up itself registered.
    EXPECT_TRUE(std::dynamic_pointer_cast<CommunityAccountScreens>(AppServices::shared().accountScreens()));
    auto me = app->tabBarController()->viewControllers()[AppDelegate::kTabMe];
    auto login = std::dynamic_pointer_cast<ui::Button>(ui::testing::findByText(me->view(), "登录"));
    ASSERT_TRUE(login);
    // Sends the button its event directly, so the test does not depend on where the button is laid
    // out.
    login->sendActionsForControlEvents(ui::Control::TouchUpInside);
    auto screen = std::dynamic_pointer_cast<M0001MainView>(app->navigationController()->topViewController());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->returnFlag(), "1");
}

TEST_F(AppDelegateTest, FirstRunDefaultsAreWrittenOnce)
{
    launch();
    auto& defaults = ns::UserDefaults::standard();
    for (const char* key : { "LIVE_REFRESH_HIGH", "LIVE_REFRESH_MIDDLE", "LIVE_REFRESH_LOW", "IS_ACTIVE", "Flage" })
        EXPECT_EQ(defaults.stringForKey(key), "1") << key;
    // Differs from the first-run value "1". If the second start-up wrote its defaults
    // unconditionally, this "0" would be lost.
    defaults.setObject("0", "LIVE_REFRESH_LOW");
    // Same order as in TearDown: the application first, then the shared state. The stored defaults
    // survive this, as they would between two real runs.
    app.reset();
    resetShared();
    launch();
    EXPECT_EQ(defaults.stringForKey("LIVE_REFRESH_LOW"), "0");
}

TEST_F(AppDelegateTest, ChoosingTabsStartsAndEndsTheFeeds)
{
    launch();
    tapTab(AppDelegate::kTabMarket);
    // The live feed hears 1001 when the market tab is chosen and 3001 when it is left. The quote
    // server must hear nothing yet, as checked next.
    EXPECT_EQ(commands(live, 1), Strings { "1001" });
    EXPECT_TRUE(quotes.commands().empty()) << "the quote screen subscribes itself";
    // What the quote screen does when it shows.
    AFUdpManager::udpManager()->initUdpAndStart(AFUdpManager::kModeList, "AUTD", app->marketView().get());

    tapTab(AppDelegate::kTabStrategy);
    EXPECT_EQ(commands(live, 2), (Strings { "1001", "3001" }));
    // Leaving the tab ends both feeds. The quote subscription ends because it was made in the name
    // of the market view.
    EXPECT_EQ(commands(quotes, 2), (Strings { "1001,AUTD", "3001" }));

    // A screen of another tab keeps its subscription when the quote tab's ends.
    int gameScreen = 0;
    // Only the variable's address matters here: it identifies the owner, as the market view's
    // address does for the quote tab.
    AFUdpManager::udpManager()->initUdpAndStart(AFUdpManager::kModeDetail, "XAU", &gameScreen);
    tapTab(AppDelegate::kTabMarket);
    AFUdpManager::udpManager()->initUdpAndStart(AFUdpManager::kModeList, "AUTD", app->marketView().get());
    tapTab(AppDelegate::kTabStrategy);
    // Traced: XAU is subscribed for the other screen, then AUTD for the market view. Leaving the
    // tab ends the market view's subscription, and XAU is asked for again as the fifth command. No
    // second 3001 is sent, since one owner remains.
    EXPECT_EQ(commands(quotes, 5), (Strings { "1001,AUTD", "3001", "1001,XAU", "1001,AUTD", "1001,XAU" }));
    EXPECT_TRUE(AFUdpManager::udpManager()->isUdp());
    // Ended under the same address it was started with, before the variable goes out of scope.
    AFUdpManager::udpManager()->udpEnd(&gameScreen);
    Strings liveHeard { "1001", "3001", "1001", "3001" };
    ASSERT_EQ(commands(live, 4), liveHeard);

    tapTab(AppDelegate::kTabHome);
    tapTab(AppDelegate::kTabMarket);
    tapTab(AppDelegate::kTabMarket);
    // Going from strategy to home sends nothing. Choosing the market tab sends 1001, and choosing
    // it again while it is open sends another without a 3001 between: four commands become six.
    liveHeard.insert(liveHeard.end(), { "1001", "1001" });
    EXPECT_EQ(commands(live, 6), liveHeard);
    EXPECT_EQ(app->tabBarController()->selectedIndex(), std::size_t(AppDelegate::kTabMarket));
}

TEST_F(AppDelegateTest, ResignAndBecomeActiveMoveTheQuoteFeedOnly)
{
    launch();
    tapTab(AppDelegate::kTabMarket);
    // The result is not needed. The wait makes sure the first command has arrived, so the final
    // check on the live feed is not made too early.
    commands(live, 1);
    // What the quote screen does when it shows.
    AFUdpManager::udpManager()->initUdpAndStart(AFUdpManager::kModeList, "AUTD|AGTD");
    commands(quotes, 1);

    auto& application = ui::Application::shared();
    application.resignActive();
    // The screen may go dark again while the application is inactive; becoming active turns the
    // idle timer off once more.
    EXPECT_FALSE(application.isIdleTimerDisabled());
    // The goodbye leaves on the old socket and the renewal on a new one, so
    // the server sees them in order only once the first has arrived.
    EXPECT_EQ(commands(quotes, 2), (Strings { "1001,AUTD|AGTD", "3001" }));
    application.becomeActive();
    // The renewal must repeat the whole code list, "AUTD|AGTD", without the quote screen asking
    // for it.
    EXPECT_EQ(commands(quotes, 3), (Strings { "1001,AUTD|AGTD", "3001", "1001,AUTD|AGTD" }));
    EXPECT_TRUE(application.isIdleTimerDisabled());
    EXPECT_EQ(live.commandTexts(), Strings { "1001" }) << "the live flash is not told";
}

TEST_F(AppDelegateTest, PushRegistrationFollowsTheStoredSetting)
{
    struct Case {
        const char* name;
        // Three states: no value means the key is absent, as on a fresh install, which is a
        // different start from a stored false even though neither registers.
        std::optional<bool> openPush;
        bool openDisturb;
        // 1700031600 is 07:00:00 UTC, 1700031540 is 60 seconds earlier, and 1700091000 is 23:30 of
        // the same day. With open_disturb set, registration is withheld at 06:59 and made at 07:00
        // and at 23:30.
        double wallTime;  // UTC, the device's zone here
        const char* systemVersion;
        const char* registration;  // the push call, or "" for none
    } cases[] = {
        { "fresh install", std::nullopt, false, 1700031600, "7.1", "" },
        { "push off", false, false, 1700031600, "7.1", "" },
        { "push on, old system", true, false, 1700031600, "7.1", "registerForRemoteNotificationTypes" },
        { "push on, new system", true, false, 1700031600, "8.1", "registerRemoteNotificationAndUserNotificationSettings" },
        { "quiet nights at 06:59", true, true, 1700031540, "7.1", "" },
        { "quiet nights at 07:00", true, true, 1700031600, "7.1", "registerForRemoteNotificationTypes" },
        { "quiet nights at 23:30", true, true, 1700091000, "7.1", "registerForRemoteNotificationTypes" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases run inside one test, so the clean start that SetUp gives has to be repeated
        // for each.
        resetShared();
        // Covers the fixture's clock for this round. It has to exist before launch(), as do the
        // version and the defaults below, because the start-up decides about registration.
        ns::ScopedVirtualClock at(c.wallTime);
        ns::Configuration::shared().set("device.systemVersion", c.systemVersion);
        auto& defaults = ns::UserDefaults::standard();
        // An absent value must remove the key, or the setting of the case before would still be
        // there.
        if (c.openPush)
            defaults.setBool(*c.openPush, "open_push");
        else
            defaults.removeObjectForKey("open_push");
        defaults.setBool(c.openDisturb, "open_disturb");
        launch();
        bool registered = *c.registration != '\0';
        EXPECT_EQ(ui::Application::shared().isRegisteredForRemoteNotifications(), registered);
        // For "" no recorded call matches, so both sides are false. That nothing was registered is
        // shown by the application's own flag on the line before.
        EXPECT_EQ(push().calls.last(c.registration) != nullptr, registered);
        // The newer system also gets notification categories with actions; the older one registers
        // by type alone.
        if (std::string(c.systemVersion) == "8.1") {
            auto settings = ui::Application::shared().userNotificationSettings();
            EXPECT_EQ(settings["categories"][0]["identifier"], "category1");
            EXPECT_EQ(settings["categories"][0]["actions"][1]["identifier"], "action2_identifier");
        }
        // Released before the next round resets the shared objects.
        app.reset();
    }

    // A token that arrives is handed to the push client and turns nothing on.
    resetShared();
    // The last case stored true here. The key must be absent, so that the final check can tell
    // whether the token's arrival wrote it.
    ns::UserDefaults::standard().removeObjectForKey("open_push");
    launch();
    ui::Application::shared().deliverDeviceToken({ 1, 2, 3 });
    ASSERT_TRUE(push().calls.last("registerDeviceToken"));
    EXPECT_TRUE(ns::UserDefaults::standard().objectForKey("open_push").is_null());
}

TEST_F(AppDelegateTest, PriceWarningAndRemoteNotificationsShowTheirAlerts)
{
    launch();
    auto& application = ui::Application::shared();

    ui::LocalNotification warning;
    // Ten minutes ahead on a clock that this test never moves, so both notifications stay
    // scheduled until they are handed over by hand.
    warning.fireDate = ns::Clock::current().now() + 600;
    warning.alertBody = "[黄金T+D],最新价 300.10";
    warning.userInfo = { { "K_M1004_WARNING", "高于 300.00" }, { "code", { { "Code", "AUTD" } } } };
    application.scheduleLocalNotification(warning);
    // A copy that differs in userInfo alone, so the K_M1004_WARNING entry must be what marks a
    // price warning.
    ui::LocalNotification other = warning;
    other.userInfo = { { "note", "x" } };
    application.scheduleLocalNotification(other);
    ASSERT_EQ(application.scheduledLocalNotifications().size(), 2u);

    for (const auto& scheduled : application.scheduledLocalNotifications())
        app->didReceiveLocalNotification(application, scheduled);
    auto alert = ui::testing::topAlert();
    ASSERT_TRUE(alert);
    // The notification's body becomes the title, and the text under K_M1004_WARNING becomes the
    // message.
    EXPECT_EQ(alert->title(), "[黄金T+D],最新价 300.10");
    EXPECT_EQ(alert->message(), "高于 300.00");
    EXPECT_EQ(alert->tag(), AppDelegate::kPriceWarningAlertTag);
    EXPECT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "取消");
    EXPECT_EQ(ui::Dialog::shownDialogs().size(), 1u) << "the other notification shows nothing";
    ASSERT_EQ(application.scheduledLocalNotifications().size(), 1u) << "only the warning is cancelled";
    // Makes sure that the notification left over is the other one, not just that one is left.
    EXPECT_EQ(application.scheduledLocalNotifications()[0].userInfo, other.userInfo);
    // Closed so that the next topAlert() can only be the remote notification's.
    alert->clickButtonAtIndex(0);

    // A remote notification: reported to the push client, shown, routed nowhere.
    ui::Dialog::clearShownDialogs();
    application.deliverRemoteNotification({ { "aps", { { "alert", "金价突破 2000" } } }, { "page", "news" } });
    alert = ui::testing::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "通知");
    EXPECT_EQ(alert->message(), "金价突破 2000");
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "好");
    EXPECT_EQ(push().calls.last("setAutoAlert")->args, Strings { "NO" });
    EXPECT_TRUE(push().calls.last("didReceiveRemoteNotification"));
    // Still just the tab bar controller: the "page" entry of the notification opens no screen.
    EXPECT_EQ(app->navigationController()->viewControllers().size(), 1u);
    alert->clickButtonAtIndex(0);

    // Without an "aps" entry the alert still appears, with an empty message, and the missing text
    // must not stop the handling.
    application.deliverRemoteNotification({ { "page", "news" } });
    ASSERT_TRUE(ui::testing::topAlert());
    EXPECT_EQ(ui::testing::topAlert()->message(), "");
}

TEST_F(AppDelegateTest, SharedActionsWorkFromTheStartWithoutAnyHomeMenu)
{
    launch();
    auto actions = SharedActions::manager();
    ASSERT_TRUE(actions);
    auto navigation = app->navigationController();

    // An empty advert opens nothing, so the tab bar controller stays alone on the navigation.
    actions->veVazuzoAdvertShow(nullptr);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);

    ns::Value first = { { "key", "ADVERT_LIVE" }, { "title", "t" }, { "url", "http://a.test/" }, { "type", "" },
        { "imageurl", "" } };
    actions->veVazuzoAdvertShow(first);
    // Moves the virtual clock past the push, so the page has arrived before it is looked at.
    ns::RunLoop::main().advance(ui::ViewController::kTransitionDuration);
    auto page = std::dynamic_pointer_cast<VEVazuzoAdvert>(navigation->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->advertDict(), first);
    EXPECT_EQ(page->from(), 1);
    ns::Value second = first;
    second["key"] = "ADVERT_CALENDAR";
    // The advert page is already on top, so the second advert must be put into it. The stack stays
    // at two screens and the page object is the same; its dictionary alone changes.
    actions->veVazuzoAdvertShow(second);
    EXPECT_EQ(navigation->topViewController(), page);
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_EQ(page->advertDict()["key"], "ADVERT_CALENDAR");

    ns::Value news = { { "NewsID", "201512120001234567" }, { "NewsTitle", "快讯" }, { "NewsTime", "21:30" },
        { "FirstColImage", "" } };
    // Holds on to both articles. If the first were released, the second could be created at the
    // same address and the comparison at the end would wrongly find them equal.
    std::vector<std::shared_ptr<QVNewsViewDetail>> articles;
    for (int round = 0; round < 2; ++round) {
        actions->kuaiXunHandle(news);
        ns::RunLoop::main().advance(ui::ViewController::kTransitionDuration);
        auto article = std::dynamic_pointer_cast<QVNewsViewDetail>(navigation->presentedViewController());
        ASSERT_TRUE(article);
        EXPECT_TRUE(article->is4APNS());
        EXPECT_EQ(article->newsColumn(), "NEWS_KUAI_XUN");
        EXPECT_EQ(article->newsId(), "201512120001234567");
        articles.push_back(article);
        // The article has to be dismissed before the next round can present its own on the same
        // navigation controller.
        article->dismissViewController(false);
    }
    EXPECT_NE(articles[0], articles[1]) << "each live-flash item gets a new article screen";
}

TEST_F(AppDelegateTest, ReturnedUrlsGoToSharingAndAreLoggedByHostOnly)
{
    launch();
    // Started after launch(), so the lines checked are those written while the address was
    // handled.
    ns::LogCapture capture;
    EXPECT_FALSE(ui::Application::shared().handleIncomingURL("blipper://auth?access_token=SECRET42", "com.other"));
    // Sharing needs the full address including its token; the log lines checked below must not
    // contain that token.
    EXPECT_EQ(sharing().calls.last("handleOpenURL")->args.at(0), "blipper://auth?access_token=SECRET42");
    for (const auto& line : capture.lines())
        EXPECT_EQ(line.find("SECRET42"), std::string::npos) << line;
}

// playSound() is static, so this test launches nothing and works on the stored defaults alone.
// "Flage" must be "1" for a sound, and both "0" and an absent value mean silence. A MUSIC_KEY that
// is absent or "0" gives the default sound.
TEST_F(AppDelegateTest, AlertSoundFollowsTheSettings)
{
    struct Case {
        const char* flage;  // nullptr: absent
        const char* musicKey;
        std::vector<unsigned> played;
    } cases[] = {
        { "1", nullptr, { AppDelegate::kDefaultSoundId } },
        { "1", "0", { AppDelegate::kDefaultSoundId } },
        { "1", "1016", { 1016 } },
        { "0", "1016", {} },
        { nullptr, "1016", {} },
    };
    auto& defaults = ns::UserDefaults::standard();
    for (const auto& c : cases) {
        // Null removes the key and does not merely skip it, since the previous case may have
        // stored a value.
        for (auto [key, value] : { std::pair { "Flage", c.flage }, std::pair { "MUSIC_KEY", c.musicKey } }) {
            if (value)
                defaults.setObject(value, key);
            else
                defaults.removeObjectForKey(key);
        }
        svc::SystemSound::clearPlayed();
        AppDelegate::playSound();
        EXPECT_EQ(svc::SystemSound::played(), c.played) << (c.flage ? c.flage : "-") << " " << (c.musicKey ? c.musicKey : "-");
    }
    // The sound chooser may store the id as a number.
    defaults.setObject("1", "Flage");
    // The number 1016 must play the same sound as the text "1016" in the table above.
    defaults.setInteger(1016, "MUSIC_KEY");
    svc::SystemSound::clearPlayed();
    AppDelegate::playSound();
    EXPECT_EQ(svc::SystemSound::played(), std::vector<unsigned> { 1016 });
    svc::SystemSound::clearPlayed();
    // A sound id given by the caller wins over the stored 1016.
    AppDelegate::playSound(1005);
    EXPECT_EQ(svc::SystemSound::played(), std::vector<unsigned> { 1005 });
}

TEST_F(AppDelegateTest, FirstRunGuideShowsOnceAndSlidesAwayPastTheLastPage)
{
    launch();
    app->checkGuidView();
    auto guide = app->guideView();
    ASSERT_TRUE(guide);
    // The guide sits on the window itself, above the navigation, and so covers whatever screen is
    // showing.
    EXPECT_EQ(guide->superview(), app->window().get());
    auto& defaults = ns::UserDefaults::standard();
    // Showing the guide for the first time also writes the push settings: push, shake and voice
    // on, quiet nights off.
    EXPECT_TRUE(defaults.boolForKey("open_push") && defaults.boolForKey("open_shake") && defaults.boolForKey("open_voice"));
    EXPECT_FALSE(defaults.boolForKey("open_disturb"));

    auto pages = ui::testing::findByClass<ui::ScrollView>(guide);
    auto dots = ui::testing::findByClass<ui::PageControl>(guide);
    ASSERT_TRUE(pages && dots);
    // A page is 320 wide, so offset 320 is page 1 and 640 is the last page, where the guide stays
    // put. At 660 it has been pulled 20 past the end, and that starts the slide to -320, one full
    // width to the left.
    pages->setContentOffset({ 320, 0 });
    EXPECT_EQ(dots->currentPage(), 1);
    pages->setContentOffset({ 640, 0 });
    EXPECT_EQ(guide->frame().minX(), 0);
    pages->setContentOffset({ 660, 0 });
    ns::RunLoop::main().advance(0.6);
    EXPECT_EQ(guide->frame().minX(), -320);

    app->checkGuidView();
    EXPECT_EQ(app->guideView(), guide) << "the guide shows once";
}

// The guide covers the window and takes its keys: Escape and Return close it
// as its button does, and neither goes back on the screen beneath. Once it
// slid away it is out of the window, and Escape goes back there again.
TEST_F(AppDelegateTest, TheFirstRunGuideTakesTheKeysUntilItSlidAway)
{
    launch();
    auto beneath = std::make_shared<ui::ViewController>();
    app->navigationController()->pushViewController(beneath, false);
    // Built for the window at scale 1, it feeds in key events by the path real keyboard input
    // takes, and not by calling the guide directly.
    desktop::EventTranslator input(app->window(), desktop::ContentFit::atScale(app->window()->bounds().size, 1));
    const struct {
        const char* name;
        SDL_Keycode key;
    } keys[] = { { "Escape", SDLK_ESCAPE }, { "Return", SDLK_RETURN } };
    for (const auto [name, key] : keys) {
        SCOPED_TRACE(name);
        // The start-up test of the guide shows it once only; removing the stored mark lets it
        // appear again for the second key.
        ns::UserDefaults::standard().removeObjectForKey("Vandrel_V205_GUIDE_IS_SHOW");
        app->checkGuidView();
        auto guide = app->guideView();
        ASSERT_TRUE(guide && guide->superview());
        // The guide must report the key as handled, and the screen beneath must still be on top
        // afterwards.
        EXPECT_TRUE(input.handle(testsupport::keyDown(key)));
        input.handle(testsupport::keyUp(key));
        EXPECT_EQ(app->navigationController()->topViewController().get(), beneath.get()) << "went back under the guide";
        ns::RunLoop::main().advance(0.6);
        EXPECT_EQ(guide->frame().minX(), -320);
        // Being outside the visible area is not enough: a guide still attached to the window would
        // go on taking the keys.
        EXPECT_FALSE(guide->superview());
    }
    // With the guide gone, the same key that closed it must now go back from the screen beneath.
    EXPECT_TRUE(input.handle(testsupport::keyDown(SDLK_ESCAPE)));
    ns::RunLoop::main().advance(ui::ViewController::kTransitionDuration);
    EXPECT_NE(app->navigationController()->topViewController().get(), beneath.get());
}

// A local program flooding the application with long hand-overs it refuses
// gets short log lines, at most one pair a second.
TEST_F(AppDelegateTest, RefusedHandOversAreLoggedClippedAndAtMostOnceASecond)
{
    launch();
    ns::LogCapture capture;
    // Host and source are both far longer than a log line may be, so leaving either unclipped
    // would break the limit of 200.
    const std::string host(61000, 'h');
    const std::string source(61000, 's');
    // Checks the length of all captured lines and counts those about an address. The capture is
    // never emptied, so the result is a running total.
    auto urlLines = [&] {
        std::size_t count = 0;
        for (const auto& line : capture.lines()) {
            EXPECT_LT(line.size(), 200u) << line.substr(0, 200);
            count += line.find("application url") != std::string::npos;
        }
        return count;
    };
    // The virtual clock stands still during the loop, so all 50 fall into the same second and just
    // the first may be logged.
    for (int i = 0; i < 50; ++i)
        EXPECT_FALSE(ui::Application::shared().handleIncomingURL("x-flood://" + host + "/path", source));
    EXPECT_EQ(urlLines(), 1u);
    clock.clock().advance(0.5);
    // At 0.5 seconds this one is still silent. It must not restart the second either: the
    // hand-over at 1.0 is logged, although it comes only half a second after this one.
    EXPECT_FALSE(ui::Application::shared().handleIncomingURL("x-flood://" + host, source));
    EXPECT_EQ(urlLines(), 1u);
    clock.clock().advance(0.5);
    EXPECT_FALSE(ui::Application::shared().handleIncomingURL("x-flood://" + host, source));
    EXPECT_EQ(urlLines(), 2u);
    const auto names = sharing().calls.names();
    // 50 in the loop and two after it make 52. The limit applies to the log and not to the
    // handling.
    EXPECT_EQ(std::count(names.begin(), names.end(), "handleOpenURL"), 52) << "every hand-over still reaches sharing";
}
