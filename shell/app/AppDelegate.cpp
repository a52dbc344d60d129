/*
 * Starts the app, builds its window and passes the system's events on to the services. Launching
 * fills the service slots first, because the later steps fetch the services from there, then
 * registers the screens and builds five tabs inside one navigation controller. Becoming active and
 * resigning active switch the UDP connection and the idle timer in opposite directions, and
 * choosing a tab starts or ends the quote subscription. The first-run guide is a cover over the
 * window whose ways out all meet in guideHidden.
 */
#include "shell/app/AppDelegate.h"

#include "AFLib/AFUdpManager.h"
#include "AFLib/AFUtils.h"
#include "AFLib/AppSetting.h"
#include "community/CommunityAccountScreens.h"
#include "community/M1004PriceSharedata.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/AudioSession.h"
#include "platform/services/SystemSound.h"
#include "platform/services/URLOpener.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/PageControl.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/TabBar.h"
#include "platform/uikit/Window.h"
#include "quotes/M1005Udp.h"
#include "quotes/MarketScreen.h"
#include "shell/AlertSound.h"
#include "shell/AppAdvert.h"
#include "shell/AppServices.h"
#include "shell/PriceWarningService.h"
#include "shell/PushService.h"
#include "shell/ScreenRegistry.h"
#include "shell/SharedActions.h"
#include "shell/SharingService.h"
#include "shell/StatsService.h"
#include "shell/app/AppScreens.h"
#include "shell/app/PushClientService.h"
#include "shell/app/SharingClientService.h"
#include "shell/app/StatsClientService.h"
#include "shell/web/EMViewKaihu.h"
#include "social/CVSShareScreens.h"
#include "trading/QVTradeScreens.h"
#include "ui/CoverView.h"

namespace {

constexpr int kStatusBarStyleBlackOpaque = 2;

// What buildWindow needs for one tab. The factory is a plain function pointer, so it can capture
// nothing.
struct TabSpec {
    std::shared_ptr<ui::ViewController> (*make)();
    const char* title;  // a key of the main string table when `localized`
    bool localized;
    const char* image;
};

// The order here is the order of the tabs. buildWindow picks the home and market screens out by
// kTabHome and kTabMarket, so those indexes must change along with this table.
const TabSpec kTabs[] = {
    { AppScreens::makeHomeView, "HOME_TITLE", true, "tabbar_main.png" },
    { AppScreens::makeMarketView, "行情", false, "tabbar_market.png" },
    { AppScreens::makeStrategyView, "策略", false, "tabbar_calendar.png" },
    { AppScreens::makeAccountOpeningView, "开户", false, "tabbar_account.png" },
    { AppScreens::makeSocialView, "我", false, "tabbar_me.png" },
};

// Chooses between the older and the newer way of registering for notifications, both at launch and
// in registerNotification.
bool systemBelow8() { return ns::doubleValue(ui::Device::current().systemVersion()) < 8.0; }

// Night hours (00 to 06) of the device's zone.
bool isNightHour()
{
    ns::DateFormatter formatter;
    formatter.setDateFormat("HH");
    // At 06:59 the text is "06", and 6 is below 7, so it is still night; at 07:00 it no longer is.
    return ns::intValue(formatter.stringFromDate(ns::Date::now())) < 7;
}

// The alert of a push payload is either plain text or an object with a "body". Both
// {"aps":{"alert":"Hi"}} and {"aps":{"alert":{"body":"Hi"}}} give "Hi"; a payload without an alert
// gives empty text.
std::string alertText(const ns::Value& payload)
{
    const ns::Value* aps = ns::find(payload, "aps");
    const ns::Value* alert = aps ? ns::find(*aps, "alert") : nullptr;
    if (!alert)
        return {};
    if (alert->is_string())
        return alert->get<std::string>();
    return ns::stringForKey(*alert, "body");
}

}  // namespace

