/*
 * Keeps the state of the one application object and turns outside events into delegate calls and
 * posted notifications. The shell drives the life cycle; entering the background also starts the
 * allowance timer that expires background tasks, and returning stops it. URLs, local notifications
 * and the device token are handed over through the main run loop instead of inside the call that
 * asks for them. Such deferred closures hold a weak copy of m_alive and do nothing once the
 * application is destroyed. Only the shared instance's creation and the background tasks are
 * guarded for use from other threads.
 */
#include "platform/uikit/Application.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Records.h"
#include "platform/foundation/Text.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/PresentationOrientation.h"
#include "platform/uikit/URLSchemeExchange.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

namespace ui {

namespace {

// Owns the instance. Touch it only while holding sharedCreation().
std::unique_ptr<Application>& sharedSlot()
{
    static std::unique_ptr<Application> application;
    return application;
}

// The first use may come from a worker (a background task begun off the
// main thread) while the main thread asks too: creation is locked, and the
// made instance is published for the lock-free reads that follow.
std::mutex& sharedCreation()
{
    static std::mutex mutex;
    return mutex;
}

// Lets shared() skip the lock once the instance exists. The release store and the acquire load
// together ensure that a reader who sees the pointer also sees the constructed object.
std::atomic<Application*>& sharedPublished()
{
    static std::atomic<Application*> application { nullptr };
    return application;
}

std::string schemeOf(const std::string& url)
{
    std::size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0)
        return {};
    return ns::asciiLowercase(url.substr(0, colon));
}

}  // namespace

Application& Application::shared()
{
    if (Application* application = sharedPublished().load(std::memory_order_acquire))
        return *application;
    std::lock_guard lock(sharedCreation());
    auto& slot = sharedSlot();
    // Checked again under the lock: another thread may have created the instance since the load
    // above.
    if (!slot) {
        slot.reset(new Application);
        sharedPublished().store(slot.get(), std::memory_order_release);
    }
    return *slot;
}

void Application::resetShared()
{
    // The published pointer and the slot are emptied together under the lock, so the next shared()
    // builds a new instance. A reference taken before the reset must not be used after it.
    std::unique_ptr<Application> old;
    {
        std::lock_guard lock(sharedCreation());
        sharedPublished().store(nullptr, std::memory_order_release);
        old = std::move(sharedSlot());
    }
    // Destroyed outside the lock: what it holds may ask for the application.
}

Application::~Application()
{
    // Pending timers are cancelled here so that the run loop does not keep closures for an object
    // that is gone.
    for (auto& scheduled : m_scheduled)
        ns::RunLoop::main().cancelTimer(scheduled.timer);
    stopBackgroundAllowance();
}

// ---- Life cycle -------------------------------------------------------------

bool Application::launch(const ns::Value& options)
{
    // The delegate's answer is only passed back to the caller; the application becomes active even
    // when it is false. The launch notification goes out before the one for becoming active.
    bool launched = true;
    publishDeclaredURLSchemes();
    if (auto d = delegate())
        launched = d->didFinishLaunching(*this, options);
    post(kDidFinishLaunchingNotification);
    becomeActive();
    return launched;
}

void Application::becomeActive()
{
    // Repeated calls tell nobody twice. The state changes before the delegate is called, so the
    // delegate already reads Active.
    if (m_state == State::Active)
        return;
    m_state = State::Active;
    if (auto d = delegate())
        d->didBecomeActive(*this);
    post(kDidBecomeActiveNotification);
}

void Application::resignActive()
{
    if (m_state != State::Active)
        return;
    // The delegate and the observers already read Inactive here, although the callback is named
    // "will".
    m_state = State::Inactive;
    if (auto d = delegate())
        d->willResignActive(*this);
    post(kWillResignActiveNotification);
}

