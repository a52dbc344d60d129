/*
 * Keeps a tally per operation key and a total, both reloaded from the user defaults when the
 * shared instance is built. Each counted operation raises both, stores them and then checks
 * whether a batch is due. One batch at a time is on its way; its reply either subtracts what was
 * sent or leaves the tallies for a later operation to send again.
 */
#include "social/CVSocialOpAnalytics.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "social/CVSDataManager.h"
#include "social/CVSocialSnsPlatformManager.h"

#include <algorithm>

namespace {

ns::SharedInstance<CVSocialOpAnalytics> s_sharedCVSocialOpAnalytics;

long long countOf(const std::string& text) { return ns::integerValue(ns::Value(text)); }

}  // namespace

CVSocialOpAnalytics& CVSocialOpAnalytics::shareInstance()
{
    ns::requireMainThread();
    return *s_sharedCVSocialOpAnalytics.get();
}

void CVSocialOpAnalytics::resetSharedInstance()
{
    ns::requireMainThread();
    s_sharedCVSocialOpAnalytics.reset();
}

CVSocialOpAnalytics::CVSocialOpAnalytics()
{
    ns::UserDefaults& defaults = ns::UserDefaults::standard();
    const ns::Value stored = defaults.dictionaryForKey(kDictionaryKey);
    if (!stored.is_object())
        return;
    // An entry keyed "count" is not loaded as an operation.
    for (const auto& [key, value] : stored.items()) {
        if (key != "count")
            m_opDictionary[key] = ns::description(value);
    }
    // The stored total is held to 0 through 1048576 before it is narrowed to int.
    m_count = static_cast<int>(std::clamp<long long>(defaults.integerForKey(kCountKey), 0, 1 << 20));
}

void CVSocialOpAnalytics::postSocialAnalytics(const std::string& code, const std::optional<std::string>& snsName)
{
    shareInstance().countOperation(code, snsName);
}

void CVSocialOpAnalytics::postSocialAnalyticsFromSourceOpType(
    const std::string& code, const std::optional<std::string>& source, const std::optional<std::string>& snsName)
{
    postSocialAnalytics(source ? *source + "+" + code : code, snsName);
}

void CVSocialOpAnalytics::countOperation(const std::string& code, const std::optional<std::string>& snsName)
{
    ++m_count;
    // Code "14" gives "14" without a platform and "14-10" for a platform of type 10.
    const std::string key =
        snsName ? code + "-" + std::to_string(CVSocialSnsPlatformManager::getSnsPlatformTypeInternal(*snsName)) : code;
    auto found = m_opDictionary.find(key);
    m_opDictionary[key] = found == m_opDictionary.end() ? "1" : std::to_string(countOf(found->second) + 1);
    store();
    postBatchIfDue();
}

void CVSocialOpAnalytics::postBatchIfDue()
{
    // At or above the batch size, not only at it: after a failed batch the total stays at 6 or
    // more, so the next operation tries again.
    if (m_count < kBatchSize || m_batchInFlight)
        return;
    CVJsonValue counts = CVJsonValue::object();
    for (const auto& [key, value] : m_opDictionary)
        counts[key] = value;
    // The closure holds copies of the tallies and total as sent, since both can grow before the
    // reply. The weak pointer lets a late reply find the instance gone and do nothing.
    m_batchInFlight = CVSDataManager::currentDataManager()->postOpAnalyticsWithDictionary(counts,
        [weak = weak_from_this(), batch = m_opDictionary, batchCount = m_count](
            const CVSocialResponseEntity& response) {
            auto self = weak.lock();
            if (!self)
                return;
            // Cleared on failure too, or no further batch would go out.
            self->m_batchInFlight = false;
            if (response.responseCode == CVSocialResponseEntity::kSuccess)
                self->batchAccepted(batch, batchCount);
        });
}

void CVSocialOpAnalytics::batchAccepted(const std::map<std::string, std::string>& batch, int batchCount)
{
    // Operations counted while the batch was on its way stay for the next one.
    for (const auto& [key, value] : batch) {
        auto found = m_opDictionary.find(key);
        if (found == m_opDictionary.end())
            continue;
        // If "14" was sent as 4 and now stands at 5, 1 stays; at 4 the entry is erased.
        const long long left = countOf(found->second) - countOf(value);
        if (left > 0)
            found->second = std::to_string(left);
        else
            m_opDictionary.erase(found);
    }
    // With 6 sent and 7 counted by now, 1 remains towards the next batch.
    m_count = std::max(0, m_count - batchCount);
    store();
}

void CVSocialOpAnalytics::store() const
{
    ns::Value dictionary = ns::Value::object();
    for (const auto& [key, value] : m_opDictionary)
        dictionary[key] = value;
    // Left to the store's write-behind (about a second, and at exit): a flush
    // per count cost a disk sync on the main thread for every counted tap.
    ns::UserDefaults& defaults = ns::UserDefaults::standard();
    defaults.setObject(dictionary, kDictionaryKey);
    defaults.setInteger(m_count, kCountKey);
}
