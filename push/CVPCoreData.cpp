/*
 * Holds the push client's state in guarded memory and mirrors it to the standard user defaults.
 * The constructor loads the location, the policies and the message cache from there; the setters
 * and the cache methods then change both copies under one guard, so the two stay in step. The
 * token and the report days have no memory copy and go straight to the store. Opened messages pass
 * from saveMsgId over the serial queue to saveMsgIdOnQueue, which merges, trims and archives the
 * cache, and cacheMsgsArrayExceptMsgId turns it into report records.
 */
#include "push/CVPCoreData.h"

#include "platform/dispatch/Queue.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/foundation/UserDefaults.h"
#include "push/CVHashArray.h"
#include "push/CVPushUtils.h"

#include <algorithm>

namespace {

ns::UserDefaults& store() { return ns::UserDefaults::standard(); }

bool isPushPolicy(long long policy) { return policy >= 0 && policy <= 2; }

ns::SharedInstance<CVPCoreData> s_sharedCVPCoreData;

}  // namespace

CVPCoreData& CVPCoreData::sharedInstance() { return *s_sharedCVPCoreData.get(); }

void CVPCoreData::resetSharedInstance() { s_sharedCVPCoreData.reset(); }

CVPCoreData::CVPCoreData()
    : m_queue(gcd::Queue::serial("push.messageCache"))
{
    if (std::optional<ns::Data> data = store().dataForKey(kLocationKey)) {
        if (auto location = ns::KeyedUnarchiver::unarchivedObjectOfClass<CVPLocation>(*data))
            m_location.set(*location);
    }
    const ns::Value own = store().objectForKey(kReportPolicyKey);
    if (own.is_number()) {
        m_reportPolicy.set(ns::integerValue(own));
    } else {
        // Carried over once from the key the analytics client also writes;
        // only a value that means something to the push client is taken.
        const long long shared = store().integerForKey(kSharedReportPolicyKey);
        // A shared 2 is kept, while 5 or -1 becomes 0. Storing the result, even a 0, makes the
        // next start take the branch above.
        const long long policy = isPushPolicy(shared) ? shared : 0;
        m_reportPolicy.set(policy);
        store().setInteger(policy, kReportPolicyKey);
    }
    m_tagPolicy.set(store().integerForKey(kTagPolicyKey));
    if (std::optional<ns::Data> data = store().dataForKey(kMsgsKey)) {
        if (auto cache = ns::KeyedUnarchiver::unarchivedObjectOfClass<CVHashArray>(*data))
            m_msgCache.set(*cache);
    }
}

CVPCoreData::~CVPCoreData() = default;

std::optional<ns::Data> CVPCoreData::token() const
{
    std::optional<ns::Data> token = store().dataForKey(kTokenKey);
    // An empty stored token counts as none, so a real token compared with it is seen as new.
    if (token && token->empty())
        return std::nullopt;
    return token;
}

void CVPCoreData::setToken(const ns::Data& token)
{
    if (!token.empty())
        store().setObject(ns::makeData(token), kTokenKey);
}

std::optional<CVPLocation> CVPCoreData::location() const { return m_location.get(); }

void CVPCoreData::setLocation(std::optional<CVPLocation> location)
{
    // Under the lock, so the stored copy is the last one set.
    m_location.with([&](std::optional<CVPLocation>& current) {
        current = location;
        if (!location) {
            store().removeObjectForKey(kLocationKey);
            return;
        }
        if (std::optional<ns::Data> data = ns::KeyedArchiver::archivedData(*location))
            store().setObject(ns::makeData(*data), kLocationKey);
    });
}

long long CVPCoreData::reportPolicy() const { return m_reportPolicy.get(); }

void CVPCoreData::setReportPolicy(long long policy)
{
    m_reportPolicy.with([&](long long& current) {
        // Comparing and writing inside the guard keeps two concurrent setters from leaving one
        // value in memory and another in the store.
        if (policy == current)
            return;
        current = policy;
        store().setInteger(policy, kReportPolicyKey);
    });
}

long long CVPCoreData::tagPolicy() const { return m_tagPolicy.get(); }

void CVPCoreData::setTagPolicy(long long policy)
{
    m_tagPolicy.with([&](long long& current) {
        if (policy == current)
            return;
        current = policy;
        store().setInteger(policy, kTagPolicyKey);
    });
}

std::string CVPCoreData::today()
{
    return ns::DateFormatter::format(ns::Date::now(), "yyyy-MM-dd");
}

bool CVPCoreData::launchDailySended() const
{
    // Only the same day matches, so after midnight, or once clearRegisterSendedDate has run, a
    // launch counts as unreported again.
    const bool sent = store().stringForKey(kLatestDateKey) == today();
    if (sent)
        CVPushUtils::outLog("Today has already being reported for register!");
    return sent;
}

