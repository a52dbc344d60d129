/*
 * Ties the push client to the application's life cycle. A single State, built on first use,
 * remembers the current message, the device token and the running session, and its observers call
 * startApp on activation and stopApp on resigning or terminating. Launch options and incoming
 * notifications only set the current message; startApp then reports the click and starts timing,
 * and stopApp stores the elapsed time and forgets the message. Nothing locks the State, so the
 * entry points that use it mostly require the main thread. Tag and alias calls pass straight on to
 * CVPNetworkLogic.
 */
#include "push/CVPush.h"

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Device.h"
#include "push/CVPAlertView.h"
#include "push/CVPCoreData.h"
#include "push/CVPInstallation.h"
#include "push/CVPIntermediateLogic.h"
#include "push/CVPMessage.h"
#include "push/CVPSession.h"
#include "push/CVPushSharedUDID.h"
#include "push/CVPushUtils.h"

#include <memory>
#include <vector>

// The message, the session and `tokenRegistering` last until stopApp; the token and the last
// reported click id outlive it and go only with the State itself.
struct CVPush::State {
    std::optional<CVPMessage> curMessage;
    std::optional<CVPSession> curSession;
    ns::Data curToken;
    // True once `curToken` has been handed on during this active period; it keeps startApp from
    // handing it on twice.
    bool tokenRegistering { false };
    // Read and written only by sendClickReportForRemoteNotification.
    std::string lastClickMsgId;
    std::vector<ns::ObserverToken> observers;
    std::shared_ptr<CVPAlertView> alert;

    // Without this the callbacks would stay registered, and the next notification would build a
    // new State through state().
    ~State()
    {
        for (const ns::ObserverToken& token : observers)
            ns::NotificationCenter::defaultCenter().removeObserver(token);
    }
};

namespace {

// "8.0.1" against "8.0", component by component as numbers.
bool versionAtLeast(const std::string& version, const std::string& minimum)
{
    const std::vector<std::string> have = ns::split(version, ".");
    const std::vector<std::string> want = ns::split(minimum, ".");
    // Missing components count as 0, so "8" meets "8.0". Comparing numbers matters from 10 on:
    // "10.0" is at least "8.0", though as text it would sort before it.
    for (std::size_t i = 0; i < std::max(have.size(), want.size()); ++i) {
        const long long a = i < have.size() ? ns::integerValue(ns::Value(have[i])) : 0;
        const long long b = i < want.size() ? ns::integerValue(ns::Value(want[i])) : 0;
        if (a != b)
            return a > b;
    }
    return true;
}

// Holds the one State in a pointer rather than directly, so that resetForTesting can destroy it
// and state() can build another.
std::unique_ptr<CVPush::State>& slot()
{
    static std::unique_ptr<CVPush::State> state;
    return state;
}

}  // namespace

CVPush::State& CVPush::state()
{
    // The slot is filled before anything else is called, so a nested call of state() finds it. The
    // observers are registered only here, once for each State.
    if (!slot()) {
        slot() = std::make_unique<State>();
        CVPInstallation::currentInstallation();
        CVPCoreData::sharedInstance();
        ns::NotificationCenter& center = ns::NotificationCenter::defaultCenter();
        const void* application = &ui::Application::shared();
        slot()->observers = {
            center.addObserver(ui::Application::kDidBecomeActiveNotification, application, [](const ns::Notification&) { startApp(); }),
            center.addObserver(ui::Application::kWillResignActiveNotification, application, [](const ns::Notification&) { stopApp(); }),
            center.addObserver(ui::Application::kWillTerminateNotification, application, [](const ns::Notification&) { stopApp(); }),
        };
    }
    return *slot();
}

void CVPush::resetForTesting()
{
    // Destroying the State also removes its observers; the next use of state() registers new ones.
    slot().reset();
    CVPInstallation::resetCurrentInstallation();
}

