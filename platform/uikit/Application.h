#pragma once
// The application object: its life cycle (driven by the program's shell or
// by tests), its windows, and the platform services that leave the program:
// URLs, notifications, the badge and the status bar. Nothing here leaves the
// process: opened URLs are recorded (our own schemes go to their handlers),
// local notifications fire on the main run loop's clock and are recorded,
// remote notification registration is a flag that tests answer.
//
// Every life-cycle step calls the delegate first and then posts the
// platform's notification through ns::NotificationCenter, with the
// application as the sender.
//
// Background tasks: work that must not be cut short when the app leaves
// the screen holds one. In the background the platform gives them a fixed
// allowance ("application.backgroundTaskAllowance" seconds, the phone's
// 180 by default) on the main run loop's clock; when it runs out, every task
// still live has its expiration handler called on the main queue, once. A
// desktop process is not suspended afterwards: the allowance only tells the
// work to wrap up.

#include "platform/foundation/Error.h"
#include "platform/foundation/Guarded.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class Application;
class Window;
enum class DeviceOrientation;

struct LocalNotification {
    double fireDate { 0 };  // wall seconds since 1970
    std::string alertBody;
    std::string alertAction;
    std::string soundName;
    int applicationIconBadgeNumber { 0 };
    ns::Value userInfo;
    // Given when it is scheduled; cancelling matches on it.
    std::uint64_t identifier { 0 };
};

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual bool didFinishLaunching(Application&, const ns::Value& options) { return true; }
    virtual void didBecomeActive(Application&) {}
    virtual void willResignActive(Application&) {}
    virtual void didEnterBackground(Application&) {}
    virtual void willEnterForeground(Application&) {}
    virtual void willTerminate(Application&) {}
    virtual void didReceiveMemoryWarning(Application&) {}
    virtual void didReceiveLocalNotification(Application&, const LocalNotification&) {}
    virtual void didReceiveRemoteNotification(Application&, const ns::Value& userInfo) {}
    virtual void didRegisterForRemoteNotifications(Application&, const ns::Data& deviceToken) {}
    virtual void didFailToRegisterForRemoteNotifications(Application&, const ns::Error&) {}
    // Another program handed us a URL of one of our schemes.
    virtual bool openURL(Application&, const std::string& url, const std::string& sourceApplication) { return false; }
};

using BackgroundTaskIdentifier = std::uint64_t;
// No background task held.
constexpr BackgroundTaskIdentifier kBackgroundTaskInvalid = 0;

// The platform's numbering of the interface orientations.
enum class InterfaceOrientation { Portrait = 1, PortraitUpsideDown = 2, LandscapeRight = 3, LandscapeLeft = 4 };

class Application {
public:
    enum class State { Active, Inactive, Background };

    static Application& shared();
    // Tests: a fresh application (windows, records, scheduled notifications).
    static void resetShared();
    ~Application();

