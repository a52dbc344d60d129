/*
 * Carries an update check from request to offer. checkUpdate stores the alert's texts and either
 * queues the request or, without an app key, leaves a flag that gotAppkey takes up when the key
 * notification comes. The answer is parsed, kept in the guarded state and passed to the main
 * queue, for the receiver if one is set, else for an alert when it offers an update. A click on
 * the alert comes back here and opens the stored link after a prefix check. The object must be
 * owned by a shared_ptr, since queued work calls shared_from_this.
 */
#include "analytics/CVStatsCheckUpdate.h"

#include "analytics/CVANFormRequest.h"
#include "analytics/CVANLog.h"
#include "analytics/CVANUtil.h"
#include "analytics/CVANUtils.h"
#include "analytics/CVStatsApp.h"
#include "analytics/CVStatsInternal.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/foundation/Text.h"
#include "platform/uikit/Application.h"

namespace {

ns::SharedInstance<CVStatsCheckUpdate> s_sharedCVStatsCheckUpdate;

}  // namespace

std::shared_ptr<CVStatsCheckUpdate> CVStatsCheckUpdate::shared() { return s_sharedCVStatsCheckUpdate.get(); }

void CVStatsCheckUpdate::resetShared() { s_sharedCVStatsCheckUpdate.reset(); }

CVStatsCheckUpdate::CVStatsCheckUpdate()
{
    auto& bundle = ns::Bundle::main();
    m_state.with([&](State& state) {
        state.updateTitle = bundle.localizedString("cvUpdateTitle", "有可用的新版本");
        state.updateCancelButtonTitle = bundle.localizedString("cvUpdateCancel", "忽略此版本");
        state.updateOtherButtonTitles = bundle.localizedString("cvUpdateOK", "访问 Store");
    });
    // The callback goes through shared() and captures nothing, so it holds no pointer that could
    // outlive this object.
    m_observer = ns::NotificationCenter::defaultCenter().addObserver("cvGotAppkeyNotification", nullptr,
                                                                    [](const ns::Notification&) { shared()->gotAppkey(); });
}

CVStatsCheckUpdate::~CVStatsCheckUpdate() { ns::NotificationCenter::defaultCenter().removeObserver(m_observer); }

void CVStatsCheckUpdate::checkUpdate()
{
    // Works on a copy, because the overload enters the guard itself to store the texts.
    State state = m_state.get();
    checkUpdate(state.updateTitle, state.updateCancelButtonTitle, state.updateOtherButtonTitles);
}

void CVStatsCheckUpdate::checkUpdate(std::string title, std::string cancelButtonTitle, std::string otherButtonTitle)
{
    // The key test and the flag share one pass through the guard that gotAppkey also enters, so
    // gotAppkey cannot run between them and miss a check that is about to wait.
    bool waitsForKey = m_state.with([&](State& state) {
        state.updateTitle = std::move(title);
        state.updateCancelButtonTitle = std::move(cancelButtonTitle);
        state.updateOtherButtonTitles = std::move(otherButtonTitle);
        if (!CVStatsApp::shared().appid().empty())
            return false;
        state.checkUpdateJobFlag = true;
        return true;
    });
    if (waitsForKey)
        return;
    // The captured pointer keeps the object alive until the request has run, even if resetShared()
    // drops the shared one meanwhile.
    CVStatsInternal::shared().otherQueue()->async([self = shared_from_this()] { self->checkAppUpdateResult(); });
}

void CVStatsCheckUpdate::checkUpdateWithDelegate(std::function<void(const ns::Value&)> receiver)
{
    // Stored before the check starts, and it stays set: later plain checkUpdate() calls report to
    // it as well. Passing an empty function brings the alert back.
    m_state.with([&](State& state) { state.receiver = std::move(receiver); });
    checkUpdate();
}

void CVStatsCheckUpdate::gotAppkey()
{
    // Reads and clears the flag in one step. Several checks asked for while waiting therefore lead
    // to one request, with the texts of the last, and a second notification does nothing.
    if (!m_state.with([](State& state) { return std::exchange(state.checkUpdateJobFlag, false); }))
        return;
    checkUpdate();
}

