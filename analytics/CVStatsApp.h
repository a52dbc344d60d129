#pragma once
// The analytics client's settings, shared by every part of the client: the
// application key, version and channel the host application gave, the report
// policy, the send interval of the interval policy and the log and crash
// switches. Thread-safe.
//
// The report policy has its own user-defaults key ("cvReportPolicy"), which
// only this client and its online configuration write. The older shared key
// "report_policy", which the push client also writes with its own launch
// policy, is read once to migrate a value stored by an earlier version.

#include "platform/foundation/Guarded.h"

#include <string>

class CVStatsApp {
public:
    static CVStatsApp& shared();

    std::string appid() const;
    void setAppid(std::string appid);
    // The version the host application set; the bundle's version until then.
    std::string appVersion() const;
    // Ignored when blank; stored untrimmed otherwise.
    void setAppVersion(std::string version);
    std::string channel() const;
    void setChannel(std::string channel);
    bool logEnabled() const;
    void setLogEnabled(bool enabled);
    bool postCrashReportEnabled() const;
    void setPostCrashReportEnabled(bool enabled);
    bool appCrashed() const;
    void setAppCrashed(bool crashed);
    bool appCrashedHandlerInstalled() const;
    void setAppCrashedHandlerInstalled(bool installed);
    double logSendInterval() const;
    // 90 <= seconds <= 86400, else 90.
    void setLogSendInterval(double seconds);
    // The collector's interval, already floored by the caller.
    void setLogSendIntervalUnclamped(double seconds);

    // The client's own user-defaults entry when present (a policy without a
    // send decision reads as 1), else the value start-up set.
    int reportPolicy() const;
    // Stores the mapped policy (see mapReportPolicy) for this process.
    void setReportPolicy(int policy);
    // Stores a policy in the client's own user-defaults entry, as the online
    // configuration does with the collector's value.
    static void storeReportPolicy(int policy);
    // 0, 2, 3, 5 -> 1; 1, 6 unchanged; 4 -> 3; 7 -> 7 on a system version of
    // at least 4.0, else 1; anything else -> 1.
    static int mapReportPolicy(int policy);

    // Writes the missing-key message to the system log, logging on or off.
    void noAppKeyException() const;
    std::string description() const;

    // Back to a fresh process's state (tests).
    void reset();

    static constexpr const char* kReportPolicyKey = "cvReportPolicy";
    static constexpr const char* kSharedReportPolicyKey = "report_policy";
    static constexpr const char* kDefaultChannel = "App Store";
    static constexpr double kDefaultSendInterval = 90;

private:
    // The policy and its one-time migration from the older shared key.
    struct Policy {
        int reportPolicy { 0 };
        bool migrated { false };
    };

    CVStatsApp();
    static void migrateSharedPolicyLocked(Policy& policy);

    ns::Guarded<std::string> m_appid;
    ns::Guarded<std::string> m_appVersion;
    ns::Guarded<std::string> m_channel { kDefaultChannel };
    ns::Guarded<bool> m_logEnabled { false };
    ns::Guarded<bool> m_postCrashReportEnabled { true };
    ns::Guarded<bool> m_appCrashed { false };
    ns::Guarded<bool> m_appCrashedHandlerInstalled { false };
    ns::Guarded<double> m_logSendInterval { kDefaultSendInterval };
    // Read by the const accessor, which may migrate.
    mutable ns::Guarded<Policy> m_policy;
};