void Application::enterBackground()
{
    if (m_state == State::Background)
        return;
    // From Active this first sends the resign-active pair; from Inactive it sends nothing.
    resignActive();
    m_state = State::Background;
    // Started before the delegate is told, so that tasks it begins in didEnterBackground fall
    // under the new allowance.
    startBackgroundAllowance();
    if (auto d = delegate())
        d->didEnterBackground(*this);
    post(kDidEnterBackgroundNotification);
}

void Application::enterForeground()
{
    // From Background the state passes through Inactive, and the foreground pair is sent before
    // the active pair. From Inactive only the active pair follows, and from Active nothing
    // happens.
    if (m_state == State::Background) {
        m_state = State::Inactive;
        stopBackgroundAllowance();
        if (auto d = delegate())
            d->willEnterForeground(*this);
        post(kWillEnterForegroundNotification);
    }
    becomeActive();
}

void Application::terminate()
{
    if (auto d = delegate())
        d->willTerminate(*this);
    post(kWillTerminateNotification);
}

void Application::receiveMemoryWarning()
{
    if (auto d = delegate())
        d->didReceiveMemoryWarning(*this);
    post(kDidReceiveMemoryWarningNotification);
}

void Application::post(const char* name)
{
    ns::NotificationCenter::defaultCenter().post(name, this);
}

// ---- Background tasks -------------------------------------------------------

double Application::backgroundTaskAllowance()
{
    return ns::Configuration::shared().real("application.backgroundTaskAllowance", 180);
}

BackgroundTaskIdentifier Application::beginBackgroundTask(std::function<void()> expirationHandler)
{
    return m_backgroundTasks.with([&](BackgroundTasks& tasks) {
        // Numbering starts at 1, so kBackgroundTaskInvalid (0) is not handed out.
        BackgroundTaskIdentifier identifier = tasks.next++;
        if (!tasks.allowanceSpent) {
            tasks.live.emplace(identifier, std::move(expirationHandler));
            return identifier;
        }
        // No time left: told to wrap up at once.
        tasks.live.emplace(identifier, nullptr);
        // Posted, because a direct call would run under the lock that endBackgroundTask() needs,
        // and before the caller has its identifier. The empty handler stored above keeps the task
        // counted as live without it being told a second time.
        if (expirationHandler)
            ns::RunLoop::main().post(std::move(expirationHandler));
        return identifier;
    });
}

void Application::endBackgroundTask(BackgroundTaskIdentifier identifier)
{
    // The handler is destroyed outside the lock: what it holds may end tasks.
    std::function<void()> handler;
    m_backgroundTasks.with([&](BackgroundTasks& tasks) {
        // An unknown identifier, or one already ended, leaves the map as it is.
        auto it = tasks.live.find(identifier);
        if (it == tasks.live.end())
            return;
        handler = std::move(it->second);
        tasks.live.erase(it);
    });
}

std::size_t Application::liveBackgroundTaskCount() const
{
    return m_backgroundTasks.with([](const BackgroundTasks& tasks) { return tasks.live.size(); });
}

void Application::startBackgroundAllowance()
{
    std::weak_ptr<bool> alive = m_alive;
    // The closure holds a bare this, so it checks the weak token first. The timer is made before
    // the lock is taken, which keeps run-loop work out of the guarded section.
    auto timer = ns::performAfterDelay(backgroundTaskAllowance(), [this, alive] {
        if (alive.lock())
            expireBackgroundTasks();
    });
    m_backgroundTasks.with([&](BackgroundTasks& tasks) {
        tasks.allowanceTimer = timer;
        tasks.allowanceSpent = false;
    });
}

void Application::stopBackgroundAllowance()
{
    auto timer = m_backgroundTasks.with([](BackgroundTasks& tasks) {
        // Tasks begun from now on keep their handlers for the next stay in the background. Taking
        // the timer id and leaving 0 makes a second stop harmless.
        tasks.allowanceSpent = false;
        return std::exchange(tasks.allowanceTimer, 0);
    });
    if (timer)
        ns::RunLoop::main().cancelTimer(timer);
}

