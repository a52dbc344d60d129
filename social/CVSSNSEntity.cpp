/*
 * Turns a platform type into the platform's name, its stored account and its login page address,
 * all within the constructor, by asking the shared managers. Later changes in those managers are
 * not picked up by an entity already built.
 */
#include "social/CVSSNSEntity.h"

#include "platform/foundation/Format.h"
#include "social/CVSDataManager.h"
#include "social/CVSDataManagerSet.h"
#include "social/CVSProtocol.h"
#include "social/CVSUserManager.h"
#include "social/CVSocialSnsPlatformManager.h"
#include "social/CVUtils.h"

CVSSNSEntity::CVSSNSEntity(std::int32_t type)
{
    const CVSocialSnsPlatformManager& platforms = CVSocialSnsPlatformManager::sharedInstance();
    auto platform = platforms.getSnsPlatformWithType(type);
    platformName = platform ? platform->platformName : std::string();
    // A type with no named platform is stored as 0, whatever number came in.
    shareToType = platformName.empty() ? 0 : type;
    CVSUserManager& users = CVSUserManager::shareInstance();
    const auto& accounts = users.snsAccountDictionary();
    if (auto found = accounts.find(platformName); found != accounts.end())
        snsAccount = found->second;

    const std::string appKey = CVSDataManagerSet::shareInstance().appkey();
    const auto entityKey = CVSDataManager::currentDataManager()->barEntity()->entityKey;
    // With app key K, entity key E, uid 7 and platform "renren" the address ends in
    // "/K/E?ak=K&uid=7&via=renren&sdkv=4.2.1"; with no uid that pair is left out.
    m_oauthURLString = CVSProtocol::shareInstance().baseURL()
        + (platform ? platform->oauthBaseURLString : std::string())
        + ns::format("/%@/%@", appKey, entityKey.value_or("")) + ns::format("?%@=%@", "ak", CVUtils::urlEncode(appKey));
    if (auto uid = users.uid())
        m_oauthURLString += ns::format("&%@=%@", "uid", CVUtils::urlEncode(*uid));
    m_oauthURLString +=
        ns::format("&%@=%@", "via", platformName) + ns::format("&%@=%@", "sdkv", CVSProtocol::kSdkVersion);
}