void CVPCoreData::updateRegisterSendedDate() { store().setObject(today(), kLatestDateKey); }
void CVPCoreData::updateLocationSendedDate() { store().setObject(today(), kLatestLocDateKey); }
void CVPCoreData::clearRegisterSendedDate() { store().removeObjectForKey(kLatestDateKey); }

void CVPCoreData::saveMsgId(const std::string& msgId, std::optional<double> ts, std::optional<double> duration)
{
    if (msgId.empty() || !ts) {
        CVPushUtils::outLog("error:saveCacheMessage:msgId or ts error!");
        return;
    }
    // ts was checked above, so *ts is valid when the block runs. The record is written later, so
    // code that needs it must queue behind it on m_queue.
    m_queue->async([self = shared_from_this(), msgId, ts, duration] { self->saveMsgIdOnQueue(msgId, *ts, duration); });
}

void CVPCoreData::saveMsgIdOnQueue(const std::string& msgId, double ts, std::optional<double> duration)
{
    if (msgId.empty())
        return;
    m_msgCache.with([&](CVHashArray& cache) {
        // A positive duration replaces whatever is cached for the message: 9000 is stored as 7200,
        // 30 stays 30.
        if (duration && *duration > 0) {
            cache.addObject(
                { { "msg_id", msgId }, { "duration", std::min(*duration, kMaxDuration) }, { "ts", ts } }, msgId);
        } else {
            const ns::Value* cached = cache.objectForKey(msgId);
            // A click refreshes the ts of an earlier click but leaves a duration record alone, or
            // the time spent would be lost.
            if (!(cached && ns::find(*cached, "duration")))
                cache.addObject({ { "msg_id", msgId }, { "ts", ts } }, msgId);
        }
        // New keys are appended, so index 0 is the message first cached longest ago, and a 21st
        // message drops it. A replaced entry keeps its place and is not made newer by it.
        while (cache.count() > kMaxCachedMessages)
            cache.removeObjectAtIndex(0);
        writeCacheLocked(cache);
    });
}

// Runs inside m_msgCache.with, so it takes the cache as an argument instead of entering the guard
// again. When archiving gives nothing, the previous stored copy stays.
void CVPCoreData::writeCacheLocked(const CVHashArray& cache)
{
    if (std::optional<ns::Data> data = ns::KeyedArchiver::archivedData(cache))
        store().setObject(ns::makeData(*data), kMsgsKey);
}

std::optional<ns::Value> CVPCoreData::cacheMsgsArrayExceptMsgId(const std::string& exceptMsgId) const
{
    return m_msgCache.with([&](const CVHashArray& cache) -> std::optional<ns::Value> {
        if (cache.count() == 0)
            return std::nullopt;
        ns::Value actions = ns::Value::array();
        // Testing i before the decrement lets the unsigned index stop after 0: with 3 entries it
        // visits 2, 1, 0.
        for (std::size_t i = cache.count(); i-- > 0;) {
            const ns::Value& entry = cache.objectAtIndex(i);
            const ns::Value* duration = ns::find(entry, "duration");
            const std::string id = ns::stringForKey(entry, "msg_id");
            ns::Value record = { { "msg_id", id }, { "action_type", 1 }, { "ts", entry.value("ts", ns::Value()) } };
            // A nonzero duration is reported even for exceptMsgId; only a plain click of that
            // message is skipped. The result can therefore be an empty array, which is not the
            // same as nullopt.
            if (duration && ns::doubleValue(*duration) != 0) {
                record["duration"] = *duration;
            } else if (id == exceptMsgId) {
                continue;
            }
            actions.push_back(std::move(record));
        }
        return actions;
    });
}

std::size_t CVPCoreData::cachedMessageCount() const
{
    return m_msgCache.with([](const CVHashArray& cache) { return cache.count(); });
}

void CVPCoreData::clearCacheMsgs()
{
    m_msgCache.with([](CVHashArray& cache) {
        // Both copies are cleared under one guard, so a save on the queue cannot write the old
        // records back between the two steps.
        cache.removeAllObjects();
        store().removeObjectForKey(kMsgsKey);
    });
}

void CVPCoreData::clearLocation() { setLocation(std::nullopt); }

// Each step takes its own guard, so the wipe as a whole is not atomic. The shared policy key is
// left alone, and an instance built while the own key is missing reads it again.
void CVPCoreData::clearAllData()
{
    clearCacheMsgs();
    clearLocation();
    clearRegisterSendedDate();
    store().removeObjectForKey(kLatestLocDateKey);
    store().removeObjectForKey(kReportPolicyKey);
    store().removeObjectForKey(kTagPolicyKey);
    store().removeObjectForKey(kTokenKey);
    m_reportPolicy.set(0);
    m_tagPolicy.set(0);
}

void CVPCoreData::sync() { store().synchronize(); }