void CVPush::startWithAppkey(const std::string& appKey, const ns::Value& launchOptions)
{
    ns::requireMainThread();
    State& s = state();
    CVPInstallation::currentInstallation().setAppKey(appKey);
    // Launch options that aren't an object are never searched; they count as a start without a
    // notification.
    const ns::Value* payload = launchOptions.is_object() ? ns::find(launchOptions, kLaunchOptionsRemoteNotificationKey) : nullptr;
    if (payload && payload->is_object()) {
        // Only remembered here: the click is reported by startApp, when the application becomes
        // active.
        s.curMessage = CVPMessage(*payload);
        CVPushUtils::outLog("payload is [%@]", *payload);
    } else {
        CVPushUtils::outLog("launchOptions is nil or class [%@] not NSDictionary", payload ? payload->type_name() : "nil");
    }
    // Every request carries the identifier; work it out now, on the main
    // thread, rather than first on a background queue.
    CVPushSharedUDID::value();
}

void CVPush::registerForRemoteNotificationTypes(unsigned types)
{
    ns::requireMainThread();
    CVPInstallation::currentInstallation().setRegisterRemoteNotificationTypes(types);
    ui::Application::shared().registerForRemoteNotifications();
}

void CVPush::registerRemoteNotificationAndUserNotificationSettings(const ns::Value& settings)
{
    ns::requireMainThread();
    // Below 8.0 the call does nothing at all, not even the plain registration. "8.0.1" passes
    // because its third component is compared with 0.
    if (!versionAtLeast(ui::Device::current().systemVersion(), "8.0"))
        return;
    ui::Application::shared().registerForRemoteNotifications();
    ui::Application::shared().registerUserNotificationSettings(settings);
}

void CVPush::unregisterForRemoteNotifications() { ui::Application::shared().unregisterForRemoteNotifications(); }

void CVPush::registerDeviceToken(const ns::Data& token)
{
    ns::requireMainThread();
    State& s = state();
    // Kept so that startApp can hand the token on again in later active periods. Setting the flag
    // stops it from doing so in the current one.
    s.curToken = token;
    s.tokenRegistering = true;
    CVPIntermediateLogic::registerDeviceToken(token);
}

void CVPush::didReceiveRemoteNotification(const ns::Value& userInfo)
{
    ns::requireMainThread();
    State& s = state();
    s.curMessage = CVPMessage(userInfo);
    // A copy, because the alert's callback may run after stopApp has cleared the current message.
    const CVPMessage message = *s.curMessage;
    // A message without an id stays the current one, but startApp tests for the id as well and
    // won't report it.
    if (!message.isFromCorvane()) {
        CVPushUtils::outLog("didReceiveRemoteNotification return,because of userInfo did't have corvane msgid!");
        return;
    }
    if (ui::Application::shared().applicationState() != ui::Application::State::Active)
        return;  // opened by the user: reported when the application becomes active
    CVPushUtils::outLog("msg incoming![%@]", message.description());
    if (!CVPInstallation::currentInstallation().autoAlert())
        return;
    const ns::Bundle& bundle = ns::Bundle::main();
    // The State keeps the alert. The callback ignores which button was pressed: any answer it
    // receives counts as a click.
    s.alert = CVPAlertView::showWithTitle(
        bundle.localizedString("Notification", ""), message.alert.value_or(""),
        [message](int) { CVPIntermediateLogic::prepareForClickReport(message); }, bundle.localizedString("OK", ""));
}

void CVPush::sendClickReportForRemoteNotification(const ns::Value& userInfo)
{
    ns::requireMainThread();
    State& s = state();
    const CVPMessage message(userInfo);
    // Compares with the last id only: A, A is reported once, but A, B, A three times.
    if (message.isFromCorvane() && message.msgId != s.lastClickMsgId) {
        s.lastClickMsgId = message.msgId;
        CVPIntermediateLogic::prepareForClickReport(message);
    } else {
        CVPushUtils::outLog("Sorry,your corvane msg click has already being reported!");
    }
}