void CVStatsCheckUpdate::checkAppUpdateResult()
{
    auto& app = CVStatsApp::shared();
    ns::Value parameters { { "package", CVANUtil::appPackageNameString() },
                           { "current_version", CVANUtil::appVersionString() },
                           { "appkey", app.appid() },
                           { "sdk_type", CVANUtil::sdkTypeString() },
                           { "sdk_version", CVANUtil::sdkVersionString() },
                           { "type", "update" },
                           { "time", CVANUtil::timeString() },
                           { "channel", app.channel() } };
    // Without an answer nothing changes: updateInfo() keeps its last value, and neither receiver
    // nor alert is called.
    if (auto answer = CVANFormRequest::post(CVANFormRequest::urlsFromSettings("analytics.updateUrls"), parameters,
                                            "checkAppUpdate"))
        excuteUpdate(*answer);
}

void CVStatsCheckUpdate::excuteUpdate(const std::string& data)
{
    ns::Value info = readUpdateInfo(data);
    // The receiver is copied out and called later without the guard, so it may itself call
    // updateInfo() or start another check.
    auto receiver = m_state.with([&](State& state) {
        state.updateInfo = info;
        return state.receiver;
    });
    // A receiver gets answers without an update too; only the alert depends on offerOf.
    if (receiver) {
        gcd::Queue::main()->async([receiver, info] { receiver(info); });
        return;
    }
    if (auto offer = offerOf(info))
        gcd::Queue::main()->async([self = shared_from_this(), offer = *offer] { self->appUpdateWithAlert(offer); });
}

ns::Value CVStatsCheckUpdate::readUpdateInfo(std::string_view data)
{
    // Text that does not parse and JSON of another kind, such as [1, 2], both end as an empty
    // object, so the key below can be set.
    auto info = CVANUtils::JSONValue(data).value_or(ns::Value::object());
    if (!info.is_object())
        info = ns::Value::object();
    // Written after parsing, so it replaces a "current_version" the server may have sent.
    info["current_version"] = CVANUtil::appVersionString();
    return info;
}

std::optional<CVStatsCheckUpdate::Offer> CVStatsCheckUpdate::offerOf(const ns::Value& info)
{
    // The comparison is exact: "yes", a boolean true or a missing key offers nothing.
    if (ns::stringForKey(info, "update") != "YES")
        return std::nullopt;
    return Offer { ns::stringForKey(info, "version"), ns::stringForKey(info, "update_log"), ns::stringForKey(info, "path") };
}

void CVStatsCheckUpdate::appUpdateWithAlert(const Offer& offer)
{
    // The link is stored before the alert shows, because the click handler receives only a button
    // index and reads the link from the state.
    State state = m_state.with([&](State& current) {
        current.appHomeUrl = offer.path;
        return current;
    });
    // Title and version are joined without a separator. The delegate is passed as a weak pointer,
    // so the alert need not keep this object alive.
    auto alert = std::make_shared<ui::AlertView>(state.updateTitle + offer.version, offer.updateLog, weak_from_this(),
        state.updateCancelButtonTitle, std::vector<std::string> { state.updateOtherButtonTitles });
    alert->show();
}

bool CVStatsCheckUpdate::isAllowedStoreURL(const std::string& url)
{
    // An empty prefix would match every URL, so a missing setting must refuse all links rather
    // than allow them.
    auto prefix = ns::Configuration::shared().string("analytics.storeUrlPrefix");
    return !prefix.empty() && ns::hasPrefix(prefix, "https://") && ns::hasPrefix(url, prefix);
}

void CVStatsCheckUpdate::alertViewClickedButtonAtIndex(ui::AlertView&, int buttonIndex)
{
    // Index 1 is the single entry of the other-button list, the store button; any other index just
    // closes the alert.
    if (buttonIndex != 1)
        return;
    std::string url = appHomeUrl();
    if (!isAllowedStoreURL(url)) {
        cvanLog("the update's store link is not under the store's address and was not opened: %@", url);
        return;
    }
    ui::Application::shared().openURL(url);
}

std::string CVStatsCheckUpdate::appHomeUrl() const
{
    return m_state.with([](const State& state) { return state.appHomeUrl; });
}

ns::Value CVStatsCheckUpdate::updateInfo() const
{
    return m_state.with([](const State& state) { return state.updateInfo; });
}