    std::shared_ptr<ApplicationDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<ApplicationDelegate> delegate) { m_delegate = std::move(delegate); }
    State applicationState() const { return m_state; }

    // ---- Life cycle (the shell or a test drives these) -----------------
    // didFinishLaunching, then the application becomes active.
    bool launch(const ns::Value& options = ns::Value::object());
    void becomeActive();
    void resignActive();
    void enterBackground();  // resigns active first
    void enterForeground();  // then becomes active
    void terminate();
    void receiveMemoryWarning();

    // ---- Background tasks (any thread) ----------------------------------
    // A new live task; never kBackgroundTaskInvalid. Begun in the background
    // after the allowance ran out, its handler is called on the next turn.
    BackgroundTaskIdentifier beginBackgroundTask(std::function<void()> expirationHandler);
    // Unknown or already ended tokens are ignored.
    void endBackgroundTask(BackgroundTaskIdentifier identifier);
    std::size_t liveBackgroundTaskCount() const;
    static double backgroundTaskAllowance();

    // ---- Windows -------------------------------------------------------
    std::shared_ptr<Window> keyWindow() const { return m_keyWindow.lock(); }
    std::vector<std::shared_ptr<Window>> windows() const;

    // ---- URLs ----------------------------------------------------------
    // Records the URL (the newest ns::kRecordLimit are kept, as for every
    // record here). One of our own schemes goes to its handler on the
    // next turn of the main loop; anything else only answers whether it
    // could be opened.
    bool openURL(const std::string& url);
    bool canOpenURL(const std::string& url);
    const std::vector<std::string>& openedURLs() const { return m_openedURLs; }
    const std::vector<std::string>& canOpenQueries() const { return m_canOpenQueries; }
    using URLHandler = std::function<bool(const std::string& url)>;
    void registerURLHandler(std::string scheme, URLHandler handler);
    // Another program opens a URL of ours: the delegate's openURL.
    bool handleIncomingURL(const std::string& url, const std::string& sourceApplication = {});
    // Other programs of the user may open URLs of this scheme from now on
    // (URLSchemeExchange); they reach handleIncomingURL. False when another
    // running program answers it already. launch() publishes the schemes the
    // bundle declares (Info "CFBundleURLTypes"), as the phone knows them
    // from the installed app.
    bool publishURLScheme(const std::string& scheme);
    void publishDeclaredURLSchemes();

    // Schemes that other programs on the device answer: the setting
    // "application.openableURLSchemes", else the phone's own.
    static std::vector<std::string> openableSchemes();

    // ---- Local notifications -------------------------------------------
    // Fires at its date on the main run loop; an active application's
    // delegate receives it, and every fired one is recorded.
    void scheduleLocalNotification(LocalNotification notification);
    void presentLocalNotificationNow(LocalNotification notification);
    void cancelLocalNotification(const LocalNotification& notification);
    void cancelAllLocalNotifications();
    std::vector<LocalNotification> scheduledLocalNotifications() const;
    const std::vector<LocalNotification>& deliveredLocalNotifications() const { return m_delivered; }

    // ---- Remote notifications ------------------------------------------
    // With the setting "application.remoteNotificationToken" (hexadecimal)
    // the token is delivered on the next turn of the main loop, as the push
    // service would answer; without it the registration only sets the flag.
    void registerForRemoteNotifications();
    void unregisterForRemoteNotifications() { m_registeredForRemoteNotifications = false; }
    bool isRegisteredForRemoteNotifications() const { return m_registeredForRemoteNotifications; }
    void registerUserNotificationSettings(ns::Value settings) { m_notificationSettings = std::move(settings); }
    const ns::Value& userNotificationSettings() const { return m_notificationSettings; }
    // What the push service would answer (tests).
    void deliverDeviceToken(const ns::Data& token);
    void failRemoteRegistration(const ns::Error& error);
    void deliverRemoteNotification(const ns::Value& userInfo);

    // ---- Flags the system sets -----------------------------------------
    int applicationIconBadgeNumber() const { return m_badgeNumber; }
    void setApplicationIconBadgeNumber(int number) { m_badgeNumber = number; }
    bool isStatusBarHidden() const { return m_statusBarHidden; }
    void setStatusBarHidden(bool hidden, bool animated = false) { m_statusBarHidden = hidden; }
    // Where the status bar is; the front-end (or a test) turns it and then
    // posts Device::kOrientationDidChangeNotification.
    InterfaceOrientation statusBarOrientation() const { return m_statusBarOrientation; }
    void setStatusBarOrientation(InterfaceOrientation orientation) { m_statusBarOrientation = orientation; }
    static bool isLandscape(InterfaceOrientation orientation)
    {
        return orientation == InterfaceOrientation::LandscapeLeft || orientation == InterfaceOrientation::LandscapeRight;
    }
    // The device turned (Device::setOrientation): when the screen on top of
    // the key window agrees (its shouldAutorotateToInterfaceOrientation;
    // containers ask their shown child, a presented screen is on top of its
    // presenter), the screens shown get will-rotate, the window turns
    // (turnWindow) and lays out, then they get did-rotate. True when the
    // interface turned; face up, face down and unknown turn nothing.
    bool deviceDidTurn(DeviceOrientation orientation);
    int statusBarStyle() const { return m_statusBarStyle; }
    void setStatusBarStyle(int style, bool animated = false) { m_statusBarStyle = style; }
    bool isNetworkActivityIndicatorVisible() const { return m_networkActivityIndicatorVisible; }
    void setNetworkActivityIndicatorVisible(bool visible) { m_networkActivityIndicatorVisible = visible; }
    bool isIdleTimerDisabled() const { return m_idleTimerDisabled; }
    void setIdleTimerDisabled(bool disabled) { m_idleTimerDisabled = disabled; }

    static constexpr const char* kDidFinishLaunchingNotification = "UIApplicationDidFinishLaunchingNotification";
    static constexpr const char* kDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
    static constexpr const char* kWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
    static constexpr const char* kDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
    static constexpr const char* kWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
    static constexpr const char* kWillTerminateNotification = "UIApplicationWillTerminateNotification";
    static constexpr const char* kDidReceiveMemoryWarningNotification =
        "UIApplicationDidReceiveMemoryWarningNotification";

private:
    friend class Window;
    Application() = default;
    void makeKeyWindow(const std::shared_ptr<Window>& window);
    void post(const char* name);
    void fireLocalNotification(std::uint64_t identifier);
    void startBackgroundAllowance();
    void stopBackgroundAllowance();
    void expireBackgroundTasks();
    // Hands the URL to the running program that published its scheme.
    static bool openInOtherProgram(const std::string& scheme, const std::string& url);

    struct Scheduled {
        LocalNotification notification;
        ns::RunLoop::TimerId timer { 0 };
    };

    std::weak_ptr<ApplicationDelegate> m_delegate;
    State m_state { State::Inactive };
    std::weak_ptr<Window> m_keyWindow;
    std::vector<std::weak_ptr<Window>> m_windows;
    std::vector<std::string> m_openedURLs;
    std::vector<std::string> m_canOpenQueries;
    std::map<std::string, URLHandler> m_urlHandlers;
    std::vector<Scheduled> m_scheduled;
    std::vector<LocalNotification> m_delivered;
    std::uint64_t m_nextNotificationIdentifier { 1 };
    bool m_registeredForRemoteNotifications { false };
    ns::Value m_notificationSettings;
    int m_badgeNumber { 0 };
    bool m_statusBarHidden { false };
    int m_statusBarStyle { 0 };
    InterfaceOrientation m_statusBarOrientation { InterfaceOrientation::Portrait };
    bool m_networkActivityIndicatorVisible { false };
    bool m_idleTimerDisabled { false };
    struct BackgroundTasks {
        std::map<BackgroundTaskIdentifier, std::function<void()>> live;
        BackgroundTaskIdentifier next { 1 };
        ns::RunLoop::TimerId allowanceTimer { 0 };
        bool allowanceSpent { false };
    };
    ns::Guarded<BackgroundTasks> m_backgroundTasks;
    // Cleared by resetShared, so handlers posted before a reset do nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace ui
