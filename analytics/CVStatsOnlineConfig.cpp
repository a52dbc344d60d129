/*
 * Asks the analytics server for settings, stores what it accepts in the user defaults and applies
 * the policy and the interval to the running client. updateOnlineConfig queues the request and
 * getAdURLFromServer makes it on the calling thread; both go through runUpdateOnlineConfig, which
 * hands an answer to executeData and then announces the end on the main queue. The shouldGetAdURL
 * flag in the guarded state tells executeData whether an advertising request must follow. An
 * update asked for without an app key leaves a second flag there, which gotAppkey consumes when
 * the key notification comes.
 */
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

#include <algorithm>
#include <climits>

namespace {

ns::SharedInstance<CVStatsOnlineConfig> s_sharedCVStatsOnlineConfig;

ns::UserDefaults& defaults() { return ns::UserDefaults::standard(); }

// Gives 1 when nothing is stored, which passes the test in prepareFetchAdURL, so advertising
// counts as wanted until an answer stores something else.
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
    // The callback goes through shared() and does not capture this, so it acts on the instance
    // that is current when the key arrives. The token is kept for the destructor.
    m_observer = ns::NotificationCenter::defaultCenter().addObserver(kGotAppkeyNotification, nullptr,
                                                                    [](const ns::Notification&) { shared().gotAppkey(); });
}

CVStatsOnlineConfig::~CVStatsOnlineConfig() { ns::NotificationCenter::defaultCenter().removeObserver(m_observer); }

void CVStatsOnlineConfig::updateOnlineConfig()
{
    // The key is tested and the flag raised in one guarded step. CVStatsSession stores the key
    // before it posts the notification, so an update either sees the key here or has raised its
    // flag by the time gotAppkey looks.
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
    // The job holds a shared pointer, so a resetShared before it runs does not destroy the
    // instance under it.
    CVStatsInternal::shared().otherQueue()->async([self = shared_from_this()] { self->runUpdateOnlineConfig(); });
}

void CVStatsOnlineConfig::gotAppkey()
{
    // The flag is read and lowered in one step, so a second notification finds it down and starts
    // nothing.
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
    // Text comes back as it is, other kinds as their JSON text: a stored 5 gives "5".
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
    // Runs on the calling thread and returns after both requests, so the URL is already in the
    // state when it is read below. Callers wait for the network.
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
    // A setting that was never stored is left out of the request, not sent as null.
    auto policy = defaults().objectForKey(CVStatsApp::kReportPolicyKey);
    if (!policy.is_null())
        parameters["report_policy"] = policy;
    auto lastConfigTime = defaults().objectForKey("last_config_time");
    if (!lastConfigTime.is_null())
        parameters["last_config_time"] = lastConfigTime;
    if (auto answer = CVANFormRequest::post(CVANFormRequest::urlsFromSettings("analytics.onlineConfigUrls"), parameters,
                                            "OnlineConfig"))
        executeData(*answer);
    // Posted whether or not the server answered. The parameters are read inside the block, after
    // executeData has stored the new ones.
    gcd::Queue::main()->async([] {
        ns::NotificationCenter::defaultCenter().post(kFinishedNotification, &shared(),
                                                     ns::UserDefaults::standard().objectForKey("online_params"));
    });
}

void CVStatsOnlineConfig::executeData(const std::string& data)
{
    Answer answer = readAnswer(data);
    // Stored before the advertising request, because that request sends the stored "ad_request",
    // which must already be the answered one.
    updateUserDefaults(answer);
    bool fetchAd = m_state.with([](State& state) {
        if (!state.shouldGetAdURL)
            state.adURL.clear();
        return state.shouldGetAdURL;
    });
    if (fetchAd)
        prepareFetchAdURL(answer.adRequest);
}

CVStatsOnlineConfig::Answer CVStatsOnlineConfig::readAnswer(std::string_view data)
{
    // Unreadable text, or JSON that is not a dictionary, gives an answer with no field set, which
    // changes no setting.
    Answer answer;
    auto json = CVANUtils::JSONValue(data);
    if (!json || !json->is_object())
        return answer;
    answer.reportPolicy = CVANUtils::integerFromDictionary(*json, "report_policy");
    // An interval out of range becomes 10, not the nearest bound: 5 and 90000 both give 10, while
    // 600 stays 600.
    if (auto interval = CVANUtils::integerFromDictionary(*json, "report_interval"))
        answer.reportInterval = *interval < 10 || *interval > 86400 ? 10 : *interval;
    // The integer is only a test that the field is readable; the field itself is kept in the kind
    // the server sent.
    if (CVANUtils::integerFromDictionary(*json, "ad_request"))
        answer.adRequest = (*json)["ad_request"];
    if (ns::stringForKey(*json, "config_update") == "Yes") {
        if (const ns::Value* time = ns::find(*json, "last_config_time"); time && !time->is_null())
            answer.lastConfigTime = *time;
        if (const ns::Value* params = ns::find(*json, "online_params"); params && params->is_object())
            answer.onlineParams = *params;
    }
    return answer;
}

std::string CVStatsOnlineConfig::readAdURL(std::string_view data)
{
    auto ad = CVANUtils::JSONValue(data);
    // The status must be present and 0: an absent one is an empty optional, which differs from 0
    // and refuses the answer. An absent count is taken as 0 and refused too.
    if (!ad || CVANUtils::integerFromDictionary(*ad, "status") != 0
        || CVANUtils::integerFromDictionary(*ad, "count").value_or(0) < 1)
        return "";
    const ns::Value* urls = ns::find(*ad, "ad_urls");
    if (!urls || !urls->is_array() || urls->empty() || !(*urls)[0].is_string())
        return "";
    return (*urls)[0].get<std::string>();
}

void CVStatsOnlineConfig::updateUserDefaults(const Answer& answer)
{
    if (answer.reportPolicy) {
        // The answer holds a wider type than the policy: 3000000000 becomes 2147483647 and does
        // not wrap.
        auto policy = static_cast<int>(std::clamp<long long>(*answer.reportPolicy, INT_MIN, INT_MAX));
        CVStatsApp::storeReportPolicy(policy);
        CVStatsApp::shared().setReportPolicy(policy);
    }
    if (answer.reportInterval) {
        defaults().setInteger(*answer.reportInterval, CVStatsJob::kReportIntervalKey);
        CVStatsApp::shared().setLogSendInterval(static_cast<double>(*answer.reportInterval));
    }
    // A field missing from the answer is not written, so the value stored earlier stays.
    if (answer.adRequest)
        defaults().setObject(*answer.adRequest, "ad_request");
    if (answer.lastConfigTime)
        defaults().setObject(*answer.lastConfigTime, "last_config_time");
    if (answer.onlineParams)
        defaults().setObject(*answer.onlineParams, "online_params");
    defaults().synchronize();
}

void CVStatsOnlineConfig::prepareFetchAdURL(const std::optional<ns::Value>& answeredAdRequest)
{
    ns::Value adRequest { { "ad_request", answeredAdRequest.value_or(adRequestValue()) } };
    std::string url;
    // The answered value decides, else the stored one, else 1. A value that cannot be read also
    // counts as 1, so only a readable value below 1, such as 0, skips the request.
    if (CVANUtils::integerFromDictionary(adRequest, "ad_request").value_or(1) >= 1) {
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
        if (auto data = CVANFormRequest::post(adUrls, parameters, "AdService"))
            url = readAdURL(*data);
    }
    // Written on each path, so a skipped or failed request replaces an earlier URL with the empty
    // text. The network call stays outside the guarded step.
    m_state.with([&](State& state) { state.adURL = url; });
}