bool AppDelegate::didFinishLaunching(ui::Application& application, const ns::Value& options)
{
    // Has to come first: the next two steps and the price warnings below take their services from
    // the slots filled here.
    installServices();
    startOutsideServices(options);
    registerForPushWhenAllowed(application);
    svc::AudioSession::shared().setCategory(svc::AudioSession::kCategoryPlayback);
    application.setStatusBarStyle(kStatusBarStyleBlackOpaque);
    AppScreens::registerScreens(ScreenRegistry::shared());
    registerShareScreens();
    buildWindow();
    AppSetting::manager()->launchingDefaultSetting();
    // Started after the window is built, so the checks begin with the screens in place.
    if (auto warnings = AppServices::shared().priceWarnings())
        warnings->startCheckData();
    appAutoSettingCheckFromServer();
    return true;
}

// The real clients go into the slots nobody filled before the start-up
// (tests fill some with recorders of their own).
void AppDelegate::installServices()
{
    auto& services = AppServices::shared();
    if (!services.stats())
        services.setStats(std::make_shared<StatsClientService>());
    if (!services.push())
        services.setPush(std::make_shared<PushClientService>());
    if (!services.sharing())
        services.setSharing(std::make_shared<SharingClientService>());
    // After a login without return: the account-opening page (page 0).
    if (!services.accountScreens())
        services.setAccountScreens(std::make_shared<CommunityAccountScreens>([] {
            auto page = std::make_shared<EMViewKaihu>();
            page->setFlag(0);
            return page;
        }));
    if (!services.priceWarnings())
        services.setPriceWarnings(M1004PriceSharedata::App());
    if (!services.tradingScreens())
        services.setTradingScreens(std::make_shared<QVTradeScreens>());
}

void AppDelegate::startOutsideServices(const ns::Value& options)
{
    const auto& settings = ns::Configuration::shared();
    // Push, sharing and statistics are all started with this same key. A slot that is still empty
    // is skipped.
    std::string appKey = settings.string("app.appKey");
    auto& services = AppServices::shared();
    if (auto push = services.push())
        push->startWithAppkey(appKey, options);
    if (auto sharing = services.sharing()) {
        sharing->setAppKey(appKey);
        sharing->setMingleApp(settings.string("sharing.mingleAppId"), settings.string("sharing.mingleAppSecret"), "");
        sharing->openBlipperSSO(settings.string("sharing.blipperRedirectUrl"));
    }
    if (auto stats = services.stats())
        stats->startWithAppkey(appKey, StatsService::kReportPolicySendOnExit, std::nullopt);
}

void AppDelegate::registerForPushWhenAllowed(ui::Application& application)
{
    auto& defaults = ns::UserDefaults::standard();
    // Quiet hours matter only while push itself is on. With both settings on, a call at 03:00 is
    // refused and one at 09:00 is allowed; the hour is judged at the time of this call.
    bool allowed = defaults.boolForKey("open_push") && !(defaults.boolForKey("open_disturb") && isNightHour());
    auto push = AppServices::shared().push();
    // Unregisters instead of just returning, so a registration made on an earlier run does not
    // outlast the user's setting.
    if (!allowed || !push) {
        ns::log(" push registration off by the user's setting");
        application.unregisterForRemoteNotifications();
        return;
    }
    if (systemBelow8())
        push->registerForRemoteNotificationTypes(PushService::kNotificationTypesAll);
    else
        push->registerRemoteNotificationAndUserNotificationSettings(PushService::userNotificationSettings());
}