void Application::expireBackgroundTasks()
{
    // Each handler once; it usually ends its task, so none runs under the lock.
    std::vector<std::function<void()>> handlers;
    m_backgroundTasks.with([&](BackgroundTasks& tasks) {
        // The timer has just fired, so its id is forgotten and a later stop has nothing to cancel.
        tasks.allowanceTimer = 0;
        tasks.allowanceSpent = true;
        // Handlers are taken out but the tasks stay live until they are ended. With three live
        // tasks, one without a handler, two handlers run and the count is still three unless they
        // end their tasks.
        for (auto& [identifier, handler] : tasks.live)
            if (handler)
                handlers.push_back(std::exchange(handler, nullptr));
    });
    for (auto& handler : handlers)
        handler();
}

// ---- Windows ----------------------------------------------------------------

std::vector<std::shared_ptr<Window>> Application::windows() const
{
    // Expired windows are skipped here and removed only by the next makeKeyWindow().
    std::vector<std::shared_ptr<Window>> live;
    for (auto& weak : m_windows)
        if (auto window = weak.lock())
            live.push_back(std::move(window));
    return live;
}

void Application::makeKeyWindow(const std::shared_ptr<Window>& window)
{
    // Drops dead windows, then adds this one only if it is not listed. A window made key again
    // keeps its place, so the list order does not show which one is key.
    std::erase_if(m_windows, [](const auto& w) { return w.expired(); });
    if (std::none_of(m_windows.begin(), m_windows.end(), [&](const auto& w) { return w.lock() == window; }))
        m_windows.push_back(window);
    m_keyWindow = window;
}

bool Application::deviceDidTurn(DeviceOrientation orientation)
{
    // The interface turns against the device: held with its left side
    // down, the top of the screen is on the right.
    InterfaceOrientation to;
    switch (orientation) {
    case DeviceOrientation::Portrait: to = InterfaceOrientation::Portrait; break;
    case DeviceOrientation::PortraitUpsideDown: to = InterfaceOrientation::PortraitUpsideDown; break;
    case DeviceOrientation::LandscapeLeft: to = InterfaceOrientation::LandscapeRight; break;
    case DeviceOrientation::LandscapeRight: to = InterfaceOrientation::LandscapeLeft; break;
    default: return false;
    }
    auto window = keyWindow();
    auto shown = window ? window->rootViewController() : nullptr;
    // With no screen to ask, or when the interface already stands this way, no controller is
    // consulted.
    if (!shown || to == m_statusBarOrientation)
        return false;
    // Walks to the end of the presentation chain: if the root presents A and A presents B, B's
    // shown child decides and B gets the rotation calls.
    while (auto presented = shown->presentedViewController())
        shown = presented;
    if (!shown->shownTopViewController().shouldAutorotateToInterfaceOrientation(to))
        return false;
    // Read before the window turns, because endRotation() is given the orientation that was left.
    const InterfaceOrientation from = m_statusBarOrientation;
    // Portrait to upside down is a half turn and takes twice kRotationDuration; portrait to either
    // landscape is a quarter turn and takes it once.
    const double duration = isLandscape(from) == isLandscape(to) ? 2 * ViewController::kRotationDuration
                                                                 : ViewController::kRotationDuration;
    // The order matters: the controller is prepared first, then the window turns and is laid out,
    // and only then does the animation start, with the new layout in place.
    shown->beginRotation(to, duration);
    turnWindow(*window, to);
    window->layoutIfNeeded();
    shown->animateRotation(to, duration);
    shown->endRotation(from);
    return true;
}

// ---- URLs -------------------------------------------------------------------

std::vector<std::string> Application::openableSchemes()
{
    std::vector<std::string> schemes { "http", "https", "tel", "mailto", "sms", "itms-apps" };
    if (auto configured = ns::Configuration::shared().value("application.openableURLSchemes");
        configured && configured->is_array()) {
        // A configured array replaces the defaults altogether, so an empty one leaves no scheme
        // openable. Entries that are not strings are skipped, and the rest are lowercased to match
        // schemeOf(). A setting that is not an array is ignored.
        schemes.clear();
        for (const auto& scheme : *configured)
            if (scheme.is_string())
                schemes.push_back(ns::asciiLowercase(scheme.get<std::string>()));
    }
    return schemes;
}