void CVPush::startApp()
{
    State& s = state();
    if (CVPInstallation::currentInstallation().badgeClear())
        ui::Application::shared().setApplicationIconBadgeNumber(0);
    // Hands a known token on once for each active period, since stopApp clears the flag. On a
    // first start there is no token yet and this is skipped.
    if (!s.curToken.empty() && !s.tokenRegistering) {
        s.tokenRegistering = true;
        CVPIntermediateLogic::registerDeviceToken(s.curToken);
    }
    if (s.curMessage && s.curMessage->isFromCorvane()) {
        // Under policy 2 no session is started, so stopApp will have no duration to store; the
        // message is handed on all the same.
        if (s.curMessage->clickPolicy != 2) {
            s.curSession = CVPSession(*s.curMessage);
            s.curSession->startSession();
        }
        CVPIntermediateLogic::prepareForClickReport(*s.curMessage);
        return;
    }
    // Without a click of its own, an activation still sends records left in the cache; when there
    // are none, no request is made.
    CVPNetworkLogic::sendClickMsgId(std::nullopt, std::nullopt, nullptr);
}

// May run twice in a row, on resigning and then on terminating. The second call finds no session
// and stores nothing more.
void CVPush::stopApp()
{
    State& s = state();
    if (s.curSession && s.curSession->stopSession()) {
        CVPCoreData& data = CVPCoreData::sharedInstance();
        // A session started at 100 and stopped at 160 is stored with a duration of 60, under the
        // message's own id and time stamp.
        data.saveMsgId(s.curSession->message().msgId, s.curSession->message().ts, s.curSession->duration());
        // Queued rather than run here, with a shared pointer that keeps the data alive until the
        // block has run.
        data.msgCacheQueue()->async([data = data.shared_from_this()] { data->sync(); });
    }
    s.curMessage.reset();
    s.curSession.reset();
    // Lets the next startApp hand the token on again.
    s.tokenRegistering = false;
}

// The location goes into the header of later requests until a register, launch or click report
// succeeds and clears it.
void CVPush::setLocation(const CVPLocation& location)
{
    ns::requireMainThread();
    CVPCoreData::sharedInstance().setLocation(location);
    CVPCoreData::sharedInstance().sync();
}

void CVPush::setLogEnabled(bool enabled) { CVPushUtils::setOpenLog(enabled); }
// state() is called for its effect: if no State exists yet, it builds one and registers the
// observers before the setting is written. setAutoAlert does the same.
void CVPush::setBadgeClear(bool clear) { state(); CVPInstallation::currentInstallation().setBadgeClear(clear); }
void CVPush::setAutoAlert(bool autoAlert) { state(); CVPInstallation::currentInstallation().setAutoAlert(autoAlert); }
void CVPush::setChannel(const std::string& channel) { CVPInstallation::currentInstallation().setChannel(channel); }
void CVPush::setUniqueID(const std::string& uniqueId) { CVPInstallation::currentInstallation().setUniqueId(uniqueId); }

void CVPush::getTags(CVPNetworkLogic::TagsResponse response) { CVPNetworkLogic::getTags(std::move(response)); }
void CVPush::addTag(const ns::Value& tags, CVPNetworkLogic::TagResponse response) { CVPNetworkLogic::addTag(tags, std::move(response)); }
void CVPush::removeTag(const ns::Value& tags, CVPNetworkLogic::TagResponse response) { CVPNetworkLogic::removeTag(tags, std::move(response)); }
void CVPush::removeAllTags(CVPNetworkLogic::TagResponse response) { CVPNetworkLogic::removeAllTags(std::move(response)); }
void CVPush::addAlias(const std::string& name, const std::string& type, CVPNetworkLogic::Response response)
{
    // A refused alias call answers before it returns, so requiring the main thread keeps that
    // callback there too.
    ns::requireMainThread();
    CVPNetworkLogic::addAlias(name, type, std::move(response));
}
void CVPush::setAlias(const std::string& name, const std::string& type, CVPNetworkLogic::Response response)
{
    ns::requireMainThread();
    CVPNetworkLogic::setAlias(name, type, std::move(response));
}
void CVPush::removeAlias(const std::string& name, const std::string& type, CVPNetworkLogic::Response response)
{
    ns::requireMainThread();
    CVPNetworkLogic::removeAlias(name, type, std::move(response));
}
