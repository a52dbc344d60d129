#pragma once
// What the push client remembers between runs, in the standard user
// defaults: the registered device token, the launch report policy and the
// tag policy the service set, the last location given, the day of the last
// register or launch report, and the cache of opened-message records (at
// most 20) that have not reached the service yet.
//
// The message cache changes only on messageCacheQueue(); the other values
// may be read and written from the main thread and from that queue.

#include "platform/foundation/Guarded.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/foundation/Value.h"
#include "push/CVHashArray.h"
#include "push/CVPLocation.h"

#include <memory>
#include <optional>
#include <string>

namespace gcd {
class Queue;
}

class CVPCoreData : public std::enable_shared_from_this<CVPCoreData> {
public:
    // Blocks queued for later hold it as a shared_ptr (shared_from_this()),
    // never as a reference: a reset lets go of it while they wait.
    static CVPCoreData& sharedInstance();
    // Tests: drops the shared state so that the next use reads the store.
    static void resetSharedInstance();

    std::optional<ns::Data> token() const;
    void setToken(const ns::Data& token);  // an empty token is not stored

    std::optional<CVPLocation> location() const;
    void setLocation(std::optional<CVPLocation> location);

    long long reportPolicy() const;
    void setReportPolicy(long long policy);  // writes only a changed value
    long long tagPolicy() const;
    void setTagPolicy(long long policy);

    // A register or launch was reported today (the default time zone).
    bool launchDailySended() const;
    void updateRegisterSendedDate();
    void updateLocationSendedDate();
    void clearRegisterSendedDate();

    // Caches an opened message (on the queue, asynchronously): a click
    // record without a duration, or the time spent after opening (a longer
    // stay than two hours counts as two hours). A click record never
    // replaces a duration record of the same message.
    void saveMsgId(const std::string& msgId, std::optional<double> ts, std::optional<double> duration);
    // The same, for code already running on the queue.
    void saveMsgIdOnQueue(const std::string& msgId, double ts, std::optional<double> duration);
    // The "actions" of a click report, newest first, leaving out the click
    // records (not the duration records) of `exceptMsgId`; nullopt when the
    // cache is empty. On the queue.
    std::optional<ns::Value> cacheMsgsArrayExceptMsgId(const std::string& exceptMsgId) const;
    std::size_t cachedMessageCount() const;

    void clearCacheMsgs();
    void clearLocation();
    void clearAllData();
    void sync();

    const std::shared_ptr<gcd::Queue>& msgCacheQueue() const { return m_queue; }

    static constexpr const char* kTokenKey = "kCVPushUserDefaultKeyForDeviceToken";
    // The push client's own key for its launch policy; the older shared key
    // is read once, when the own key is missing.
    static constexpr const char* kReportPolicyKey = "kCVPushUserDefaultKeyForReportPolicy";
    static constexpr const char* kSharedReportPolicyKey = "report_policy";
    static constexpr const char* kTagPolicyKey = "tag_policy";
    static constexpr const char* kLocationKey = "kCVPushUserDefaultKeyForLocation";
    static constexpr const char* kLatestDateKey = "kCVPushUserDefaultKeyForLatestDate";
    static constexpr const char* kLatestLocDateKey = "kCVPushUserDefaultKeyForLatestLocDate";
    static constexpr const char* kMsgsKey = "kCVPushUserDefaultKeyForMsgs";
    static constexpr std::size_t kMaxCachedMessages = 20;
    static constexpr double kMaxDuration = 7200;

    ~CVPCoreData();

private:
    friend class ns::SharedInstance<CVPCoreData>;
    CVPCoreData();
    static void writeCacheLocked(const CVHashArray& cache);
    static std::string today();

    // The opened-message records not yet reported.
    ns::Guarded<CVHashArray> m_msgCache;
    ns::Guarded<std::optional<CVPLocation>> m_location;
    ns::Guarded<long long> m_reportPolicy { 0 };
    ns::Guarded<long long> m_tagPolicy { 0 };
    std::shared_ptr<gcd::Queue> m_queue;
};
