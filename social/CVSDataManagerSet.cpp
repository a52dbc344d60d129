/*
 * Keeps one data manager per record identifier in a map that owns them, and the identifier that
 * counts as current. setDataManagerWithHash creates a manager, getDataManager moves the current
 * identifier even when nothing is held for it, and existingDataManager and managerQueuing look
 * without moving it. Resetting the shared set destroys the managers with it, so pointers handed
 * out earlier end there.
 */
#include "social/CVSDataManagerSet.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/SharedInstance.h"
#include "social/CVSCacheManager.h"
#include "social/CVSDataManager.h"

#include <algorithm>

namespace {

ns::SharedInstance<CVSDataManagerSet> s_sharedCVSDataManagerSet;

}  // namespace

CVSDataManagerSet& CVSDataManagerSet::shareInstance()
{
    ns::requireMainThread();
    return *s_sharedCVSDataManagerSet.get();
}

void CVSDataManagerSet::resetSharedInstance()
{
    ns::requireMainThread();
    s_sharedCVSDataManagerSet.reset();
}

void CVSDataManagerSet::setAppkey(std::string appkey)
{
    // Stored before the move below, which leaves the parameter without its text.
    CVSCacheManager::shareInstance().setValueInDocument(appkey, "appkey");
    m_appkey = std::move(appkey);
}

void CVSDataManagerSet::setDataManagerWithHash(const std::optional<std::string>& identifier)
{
    if (!identifier)
        return;
    m_currentDataHash = identifier;
    if (!m_socialDataDictionary.contains(*identifier))
        m_socialDataDictionary[*identifier] = std::make_unique<CVSDataManager>(*identifier);
}

// An unknown identifier becomes current all the same: this returns null, and so does dataManager()
// until the identifier gets a manager or another one is chosen.
CVSDataManager* CVSDataManagerSet::getDataManager(const std::string& identifier)
{
    m_currentDataHash = identifier;
    return dataManager();
}

CVSDataManager* CVSDataManagerSet::dataManager()
{
    if (!m_currentDataHash)
        return nullptr;
    auto found = m_socialDataDictionary.find(*m_currentDataHash);
    return found == m_socialDataDictionary.end() ? nullptr : found->second.get();
}

CVSDataManager* CVSDataManagerSet::existingDataManager(const std::string& identifier) const
{
    auto found = m_socialDataDictionary.find(identifier);
    return found == m_socialDataDictionary.end() ? nullptr : found->second.get();
}

CVSDataManager* CVSDataManagerSet::managerQueuing(const CVSocialJob& job) const
{
    // Jobs are matched by address, so two jobs with equal parameters stay distinct.
    for (const auto& [identifier, manager] : m_socialDataDictionary) {
        for (const auto& queued : manager->actionArray) {
            if (queued.get() == &job)
                return manager.get();
        }
    }
    return nullptr;
}

bool CVSDataManagerSet::idle() const
{
    // With no managers at all this is true.
    return std::all_of(m_socialDataDictionary.begin(), m_socialDataDictionary.end(),
        [](const auto& entry) { return entry.second->actionArray.empty(); });
}
