/*
 * Builds the parameters common to all requests, gathered afresh on each call from the user
 * manager, the data manager set and the job factory. The text form and the dictionary form start
 * from the same fill and differ in the one-shot extra they consume: the text takes cuid, the
 * dictionary takes wid, so building one leaves the other's extra pending.
 */
#include "social/CVSProtocol.h"

#include "platform/foundation/Configuration.h"
#include "platform/foundation/MainThread.h"
#include "social/CVSBaseEntity.h"
#include "social/CVSDataManagerSet.h"
#include "social/CVSUserManager.h"
#include "social/CVSocialJobFactory.h"

CVSProtocol& CVSProtocol::shareInstance()
{
    ns::requireMainThread();
    static CVSProtocol instance;
    return instance;
}

void CVSProtocol::resetSharedInstance() { shareInstance() = CVSProtocol(); }

std::string CVSProtocol::firstUse()
{
    if (CVSUserManager::shareInstance().uid())
        m_firstUse = "0";
    return m_firstUse;
}

std::string CVSProtocol::baseURL() const
{
    std::string url = ns::Configuration::shared().string("sharing.baseUrl");
    // A setting "host/api" becomes "host/api/", while an empty one stays empty instead of turning
    // into a lone "/".
    if (!url.empty() && url.back() != '/')
        url += '/';
    return url;
}

namespace {

CVSBaseEntity filledBaseEntity()
{
    CVSBaseEntity entity;
    entity.wid.reset();
    entity.type = CVSProtocol::shareInstance().typeString();
    entity.entityKey = CVSocialJobFactory::getEntityKey();
    entity.uid = CVSUserManager::shareInstance().uid();
    entity.appkey = CVSDataManagerSet::shareInstance().appkey();
    entity.sdkVersion = CVSProtocol::kSdkVersion;
    return entity;
}

}  // namespace

std::string CVSProtocol::baseString()
{
    CVSBaseEntity entity = filledBaseEntity();
    entity.cuid = std::exchange(cuid, std::nullopt);
    return entity.toString();
}

CVJsonValue CVSProtocol::baseDictionary()
{
    CVSBaseEntity entity = filledBaseEntity();
    entity.wid = std::exchange(wid, std::nullopt);
    return entity.toDictionary();
}
