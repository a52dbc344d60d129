#pragma once
// The application's start-up and life cycle. The start-up installs the
// services, sets up push, sharing and analytics, builds the window (a
// navigation controller with its bar hidden, holding the tab bar of five
// screens), writes the first-run defaults, starts the price-warning
// checker, fetches the advert configuration and makes the shared advert and
// article actions. It never waits: every request runs on its own and
// answers on the main queue.
//
// Choosing the quote tab starts the live news-flash feed; any other tab
// ends the quote feed and leaves the live-flash feed. Resigning active
// sends the quote feed to the background, becoming active brings it back.
// Push registration follows the stored push setting ("open_push", and
// "open_disturb" before 07:00): the app registers only when it is on.

#include "platform/uikit/AlertView.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/TabBarController.h"
#include "shell/AlertSound.h"

#include <limits>
#include <memory>
#include <string>

namespace ui {
class Control;
class NavigationController;
class PageControl;
class Window;
}

class AppDelegate : public ui::ApplicationDelegate,
                    public ui::TabBarControllerDelegate,
                    public ui::AlertViewDelegate,
                    public ui::ScrollViewDelegate,
                    public std::enable_shared_from_this<AppDelegate> {
public:
    // Tab indexes, from 0.
    enum Tab : std::size_t { kTabHome, kTabMarket, kTabStrategy, kTabAccountOpening, kTabMe };
    static constexpr int kPriceWarningAlertTag = 11;
    // Plays when no alert sound was chosen.
    static constexpr unsigned kDefaultSoundId = AlertSound::kDefaultSoundId;

    bool didFinishLaunching(ui::Application& application, const ns::Value& options) override;
    void didBecomeActive(ui::Application& application) override;
    void willResignActive(ui::Application& application) override;
    void willEnterForeground(ui::Application& application) override;
    void didReceiveLocalNotification(ui::Application& application, const ui::LocalNotification& notification) override;
    void didReceiveRemoteNotification(ui::Application& application, const ns::Value& userInfo) override;
    void didRegisterForRemoteNotifications(ui::Application& application, const ns::Data& deviceToken) override;
    void didFailToRegisterForRemoteNotifications(ui::Application& application, const ns::Error& error) override;
    bool openURL(ui::Application& application, const std::string& url, const std::string& sourceApplication) override;

    void didSelectViewController(ui::TabBarController& controller, ui::ViewController& selected) override;

    // The live-flash alert sound: when "Flage" is "1", the sound "MUSIC_KEY"
    // names, or the default one.
    static void playSound();
    static void playSound(unsigned soundId);

    // Registers for notifications (badge, sound, alert) without categories.
    void registerNotification();
    // Fetches the advert configuration.
    void appAutoSettingCheckFromServer();
    // Shows the market's quotes on the quote tab.
    void marketViewExcode(const std::string& exCode);

    // The first-run guide: three pages over the window, once per install;
    // it switches the push, shake and voice settings on. It takes the
    // window's keys until it slid away: Escape and Return close it.
    void checkGuidView();
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void guideGoAction(ui::Control& sender);
    void guideHidden();
    const std::shared_ptr<ui::View>& guideView() const { return m_guideView; }

    const std::shared_ptr<ui::Window>& window() const { return m_window; }
    const std::shared_ptr<ui::TabBarController>& tabBarController() const { return m_tabBarController; }
    const std::shared_ptr<ui::NavigationController>& navigationController() const { return m_navigationController; }
    const std::shared_ptr<ui::ViewController>& homeView() const { return m_homeView; }
    const std::shared_ptr<ui::ViewController>& marketView() const { return m_marketView; }

private:
    void installServices();
    void startOutsideServices(const ns::Value& options);
    void registerForPushWhenAllowed(ui::Application& application);
    void buildWindow();

    std::shared_ptr<ui::Window> m_window;
    std::shared_ptr<ui::TabBarController> m_tabBarController;
    std::shared_ptr<ui::NavigationController> m_navigationController;
    std::shared_ptr<ui::ViewController> m_homeView;
    std::shared_ptr<ui::ViewController> m_marketView;
    std::shared_ptr<ui::View> m_guideView;
    std::shared_ptr<ui::PageControl> m_pageControl;

    static constexpr std::size_t kLoggedHandOverLength = 48;
    static constexpr double kRefusedHandOverLogInterval = 1.0;
    double m_lastRefusedHandOverLog = -std::numeric_limits<double>::infinity();
};