void AppDelegate::buildWindow()
{
    m_window = std::make_shared<ui::Window>(ui::Screen::main().bounds());
    m_tabBarController = std::make_shared<ui::TabBarController>();
    // The weak reference is usable only if a shared_ptr already owns the delegate, so the object
    // must be created that way.
    m_tabBarController->setDelegate(weak_from_this());
    std::vector<std::shared_ptr<ui::ViewController>> screens;
    for (const TabSpec& tab : kTabs) {
        auto screen = tab.make();
        // Only the home title is a key to look up; the other titles are shown as they stand in the
        // table.
        screen->setTitle(tab.localized ? ns::Bundle::main().localizedString(tab.title) : tab.title);
        screen->tabBarItem().image = ui::Image::named(tab.image);
        screens.push_back(std::move(screen));
    }
    // These two are copied out before the vector is moved into the tab bar controller below; after
    // the move its contents can no longer be relied on.
    m_homeView = screens[kTabHome];
    m_marketView = screens[kTabMarket];
    m_tabBarController->tabBar()->setBackgroundImage(ui::Image::named("tabbar_bg"));
    m_tabBarController->setViewControllers(std::move(screens));
    m_tabBarController->tabBar()->setSelectedImageTintColor(cg::Color::yellow());

    m_navigationController = std::make_shared<ui::NavigationController>();
    // The tab bar controller is the bottom of the navigation stack, so a pushed screen covers the
    // tabs as well, and going back uncovers them.
    m_navigationController->pushViewController(m_tabBarController, false);
    m_navigationController->setNavigationBarHidden(true);
    // Before any screen shows, so their advert buttons work from the start.
    SharedActions::setManager(std::make_shared<SharedActions>(
        m_navigationController, AppScreens::makeAdvertPage, AppScreens::makeNewsArticlePage));
    m_window->setRootViewController(m_navigationController);
    m_window->makeKeyAndVisible();
}

// ---- Life cycle

void AppDelegate::willResignActive(ui::Application& application)
{
    // Undoes what didBecomeActive sets up: the UDP side is told of the background and the screen
    // may dim again.
    AFUdpManager::udpManager()->appBackground();
    application.setIdleTimerDisabled(false);
}

void AppDelegate::willEnterForeground(ui::Application&)
{
    // Does nothing but log; the work of coming back is done in didBecomeActive.
    if (m_homeView)
        ns::log(" 检查 公告、头条、提醒");
}

void AppDelegate::didBecomeActive(ui::Application& application)
{
    // This runs after launch as well as on each return to the front, so the steps here must bear
    // being repeated.
    if (auto sharing = AppServices::shared().sharing())
        sharing->applicationDidBecomeActive();
    application.setApplicationIconBadgeNumber(0);
    // The screen does not dim while the app is in front.
    application.setIdleTimerDisabled(true);
    AFUdpManager::udpManager()->appActive();
    AppSetting::manager()->appUpdateCheck(true);
    AppAdvert::manager()->refreshIfStale();
}

// ---- Notifications

void AppDelegate::didReceiveLocalNotification(ui::Application& application, const ui::LocalNotification& notification)
{
    // A local notification without the warning key is ignored and stays uncancelled.
    const ns::Value* warning = ns::find(notification.userInfo, PriceWarningService::kWarningKey);
    if (!warning)
        return;
    application.cancelLocalNotification(notification);
    // A warning that is not a string is shown as its dumped text, so the alert has a message in
    // either case.
    std::string message = warning->is_string() ? warning->get<std::string>() : warning->dump();
    auto alert = std::make_shared<ui::AlertView>(notification.alertBody, message, weak_from_this(), "取消");
    // The tag lets the alert's delegate, which is this object, tell the price warning from other
    // alerts.
    alert->setTag(kPriceWarningAlertTag);
    alert->show();
}

void AppDelegate::didReceiveRemoteNotification(ui::Application&, const ns::Value& userInfo)
{
    if (auto push = AppServices::shared().push()) {
        // Set before the payload is passed on, because this method shows an alert of its own
        // below.
        push->setAutoAlert(false);
        push->didReceiveRemoteNotification(userInfo);
    }
    // Shown only; the notification opens no screen.
    std::make_shared<ui::AlertView>("通知", alertText(userInfo), std::weak_ptr<ui::AlertViewDelegate>(), "好")->show();
}

void AppDelegate::didRegisterForRemoteNotifications(ui::Application&, const ns::Data& deviceToken)
{
    // The push setting stays the user's: a token that arrives turns nothing on.
    if (auto push = AppServices::shared().push())
        push->registerDeviceToken(deviceToken);
}

