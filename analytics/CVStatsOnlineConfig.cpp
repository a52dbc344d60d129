#include "analytics/CVStatsOnlineConfig.h"

#include "analytics/CVANFormRequest.h"
#include "analytics/CVANLog.h"
#include "analytics/CVANUtil.h"
#include "analytics/CVANUtils.h"
#include "analytics/CVStatsApp.h"
#include "analytics/CVStatsInternal.h"
#include "analytics/CVStatsJob.h"
#include "platform/dispatch/Queue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/foundation/UserDefaults.h"

namespace {

ns::SharedInstance<CVStatsOnlineConfig> s_sharedCVStatsOnlineConfig;

ns::UserDefaults& defaults() { return ns::UserDefaults::standard(); }

ns::Value adRequestValue()
{
    auto stored = defaults().objectForKey("ad_request");
    return stored.is_null() ? ns::Value(1) : stored;
}

}  // namespace

CVStatsOnlineConfig& CVStatsOnlineConfig::shared() { return *s_sharedCVStatsOnlineConfig.get(); }

void CVStatsOnlineConfig::resetShared() { s_sharedCVStatsOnlineConfig.reset(); }

CVStatsOnlineConfig::CVStatsOnlineConfig()
{
    m_observer = ns::NotificationCenter::defaultCenter().addObserver(kGotAppkeyNotification, nullptr,
                                                                    [](const ns::Notification&) { shared().gotAppkey(); });
}

CVStatsOnlineConfig::~CVStatsOnlineConfig() { ns::NotificationCenter::defaultCenter().removeObserver(m_observer); }

void CVStatsOnlineConfig::updateOnlineConfig()
{
    bool waitsForKey = m_state.with([](State& state) {
        state.shouldGetAdURL = false;
        if (!CVStatsApp::shared().appid().empty())
            return false;
        // Asked for before start-up: runs once the key arrives.
        state.updateOnlineConfigJobFlag = true;
        return true;
    });
    if (waitsForKey)
        return;
    CVStatsInternal::shared().otherQueue()->async([self = shared_from_this()] { self->runUpdateOnlineConfig(); });
}

void CVStatsOnlineConfig::gotAppkey()
{
    if (!m_state.with([](State& state) { return std::exchange(state.updateOnlineConfigJobFlag, false); }))
        return;
    updateOnlineConfig();
}

ns::Value CVStatsOnlineConfig::getConfigParams() const
{
    auto params = defaults().objectForKey("online_params");
    cvanLog("(online_params) %@", params.is_null() ? std::string("(null)") : params.dump());
    return params;
}

std::optional<std::string> CVStatsOnlineConfig::getConfigParams(const std::string& key) const
{
    auto params = defaults().objectForKey("online_params");
    if (!params.is_object() || !params.contains(key))
        return std::nullopt;
    const auto& value = params[key];
    return value.is_string() ? value.get<std::string>() : value.dump();
}

std::string CVStatsOnlineConfig::getAdURLFromServer()
{
    m_state.with([](State& state) { state.shouldGetAdURL = true; });
    if (CVStatsApp::shared().appid().empty()) {
        ns::log("Corvane: 请在 [CVStats startWithAppkey:] 之后调用 [CVStats getAdURL]");
        return "";
    }
    runUpdateOnlineConfig();
    return m_state.with([](const State& state) { return state.adURL; });
}

void CVStatsOnlineConfig::runUpdateOnlineConfig()
{
    auto& app = CVStatsApp::shared();
    ns::Value parameters { { "package", CVANUtil::appPackageNameString() },
                           { "sdk_version", CVANUtil::sdkVersionString() },
                           { "appkey", app.appid() },
                           { "sdk_type", CVANUtil::sdkTypeString() },
                           { "type", "online_config" },
                           { "ad_request", adRequestValue() },
                           { "channel", app.channel() },
                           { "time", CVANUtil::timeString() } };
    auto policy = defaults().objectForKey(CVStatsApp::kReportPolicyKey);
    if (!policy.is_null())
        parameters["report_policy"] = policy;
    auto lastConfigTime = defaults().objectForKey("last_config_time");
    if (!lastConfigTime.is_null())
        parameters["last_config_time"] = lastConfigTime;
    if (auto answer = CVANFormRequest::post(CVANFormRequest::urlsFromSettings("analytics.onlineConfigUrls"), parameters,
                                            "OnlineConfig"))
        executeData(*answer);
    gcd::Queue::main()->async([] {
        ns::NotificationCenter::defaultCenter().post(kFinishedNotification, &shared(),
                                                     ns::UserDefaults::standard().objectForKey("online_params"));
    });
}

