#include "analytics/CVStatsApp.h"

#include "analytics/CVANProtocolData.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"

CVStatsApp& CVStatsApp::shared()
{
    static CVStatsApp instance;
    return instance;
}

CVStatsApp::CVStatsApp() : m_appVersion(CVANProtocolData::appBundleVersionString()) {}

std::string CVStatsApp::appid() const
{
    std::lock_guard lock(m_mutex);
    return m_appid;
}

void CVStatsApp::setAppid(std::string appid)
{
    std::lock_guard lock(m_mutex);
    m_appid = std::move(appid);
}

std::string CVStatsApp::appVersion() const
{
    std::lock_guard lock(m_mutex);
    return m_appVersion;
}

void CVStatsApp::setAppVersion(std::string version)
{
    if (ns::trimWhitespace(version).empty())
        return;
    std::lock_guard lock(m_mutex);
    m_appVersion = std::move(version);
}

std::string CVStatsApp::channel() const
{
    std::lock_guard lock(m_mutex);
    return m_channel;
}

void CVStatsApp::setChannel(std::string channel)
{
    std::lock_guard lock(m_mutex);
    m_channel = std::move(channel);
}

bool CVStatsApp::logEnabled() const
{
    std::lock_guard lock(m_mutex);
    return m_logEnabled;
}

void CVStatsApp::setLogEnabled(bool enabled)
{
    std::lock_guard lock(m_mutex);
    m_logEnabled = enabled;
}

bool CVStatsApp::postCrashReportEnabled() const
{
    std::lock_guard lock(m_mutex);
    return m_postCrashReportEnabled;
}

void CVStatsApp::setPostCrashReportEnabled(bool enabled)
{
    std::lock_guard lock(m_mutex);
    m_postCrashReportEnabled = enabled;
}

bool CVStatsApp::appCrashed() const
{
    std::lock_guard lock(m_mutex);
    return m_appCrashed;
}

void CVStatsApp::setAppCrashed(bool crashed)
{
    std::lock_guard lock(m_mutex);
    m_appCrashed = crashed;
}

bool CVStatsApp::appCrashedHandlerInstalled() const
{
    std::lock_guard lock(m_mutex);
    return m_appCrashedHandlerInstalled;
}

void CVStatsApp::setAppCrashedHandlerInstalled(bool installed)
{
    std::lock_guard lock(m_mutex);
    m_appCrashedHandlerInstalled = installed;
}

double CVStatsApp::logSendInterval() const
{
    std::lock_guard lock(m_mutex);
    return m_logSendInterval;
}

void CVStatsApp::setLogSendInterval(double seconds)
{
    std::lock_guard lock(m_mutex);
    m_logSendInterval = (seconds >= 90 && seconds <= 86400) ? seconds : kDefaultSendInterval;
}

void CVStatsApp::setLogSendIntervalUnclamped(double seconds)
{
    std::lock_guard lock(m_mutex);
    m_logSendInterval = seconds;
}

int CVStatsApp::mapReportPolicy(int policy)
{
    switch (policy) {
    case 1:
    case 6:
        return policy;
    case 4:
        return 3;
    case 7:
        return ns::floatValue(CVANProtocolData::osVersionString()) >= 4.0f ? 7 : 1;
    default:
        return 1;
    }
}

namespace {

// Policies with a defined send decision; others fall back to 1.
int storedPolicyOrDefault(long long policy)
{
    switch (policy) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
        return static_cast<int>(policy);
    default:
        return 1;
    }
}

}  // namespace

void CVStatsApp::migrateSharedPolicyLocked() const
{
    if (m_migrated)
        return;
    m_migrated = true;
    auto& defaults = ns::UserDefaults::standard();
    if (!defaults.objectForKey(kReportPolicyKey).is_null())
        return;
    auto shared = defaults.objectForKey(kSharedReportPolicyKey);
    if (shared.is_null())
        return;
    defaults.setInteger(storedPolicyOrDefault(defaults.integerForKey(kSharedReportPolicyKey)), kReportPolicyKey);
    defaults.synchronize();
}

int CVStatsApp::reportPolicy() const
{
    std::lock_guard lock(m_mutex);
    migrateSharedPolicyLocked();
    auto& defaults = ns::UserDefaults::standard();
    if (!defaults.objectForKey(kReportPolicyKey).is_null())
        return storedPolicyOrDefault(defaults.integerForKey(kReportPolicyKey));
    return m_reportPolicy;
}

void CVStatsApp::setReportPolicy(int policy)
{
    int mapped = mapReportPolicy(policy);
    std::lock_guard lock(m_mutex);
    m_reportPolicy = mapped;
}

void CVStatsApp::storeReportPolicy(int policy)
{
    auto& defaults = ns::UserDefaults::standard();
    defaults.setInteger(storedPolicyOrDefault(policy), kReportPolicyKey);
    defaults.synchronize();
}

void CVStatsApp::noAppKeyException() const
{
    ns::log("Corvane: appkey can not be found or not valid. CVStats methods must be called after [CVStats startWithAppkey:]!");
}

std::string CVStatsApp::description() const
{
    std::lock_guard lock(m_mutex);
    return ns::format("<CVStatsApp: logEnabled=%d, postCrashReportEnabled=%d, logSendInterval=%f, reportPolicy=%d, "
                      "appVersion=%@, appid=%@, channel=%@>",
                      m_logEnabled ? 1 : 0, m_postCrashReportEnabled ? 1 : 0, m_logSendInterval, m_reportPolicy,
                      m_appVersion, m_appid, m_channel);
}

void CVStatsApp::reset()
{
    std::lock_guard lock(m_mutex);
    m_appid.clear();
    m_appVersion = CVANProtocolData::appBundleVersionString();
    m_channel = kDefaultChannel;
    m_logEnabled = false;
    m_postCrashReportEnabled = true;
    m_appCrashed = false;
    m_appCrashedHandlerInstalled = false;
    m_logSendInterval = kDefaultSendInterval;
    m_reportPolicy = 0;
    m_migrated = false;
}
