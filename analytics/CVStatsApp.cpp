/*
 * Keeps the client's settings for one process, each behind its own guard, so single reads and
 * writes are atomic but two settings are not changed together. The setters for the version and the
 * send interval screen their input before storing it. The report policy has two sources: a value
 * in memory, set through mapReportPolicy, and a user-defaults entry that outranks it when present.
 * Reading the policy first runs the one-time migration from the shared key, inside the policy's
 * guard.
 */
#include "analytics/CVStatsApp.h"

#include "analytics/CVANProtocolData.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"

// Built on first use; C++ makes the initialisation of a function-local static thread-safe.
CVStatsApp& CVStatsApp::shared()
{
    static CVStatsApp instance;
    return instance;
}

CVStatsApp::CVStatsApp() : m_appVersion(CVANProtocolData::appBundleVersionString()) {}

std::string CVStatsApp::appid() const { return m_appid.get(); }

void CVStatsApp::setAppid(std::string appid) { m_appid.set(std::move(appid)); }

std::string CVStatsApp::appVersion() const { return m_appVersion.get(); }

void CVStatsApp::setAppVersion(std::string version)
{
    // The trim serves only the test: " 1.2 " is stored with its spaces, while a blank text leaves
    // the previous version in place.
    if (ns::trimWhitespace(version).empty())
        return;
    m_appVersion.set(std::move(version));
}

std::string CVStatsApp::channel() const { return m_channel.get(); }

void CVStatsApp::setChannel(std::string channel) { m_channel.set(std::move(channel)); }

bool CVStatsApp::logEnabled() const { return m_logEnabled.get(); }

void CVStatsApp::setLogEnabled(bool enabled) { m_logEnabled.set(enabled); }

bool CVStatsApp::postCrashReportEnabled() const { return m_postCrashReportEnabled.get(); }

void CVStatsApp::setPostCrashReportEnabled(bool enabled) { m_postCrashReportEnabled.set(enabled); }

bool CVStatsApp::appCrashed() const { return m_appCrashed.get(); }

void CVStatsApp::setAppCrashed(bool crashed) { m_appCrashed.set(crashed); }

bool CVStatsApp::appCrashedHandlerInstalled() const { return m_appCrashedHandlerInstalled.get(); }

void CVStatsApp::setAppCrashedHandlerInstalled(bool installed) { m_appCrashedHandlerInstalled.set(installed); }

double CVStatsApp::logSendInterval() const { return m_logSendInterval.get(); }

void CVStatsApp::setLogSendInterval(double seconds)
{
    // An out-of-range value goes to the default, not to the nearest bound: 100 is kept, while 60
    // and 90000 both become 90. NaN fails the comparisons and becomes 90 too.
    m_logSendInterval.set((seconds >= 90 && seconds <= 86400) ? seconds : kDefaultSendInterval);
}

void CVStatsApp::setLogSendIntervalUnclamped(double seconds) { m_logSendInterval.set(seconds); }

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
    // Unlike mapReportPolicy this keeps 0, 2, 3 and 4 as they are: a stored 4 stays 4 instead of
    // becoming 3. 5, 8 and -1 all read as 1.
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

void CVStatsApp::migrateSharedPolicyLocked(Policy& policy)
{
    if (policy.migrated)
        return;
    // Set before the lookups, so a process that finds no shared value does not look again, and a
    // later write to the shared key is not taken over.
    policy.migrated = true;
    auto& defaults = ns::UserDefaults::standard();
    // An entry of the client's own wins, so migration cannot overwrite what storeReportPolicy
    // saved.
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
    // The guard makes testing and setting the migrated flag one step. A migrated value is found by
    // the lookup that follows, so the in-memory policy counts only while no entry exists.
    return m_policy.with([](Policy& policy) {
        migrateSharedPolicyLocked(policy);
        auto& defaults = ns::UserDefaults::standard();
        if (!defaults.objectForKey(kReportPolicyKey).is_null())
            return storedPolicyOrDefault(defaults.integerForKey(kReportPolicyKey));
        return policy.reportPolicy;
    });
}

void CVStatsApp::setReportPolicy(int policy)
{
    int mapped = mapReportPolicy(policy);
    // Changes memory only: with a stored entry present, reportPolicy() goes on returning the
    // entry.
    m_policy.with([&](Policy& policy) { policy.reportPolicy = mapped; });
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
    // Reads the in-memory value directly, so describing the settings starts no migration; the
    // number can differ from reportPolicy() when an entry is stored.
    int reportPolicy = m_policy.with([](const Policy& policy) { return policy.reportPolicy; });
    return ns::format("<CVStatsApp: logEnabled=%d, postCrashReportEnabled=%d, logSendInterval=%f, reportPolicy=%d, "
                      "appVersion=%@, appid=%@, channel=%@>",
        logEnabled() ? 1 : 0, postCrashReportEnabled() ? 1 : 0, logSendInterval(), reportPolicy, appVersion(), appid(),
        channel());
}

void CVStatsApp::reset()
{
    m_appid.set({});
    m_appVersion.set(CVANProtocolData::appBundleVersionString());
    m_channel.set(kDefaultChannel);
    m_logEnabled.set(false);
    m_postCrashReportEnabled.set(true);
    m_appCrashed.set(false);
    m_appCrashedHandlerInstalled.set(false);
    m_logSendInterval.set(kDefaultSendInterval);
    // A fresh Policy also clears the migrated flag, so the next reportPolicy() looks at the shared
    // key again. Stored user-defaults entries are left alone.
    m_policy.set({});
}