bool Application::canOpenURL(const std::string& url)
{
    // Recorded before any test, so queries that fail or have no scheme appear too.
    ns::appendRecord(m_canOpenQueries, url);
    std::string scheme = schemeOf(url);
    if (scheme.empty())
        return false;
    // Registered handlers and schemes answered through the exchange count even when the list of
    // openable schemes lacks them.
    if (m_urlHandlers.contains(scheme) || URLSchemeExchange::isAnswered(scheme))
        return true;
    auto schemes = openableSchemes();
    return std::find(schemes.begin(), schemes.end(), scheme) != schemes.end();
}

bool Application::openURL(const std::string& url)
{
    ns::appendRecord(m_openedURLs, url);
    std::string scheme = schemeOf(url);
    auto handler = m_urlHandlers.find(scheme);
    // A registered handler comes first, then another running program, then the list. With the
    // default list, "tel:123" that nobody handles is only recorded, and the answer is true.
    if (handler == m_urlHandlers.end()) {
        if (openInOtherProgram(scheme, url))
            return true;
        auto schemes = openableSchemes();
        return !scheme.empty() && std::find(schemes.begin(), schemes.end(), scheme) != schemes.end();
    }
    // The platform hands the URL over after the call returns.
    std::weak_ptr<bool> alive = m_alive;
    // The closure carries its own copy of the handler, so registering another one before the next
    // turn does not affect this URL. The handler's result is not used, and the caller has already
    // been told true.
    ns::RunLoop::main().post([alive, handler = handler->second, url] {
        if (alive.lock())
            handler(url);
    });
    return true;
}

void Application::registerURLHandler(std::string scheme, URLHandler handler)
{
    // Lowercased because lookups use schemeOf(). Registering a scheme again replaces its handler.
    m_urlHandlers[ns::asciiLowercase(scheme)] = std::move(handler);
}

bool Application::handleIncomingURL(const std::string& url, const std::string& sourceApplication)
{
    // Without a delegate the URL is refused.
    auto d = delegate();
    return d && d->openURL(*this, url, sourceApplication);
}

bool Application::publishURLScheme(const std::string& scheme)
{
    // Goes to the shared application of the moment (tests replace it).
    return URLSchemeExchange::publish(
        scheme, [](const std::string& url, const std::string& source) { shared().handleIncomingURL(url, source); });
}

void Application::publishDeclaredURLSchemes()
{
    ns::Value types = ns::Bundle::main().objectForInfoDictionaryKey("CFBundleURLTypes");
    if (!types.is_array())
        return;
    // Entries of the wrong shape are passed over. The result of each publication is ignored, so a
    // scheme that cannot be published does not hold up the others.
    for (const ns::Value& type : types) {
        const ns::Value* schemes = ns::find(type, "CFBundleURLSchemes");
        if (schemes && schemes->is_array())
            for (const ns::Value& scheme : *schemes)
                if (scheme.is_string())
                    publishURLScheme(scheme.get<std::string>());
    }
}

bool Application::openInOtherProgram(const std::string& scheme, const std::string& url)
{
    return !scheme.empty() && URLSchemeExchange::deliver(scheme, url, ns::Bundle::main().bundleIdentifier());
}

// ---- Local notifications ----------------------------------------------------

