/*
 * Keeps the application shell's settings and runs its two server queries. The clock query stores a
 * pair of times in the user defaults, from which httpUnixTime corrects the device clock. The
 * update check runs from appUpdateCheck through updateReply, which records the update type and
 * address, to an alert; the answer comes back in alertViewClickedButtonAtIndex, which acts on what
 * was recorded. The queries and the alert work asynchronously, so the type and address must stay
 * in place until the user answers.
 */
#include "AFLib/AppSetting.h"

#include "AFLib/AFNetManager.h"
#include "AFLib/AFUtils.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/URL.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Screen.h"

namespace {

ns::SharedInstance<AppSetting> s_sharedAppSetting;

// These two are written together by serverUnixTime: the server's clock and the device's clock when
// that reply came in. Their difference is the offset.
constexpr const char* kServerUnixTime = "QV_SERVER_UNIXTIME";
constexpr const char* kLocalUnixTime = "QV_LOCAL_UNIXTIME";

}  // namespace

std::shared_ptr<AppSetting> AppSetting::manager() { return s_sharedAppSetting.get(); }
void AppSetting::resetManager() { s_sharedAppSetting.reset(); }

// ---- Time pair

ns::Value AppSetting::httpUnixTime() const
{
    ns::UserDefaults& defaults = ns::UserDefaults::standard();
    long long now = AFUtils::localUnixTime();
    long long server = ns::longLongValue(defaults.objectForKey(kServerUnixTime));
    // With server 1000 and local 990 stored, a device time of 1050 gives 1050 - 990 + 1000 = 1060.
    // A stored 0, or nothing readable, leaves the device time alone.
    if (server != 0)
        now = now - ns::longLongValue(defaults.objectForKey(kLocalUnixTime)) + server;
    std::string time = ns::format("%lld", now);
    // "1433205000" gives "205000"; a text of six characters or fewer is used whole.
    std::string timeKey = time.size() > 6 ? time.substr(time.size() - 6) : time;
    return { { "time", time }, { "time_key", timeKey } };
}

void AppSetting::serverUnixTime()
{
    ns::requireMainThread();
    m_appUpdateType = 0;
    std::string url = AFUtils::urlWithQuery(ns::Configuration::shared().string("market.baseUrl"), "/unixtime.php", {});
    // The callback captures nothing, so it still stores the reply if the manager has been reset
    // meanwhile.
    AFNetManager::httpRequestAsync(url, [](std::optional<std::string> body, std::optional<ns::Error> error) {
        ns::UserDefaults& defaults = ns::UserDefaults::standard();
        // The reply is kept as it came; text that is no number reads as 0,
        // which means device time.
        defaults.setObject(error ? "0" : ns::sanitizedUtf8(body.value_or("")), kServerUnixTime);
        // Taken when the reply arrives, not when the request was sent, so it belongs to the same
        // moment as the server time, give or take the reply's travel time.
        defaults.setObject(error ? "0" : ns::format("%lld", AFUtils::localUnixTime()), kLocalUnixTime);
    });
}

// ---- First-run defaults

void AppSetting::launchingDefaultSetting()
{
    ns::UserDefaults& defaults = ns::UserDefaults::standard();
    // The marker is also the first default, so it must stay true: once it reads false, the next
    // call writes all the defaults again.
    if (defaults.boolForKey("K_SET_NEWS_KUAI_XUN"))
        return;
    defaults.setBool(true, "K_SET_NEWS_KUAI_XUN");
    for (const char* key : { "LIVE_REFRESH_HIGH", "LIVE_REFRESH_MIDDLE", "LIVE_REFRESH_LOW", "IS_ACTIVE", "Flage" })
        defaults.setObject("1", key);
}

// ---- Update check

void AppSetting::appUpdateCheck(bool silent)
{
    ns::requireMainThread();
    // Until a new reply sets a type, an alert still open from an earlier check opens nothing.
    m_appUpdateType = 0;
    std::string version = "Pelmora_IPHONE_" + ns::Configuration::shared().string("app.version");
    std::string url = AFUtils::urlWithQuery(ns::Configuration::shared().string("mobileSite.baseUrl"), "/Upgrade.aspx",
                                            { { "ver", version } });
    // The request holds only a weak pointer, so it does not keep the manager alive; a reply that
    // arrives after a reset is logged and dropped.
    std::weak_ptr<AppSetting> weak = weak_from_this();
    AFNetManager::httpRequestAsync(url, [weak, silent](std::optional<std::string> body, std::optional<ns::Error> error) {
        if (error) {
            ns::logf("update check failed: %@", error->localizedDescription());
            return;
        }
        ns::logf("update check reply: %@", ns::sanitizedUtf8(body.value_or("")));
        if (auto self = weak.lock())
            self->updateReply(body.value_or(""), silent);
    });
}

void AppSetting::updateReply(const std::string& reply, bool silent)
{
    // Needs an exact match, whereas the update codes below are matched by prefix. A reply that
    // fits none of them, such as an empty one, leaves the type at 0.
    if (reply == "0") {
        if (!silent)
            showAlert("已经是最新的版本", "取消");
        return;
    }
    // The code, one separator, then the download address.
    if (ns::hasPrefix(reply, "1")) {
        m_appUpdateType = 1;
        // Index 0 is the code and index 1 the separator, so "1|page" yields "page". Type and
        // address are set before the alert shows because the answer reads them.
        m_appUpdateUrl = ns::utf16SubstringFrom(reply, 2);
        showAlert("软件有新版本了,是否要升级?", "取消", { "好" });
    } else if (ns::hasPrefix(reply, "2")) {
        m_appUpdateType = 2;
        m_appUpdateUrl = ns::utf16SubstringFrom(reply, 2);
        // The only button is the cancel one, so a forced update cannot be declined here, and the
        // handler accepts whatever index it gets.
        showAlert("当前软件版本太低,需要升级到新版本!", "好");
    }
}

void AppSetting::showAlert(const std::string& message, std::string cancel, std::vector<std::string> others)
{
    // The manager is handed over as a weak delegate, so the alert does not keep it alive.
    auto alert = std::make_shared<ui::AlertView>(ns::Bundle::main().localizedString("APP_NAME"), message,
                                                 weak_from_this(), std::move(cancel), std::move(others));
    alert->show();
}

void AppSetting::alertViewClickedButtonAtIndex(ui::AlertView&, int buttonIndex)
{
    if (!(m_appUpdateType == 2 || (m_appUpdateType == 1 && buttonIndex == 1)))
        return;
    // The address comes from a plain reply: only a web page is ever opened,
    // and only through the platform, never another scheme or a program.
    auto url = net::URL::fromString(m_appUpdateUrl);
    if (!url || (url->scheme() != "http" && url->scheme() != "https")) {
        ns::log("AppSetting: download address refused");
        return;
    }
    ui::Application::shared().openURL(url->absoluteString());
}

// ---- Screen

float AppSetting::appScreenHeight()
{
    // 0 stands for not worked out yet. The height is then kept until mainScreenSize is called
    // again.
    if (m_screenHeight == 0)
        mainScreenSize();
    return m_screenHeight;
}

void AppSetting::mainScreenSize()
{
    float height = static_cast<float>(ui::Screen::main().bounds().height());
    // floatValue reads the leading number: "6.1" is below 7, so a 480-point screen gives 460.
    if (ns::floatValue(ui::Device::current().systemVersion()) < 7.0f)
        height -= 20.0f;
    m_screenHeight = height;
}
