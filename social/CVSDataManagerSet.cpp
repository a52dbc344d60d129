#include "social/CVSDataManagerSet.h"

#include "platform/foundation/MainThread.h"
#include "social/CVSCacheManager.h"
#include "social/CVSDataManager.h"

namespace {

std::unique_ptr<CVSDataManagerSet>& instance()
{
    static std::unique_ptr<CVSDataManagerSet> set;
    return set;
}

}  // namespace

CVSDataManagerSet& CVSDataManagerSet::shareInstance()
{
    ns::requireMainThread();
    if (!instance())
        instance() = std::make_unique<CVSDataManagerSet>();
    return *instance();
}

void CVSDataManagerSet::resetSharedInstance()
{
    ns::requireMainThread();
    instance().reset();
}

void CVSDataManagerSet::setAppkey(std::string appkey)
{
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