void AppDelegate::didFailToRegisterForRemoteNotifications(ui::Application&, const ns::Error& error)
{
    ns::logf("Error in registration. Error: %@", error.localizedDescription());
}

void AppDelegate::registerNotification()
{
    auto& application = ui::Application::shared();
    if (systemBelow8()) {
        application.registerForRemoteNotifications();
        return;
    }
    // From version 8 on, the permitted kinds of notification are set apart from the remote
    // registration, so two calls are needed here.
    application.registerUserNotificationSettings({ { "types", PushService::kNotificationTypesAll } });
    application.registerForRemoteNotifications();
}

bool AppDelegate::openURL(ui::Application&, const std::string& url, const std::string& sourceApplication)
{
    auto sharing = AppServices::shared().sharing();
    // With no sharing service the URL counts as refused.
    const bool handled = sharing && sharing->handleOpenURL(url);
    // Any local program may hand a URL over, of any length and as often as
    // it likes: what is logged is clipped, and refused hand-overs are logged
    // at most once a second. A returned URL may carry a token: only its
    // scheme and host are logged.
    if (!handled) {
        const double now = ns::Clock::current().monotonic();
        // A refusal within the interval returns without moving the stored time. A steady stream of
        // refusals therefore still logs one per interval instead of pushing the next log line ever
        // further away. A URL that was taken skips this check and is always logged.
        if (now - m_lastRefusedHandOverLog < kRefusedHandOverLogInterval)
            return false;
        m_lastRefusedHandOverLog = now;
    }
    ns::logf(" application url = %@ ", ns::clipped(svc::URLOpener::schemeAndHost(url), kLoggedHandOverLength));
    ns::logf(" application sourceApplication = %@ ", ns::clipped(sourceApplication, kLoggedHandOverLength));
    return handled;
}

// ---- Tabs

void AppDelegate::didSelectViewController(ui::TabBarController&, ui::ViewController& selected)
{
    ns::logf(" ** viewControllers ** = %@", selected.title());
    // Compared by address, so it is this very screen that counts and not its type or title.
    if (&selected == m_marketView.get()) {
        ns::log(" ** viewControllers udpStart ** = ");
        // The subscription is opened in the name of this delegate, and the udpEnd below must pass
        // the same object to close it.
        M1005Udp::udpManager()->udpStart(this);
        return;
    }
    ns::log(" ** viewControllers udpEnd ** = ");
    // The quote tab's subscription; a screen of the tab chosen keeps its own.
    AFUdpManager::udpManager()->udpEnd(m_marketView.get());
    M1005Udp::udpManager()->udpEnd(this);
}

// ---- Sounds and adverts

void AppDelegate::playSound() { AlertSound::play(); }

void AppDelegate::playSound(unsigned soundId) { svc::SystemSound::play(soundId); }

void AppDelegate::appAutoSettingCheckFromServer() { AppAdvert::manager()->appMarketAdvert(); }

void AppDelegate::marketViewExcode(const std::string& exCode)
{
    // Does nothing before the window is built, or when the market tab holds a screen of another
    // type.
    if (auto* market = dynamic_cast<MarketScreen*>(m_marketView.get()))
        market->marketDataLoadWithExcode(exCode);
}

// ---- First-run guide