void CVStatsOnlineConfig::executeData(const std::string& data)
{
    auto answer = CVANUtils::JSONValue(data).value_or(ns::Value::object());
    updateUserDefaults(answer);
    bool fetchAd = m_state.with([](State& state) {
        if (!state.shouldGetAdURL)
            state.adURL.clear();
        return state.shouldGetAdURL;
    });
    if (fetchAd)
        prepareFetchAdURL(answer);
}

void CVStatsOnlineConfig::updateUserDefaults(const ns::Value& answer)
{
    if (!answer.is_object())
        return;
    if (answer.contains("report_policy")) {
        auto policy = static_cast<int>(CVANUtils::getIntergerFromDictionary(answer, "report_policy"));
        CVStatsApp::storeReportPolicy(policy);
        CVStatsApp::shared().setReportPolicy(policy);
    }
    if (answer.contains("report_interval")) {
        auto interval = CVANUtils::getIntergerFromDictionary(answer, "report_interval");
        if (interval < 10 || interval > 86400)
            interval = 10;
        defaults().setInteger(interval, CVStatsJob::kReportIntervalKey);
        CVStatsApp::shared().setLogSendInterval(static_cast<double>(interval));
    }
    if (answer.contains("ad_request"))
        defaults().setObject(answer["ad_request"], "ad_request");
    if (answer.value("config_update", std::string()) == "Yes") {
        if (answer.contains("last_config_time"))
            defaults().setObject(answer["last_config_time"], "last_config_time");
        if (answer.contains("online_params"))
            defaults().setObject(answer["online_params"], "online_params");
    }
    defaults().synchronize();
}

void CVStatsOnlineConfig::prepareFetchAdURL(const ns::Value& answer)
{
    auto adRequest = answer.is_object() && answer.contains("ad_request")
        ? CVANUtils::getIntergerFromDictionary(answer, "ad_request")
        : CVANUtils::getIntergerFromDictionary(ns::Value { { "v", adRequestValue() } }, "v");
    std::string url;
    if (adRequest >= 1) {
        auto& app = CVStatsApp::shared();
        ns::Value parameters { { "appkey", app.appid() },
                               { "device_id", CVANUtil::sharedUDIDString() },
                               { "mc", CVANUtil::deviceMacAddressString() },
                               { "os_version", CVANUtil::osVersionString() },
                               { "sdk_type", CVANUtil::sdkTypeString() },
                               { "sdk_version", CVANUtil::sdkVersionString() },
                               { "channel", app.channel() },
                               { "ad_request", adRequestValue() },
                               { "protocol_version", "1" } };
        if (auto aid = CVANUtil::idfa(); !aid.empty())
            parameters["aid"] = aid;
        auto adUrls = CVANFormRequest::urlsFromSettings("analytics.adUrl");
        if (adUrls.size() > 1)
            adUrls.resize(1);  // one endpoint, no fallback
        if (auto data = CVANFormRequest::post(adUrls, parameters, "AdService")) {
            auto ad = CVANUtils::JSONValue(*data).value_or(ns::Value::object());
            if (CVANUtils::getIntergerFromDictionary(ad, "status") == 0 && CVANUtils::getIntergerFromDictionary(ad, "count") >= 1
                && ad["ad_urls"].is_array() && !ad["ad_urls"].empty() && ad["ad_urls"][0].is_string())
                url = ad["ad_urls"][0].get<std::string>();
        }
    }
    m_state.with([&](State& state) { state.adURL = url; });
}