void Application::scheduleLocalNotification(LocalNotification notification)
{
    // Overwrites whatever the caller put there. The notification was passed by value, so the
    // caller's own copy does not learn the number; the copies from scheduledLocalNotifications()
    // carry it.
    notification.identifier = m_nextNotificationIdentifier++;
    // A fire date of 1000 when the clock reads 940 gives a delay of 60 seconds.
    double delay = notification.fireDate - ns::Clock::current().now();
    std::uint64_t identifier = notification.identifier;
    std::weak_ptr<bool> alive = m_alive;
    // The closure keeps the identifier, not a position, since other entries may be erased before
    // it fires.
    auto timer = ns::performAfterDelay(delay, [this, alive, identifier] {
        if (alive.lock())
            fireLocalNotification(identifier);
    });
    m_scheduled.push_back({ std::move(notification), timer });
}

void Application::presentLocalNotificationNow(LocalNotification notification)
{
    // Takes the normal scheduling path, so it is listed as scheduled until its timer fires and can
    // still be cancelled until then.
    notification.fireDate = ns::Clock::current().now();
    scheduleLocalNotification(std::move(notification));
}

void Application::cancelLocalNotification(const LocalNotification& notification)
{
    // Only the identifier is compared. A notification that was not scheduled still has 0 and
    // matches nothing, as numbering starts at 1. The timer goes with its entry.
    std::erase_if(m_scheduled, [&](const Scheduled& s) {
        if (s.notification.identifier != notification.identifier)
            return false;
        ns::RunLoop::main().cancelTimer(s.timer);
        return true;
    });
}

void Application::cancelAllLocalNotifications()
{
    for (auto& scheduled : m_scheduled)
        ns::RunLoop::main().cancelTimer(scheduled.timer);
    m_scheduled.clear();
}

std::vector<LocalNotification> Application::scheduledLocalNotifications() const
{
    // Returns copies, so a caller may cancel entries while walking the list.
    std::vector<LocalNotification> list;
    for (auto& scheduled : m_scheduled)
        list.push_back(scheduled.notification);
    return list;
}

void Application::fireLocalNotification(std::uint64_t identifier)
{
    auto it = std::find_if(m_scheduled.begin(), m_scheduled.end(),
        [&](const Scheduled& s) { return s.notification.identifier == identifier; });
    if (it == m_scheduled.end())
        return;
    // Moved out and erased before the delegate is called, which lets the delegate schedule or
    // cancel others without disturbing this entry.
    LocalNotification notification = std::move(it->notification);
    m_scheduled.erase(it);
    ns::appendRecord(m_delivered, notification);
    // In the background the system shows it; only a running screen gets it.
    if (m_state == State::Active)
        if (auto d = delegate())
            d->didReceiveLocalNotification(*this, notification);
}

// ---- Remote notifications ---------------------------------------------------

void Application::registerForRemoteNotifications()
{
    // The flag is set whatever follows. An empty token setting, or one that does not decode as
    // hexadecimal, ends the matter here without telling the delegate.
    m_registeredForRemoteNotifications = true;
    std::string hex = ns::Configuration::shared().string("application.remoteNotificationToken");
    auto token = hex.empty() ? std::nullopt : ns::hexDecode(hex);
    if (!token)
        return;
    std::weak_ptr<bool> alive = m_alive;
    ns::RunLoop::main().post([this, alive, token = ns::Data(token->begin(), token->end())] {
        // The flag is tested again because unregistering before this turn must suppress the
        // delivery.
        if (alive.lock() && m_registeredForRemoteNotifications)
            deliverDeviceToken(token);
    });
}

void Application::deliverDeviceToken(const ns::Data& token)
{
    // The registration flag is not consulted here, so a direct call reaches the delegate even when
    // unregistered.
    if (auto d = delegate())
        d->didRegisterForRemoteNotifications(*this, token);
}

void Application::failRemoteRegistration(const ns::Error& error)
{
    if (auto d = delegate())
        d->didFailToRegisterForRemoteNotifications(*this, error);
}

void Application::deliverRemoteNotification(const ns::Value& userInfo)
{
    // Unlike a fired local notification, this reaches the delegate in any application state and is
    // not recorded.
    if (auto d = delegate())
        d->didReceiveRemoteNotification(*this, userInfo);
}

}  // namespace ui