void AppDelegate::checkGuidView()
{
    // Shows the guide once. The stored flag stops later calls, and without a window the method
    // returns before writing anything, so a later call can still show it.
    auto& defaults = ns::UserDefaults::standard();
    if (defaults.boolForKey("Vandrel_V205_GUIDE_IS_SHOW") || !m_window)
        return;
    // The starting values of the user's settings are written together with the flag, so they are
    // set a single time and later choices are not overwritten.
    defaults.setBool(true, "open_push");
    defaults.setBool(true, "open_shake");
    defaults.setBool(true, "open_voice");
    defaults.setBool(false, "open_disturb");
    defaults.setBool(true, "Vandrel_V205_GUIDE_IS_SHOW");

    double width = m_window->frame().width(), height = m_window->frame().height();
    // Resolution 3 picks the taller artwork and moves the controls down: the button sits at 475
    // instead of 395 and the page dots at 505 instead of 425.
    bool tall = AFUtils::currentResolution() == 3;
    double baseLine = tall ? 480 : 400;
    // It covers the window and takes its keys until it goes: Escape and
    // Return close it as its button does, and reach nothing beneath.
    auto guide = std::make_shared<ui::CoverView>(ui::Rect(0, 20, width, height));
    // The guide stores these actions and this object holds the guide, so a strong reference here
    // would keep both alive in a cycle.
    std::weak_ptr<AppDelegate> weak = shared_from_this();
    auto close = [weak] {
        if (auto app = weak.lock())
            app->guideHidden();
    };
    guide->setCancelAction(close);
    guide->setDefaultAction(close);
    m_guideView = guide;
    auto pages = std::make_shared<ui::ScrollView>(ui::Rect(0, 0, width, height));
    pages->setPagingEnabled(true);
    pages->setShowsHorizontalScrollIndicator(false);
    pages->setDelegate(weak_from_this());
    pages->setContentSize({ 3 * width, height });
    for (int page = 0; page < 3; ++page) {
        auto image = std::make_shared<ui::ImageView>(ui::Rect(page * width, 0, width, height));
        // The file names count from 1: page 0 is "beginImage1_5.jpg" on the tall screen and
        // "beginImage1_4.jpg" otherwise.
        image->setImage(ui::Image::named("beginImage" + std::to_string(page + 1) + (tall ? "_5.jpg" : "_4.jpg")));
        pages->addSubview(image);
    }
    // Placed in the coordinates of the scrolled content: with pages 320 wide the third begins at
    // 640, so 720 is 80 points into it, which nearly centres a button of 163. It scrolls along
    // with its page.
    auto go = std::make_shared<ui::Button>(ui::Rect(720, baseLine - 5, 163, 45));
    go->setBackgroundImage(ui::Image::named("buttonTY.png"));
    go->addTarget(shared_from_this(), &AppDelegate::guideGoAction, ui::Control::TouchUpInside);
    pages->addSubview(go);
    m_guideView->addSubview(pages);
    m_window->addSubview(m_guideView);

    // The dots belong to the guide and not to the scroll view, so they stay put while the pages
    // move, and being added last they lie above the pictures.
    m_pageControl = std::make_shared<ui::PageControl>(ui::Rect(0, baseLine + 25, 320, 44));
    m_pageControl->setNumberOfPages(3);
    m_pageControl->setCurrentPage(0);
    m_pageControl->setPageIndicatorTintColor(cg::Color::fromRGB255(153, 153, 153));
    m_pageControl->setCurrentPageIndicatorTintColor(cg::Color::fromRGB255(245, 124, 31));
    m_guideView->addSubview(m_pageControl);
}

void AppDelegate::scrollViewDidScroll(ui::ScrollView& scrollView)
{
    // The offset is counted in pages of 320 points. The division is cut to a whole number, so 319
    // is still page 0 and 320 is page 1. The third page rests at 640, and an offset of 660 or more
    // closes the guide.
    double x = scrollView.contentOffset().x;
    if (m_pageControl)
        m_pageControl->setCurrentPage(static_cast<int>(x / 320));
    // Dragged on past the last page.
    if (x - 640 >= 20)
        guideHidden();
}

void AppDelegate::guideGoAction(ui::Control&) { guideHidden(); }

void AppDelegate::guideHidden()
{
    // Does nothing if no guide was ever shown. The local copy is captured by both closures, which
    // keeps the view alive until the animation has ended and it has left the window.
    auto guide = m_guideView;
    if (!guide)
        return;
    // Out of the window once it slid away: it would take the keys there.
    ui::View::animate(
        0.6,
        [guide] {
            // Slides out to the left: only x changes, while the height on screen and the size stay
            // as they were.
            ui::Rect frame = guide->frame();
            guide->setFrame({ -320, frame.minY(), frame.width(), frame.height() });
        },
        [guide](bool) { guide->removeFromSuperview(); });
}

