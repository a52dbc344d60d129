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
#include "platform/foundation/Text.h"
#include "platform/uikit/Application.h"

namespace {

std::mutex& sharedMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<CVStatsCheckUpdate>& sharedChecker()
{
    static std::shared_ptr<CVStatsCheckUpdate> checker;
    return checker;
}

}  // namespace

std::shared_ptr<CVStatsCheckUpdate> CVStatsCheckUpdate::shared()
{
    std::lock_guard lock(sharedMutex());
    if (!sharedChecker())
        sharedChecker() = std::make_shared<CVStatsCheckUpdate>();
    return sharedChecker();
}

void CVStatsCheckUpdate::resetShared()
{
    std::lock_guard lock(sharedMutex());
    sharedChecker().reset();
}

CVStatsCheckUpdate::CVStatsCheckUpdate()
{
    auto& bundle = ns::Bundle::main();
    m_updateTitle = bundle.localizedString("cvUpdateTitle", "有可用的新版本");
    m_updateCancelButtonTitle = bundle.localizedString("cvUpdateCancel", "忽略此版本");
    m_updateOtherButtonTitles = bundle.localizedString("cvUpdateOK", "访问 Store");
    m_observer = ns::NotificationCenter::defaultCenter().addObserver("cvGotAppkeyNotification", nullptr,
                                                                    [](const ns::Notification&) { shared()->gotAppkey(); });
}

CVStatsCheckUpdate::~CVStatsCheckUpdate() { ns::NotificationCenter::defaultCenter().removeObserver(m_observer); }

void CVStatsCheckUpdate::checkUpdate()
{
    std::string title, cancel, other;
    {
        std::lock_guard lock(m_mutex);
        title = m_updateTitle;
        cancel = m_updateCancelButtonTitle;
        other = m_updateOtherButtonTitles;
    }
    checkUpdate(title, cancel, other);
}

void CVStatsCheckUpdate::checkUpdate(std::string title, std::string cancelButtonTitle, std::string otherButtonTitle)
{
    {
        std::lock_guard lock(m_mutex);
        m_updateTitle = std::move(title);
        m_updateCancelButtonTitle = std::move(cancelButtonTitle);
        m_updateOtherButtonTitles = std::move(otherButtonTitle);
        if (CVStatsApp::shared().appid().empty()) {
            m_checkUpdateJobFlag = true;
            return;
        }
    }
    CVStatsInternal::shared().otherQueue()->async([self = shared_from_this()] { self->checkAppUpdateResult(); });
}

void CVStatsCheckUpdate::checkUpdateWithDelegate(std::function<void(const ns::Value&)> receiver)
{
    {
        std::lock_guard lock(m_mutex);
        m_receiver = std::move(receiver);
    }
    checkUpdate();
}

void CVStatsCheckUpdate::gotAppkey()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_checkUpdateJobFlag)
            return;
        m_checkUpdateJobFlag = false;
    }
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
    if (auto answer = CVANFormRequest::post(CVANFormRequest::urlsFromSettings("analytics.updateUrls"), parameters,
                                            "checkAppUpdate"))
        excuteUpdate(*answer);
}

void CVStatsCheckUpdate::excuteUpdate(const std::string& data)
{
    auto info = CVANUtils::JSONValue(data).value_or(ns::Value::object());
    if (!info.is_object())
        info = ns::Value::object();
    info["current_version"] = CVANUtil::appVersionString();
    std::function<void(const ns::Value&)> receiver;
    {
        std::lock_guard lock(m_mutex);
        m_updateInfo = info;
        receiver = m_receiver;
    }
    if (receiver) {
        gcd::Queue::main()->async([receiver, info] { receiver(info); });
        return;
    }
    if (info.value("update", std::string()) == "YES")
        gcd::Queue::main()->async([self = shared_from_this(), info] { self->appUpdateWithAlert(info); });
}

void CVStatsCheckUpdate::appUpdateWithAlert(const ns::Value& answer)
{
    std::string title, cancel, other;
    {
        std::lock_guard lock(m_mutex);
        m_appHomeUrl = answer.value("path", std::string());
        title = m_updateTitle + answer.value("version", std::string());
        cancel = m_updateCancelButtonTitle;
        other = m_updateOtherButtonTitles;
    }
    auto alert = std::make_shared<ui::AlertView>(title, answer.value("update_log", std::string()), weak_from_this(), cancel,
                                                 std::vector<std::string> { other });
    alert->show();
}

bool CVStatsCheckUpdate::isAllowedStoreURL(const std::string& url)
{
    auto prefix = ns::Configuration::shared().string("analytics.storeUrlPrefix");
    return !prefix.empty() && ns::hasPrefix(prefix, "https://") && ns::hasPrefix(url, prefix);
}

void CVStatsCheckUpdate::alertViewClickedButtonAtIndex(ui::AlertView&, int buttonIndex)
{
    if (buttonIndex != 1)
        return;
    std::string url;
    {
        std::lock_guard lock(m_mutex);
        url = m_appHomeUrl;
    }
    if (!isAllowedStoreURL(url)) {
        cvanLog("the update's store link is not under the store's address and was not opened: %@", url);
        return;
    }
    ui::Application::shared().openURL(url);
}

ns::Value CVStatsCheckUpdate::updateInfo() const
{
    std::lock_guard lock(m_mutex);
    return m_updateInfo;
}
