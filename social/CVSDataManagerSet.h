#pragma once
// All data managers by record identifier, which one is current, and the
// sharing service's application key. Main thread only.

#include <map>
#include <memory>
#include <optional>
#include <string>

class CVSDataManager;
class CVSocialJob;

class CVSDataManagerSet {
public:
    static CVSDataManagerSet& shareInstance();
    // Tests: forgets the managers, the current one and the key.
    static void resetSharedInstance();

    // Written to the Documents property list too. The empty text means no
    // key: no request is made without one.
    void setAppkey(std::string appkey);
    const std::string& appkey() const { return m_appkey; }

    // Makes it current, creating its manager when missing; none does nothing.
    void setDataManagerWithHash(const std::optional<std::string>& identifier);
    // Makes it current; null when no manager was created for it.
    CVSDataManager* getDataManager(const std::string& identifier);
    // The manager of the current identifier, or null.
    CVSDataManager* dataManager();
    // The manager of an identifier without making it current; null when none.
    CVSDataManager* existingDataManager(const std::string& identifier) const;
    const std::optional<std::string>& currentDataHash() const { return m_currentDataHash; }
    // The manager whose queue holds the job, null when none does: the job
    // went out before the set was reset.
    CVSDataManager* managerQueuing(const CVSocialJob& job) const;
    // No manager has a job queued or in flight.
    bool idle() const;

    std::optional<std::string> cocos2dxVersion;
    std::optional<std::string> sdkType;

private:
    std::map<std::string, std::unique_ptr<CVSDataManager>> m_socialDataDictionary;
    std::optional<std::string> m_currentDataHash;
    std::string m_appkey;
};
