/*
 * Reads and writes shared content through barEntity(), which asks manager() for the data manager
 * of the record's identifier, so a record has no copy of its own to keep in step. Constructing a
 * record selects that manager and may start a request for the bar, followed by one for the
 * accounts. The static functions work on process-wide state: application key, receiver and log.
 * Call setSdkType and setAppInfoReceiver before setAppKey, because that is where the version is
 * reported and the key handed over.
 */
#include "social/CVSocialData.h"

#include "platform/foundation/MainThread.h"
#include "social/CVSDataManager.h"
#include "social/CVSDataManagerSet.h"
#include "social/CVSocialAccountManager.h"
#include "social/CVSocialCryptor.h"
#include "social/CVUtils.h"

namespace {

// Empty until a receiver is installed and again after null is set, so callers test it before use.
// Returned by reference so that setAppInfoReceiver can replace it.
std::shared_ptr<CVSocialAppInfoReceiver>& receiver()
{
    static std::shared_ptr<CVSocialAppInfoReceiver> installed;
    return installed;
}

}  // namespace

CVSocialData& CVSocialData::defaultData()
{
    ns::requireMainThread();
    // Never deleted, so references to the record stay valid until the process ends.
    static CVSocialData* record = new CVSocialData(kDefaultIdentifier);
    return *record;
}

CVSocialData::CVSocialData(std::string identifier, std::optional<std::string> title)
    : m_identifier(std::move(identifier))
{
    ns::requireMainThread();
    // Must come before setTitle below, which writes to whichever manager is current.
    CVSDataManagerSet::shareInstance().setDataManagerWithHash(m_identifier);
    CVSDataManager& data = manager();
    std::shared_ptr<CVSBarEntity> bar = data.barEntity();
    if (!bar->entityKey || !CVSUserManager::shareInstance().uid()) {
        // The callback captures nothing, so the record may be gone when the reply arrives. It
        // ignores the outcome: a failed bar request still leads to the account request when no
        // account is known.
        data.requestBarInfo([](const CVSocialResponseEntity&) {
            if (CVSocialAccountManager::socialAccountDictionary().empty())
                CVSUserManager::shareInstance().requestSnsAccount(nullptr);
        });
    }
    // A second record with this identifier shares the bar, so constructing it replaces these two
    // objects, while text and pictures stay.
    bar->extConfig = std::make_shared<CVSocialExtConfig>();
    bar->urlResource = std::make_shared<CVSocialUrlResource>();
    if (title)
        setTitle(std::move(title));
}

// Creating a manager means selecting it, so the earlier selection is put back afterwards. With "B"
// current and no manager for "A", a record "A" selects "A", takes the pointer and selects "B"
// again.
CVSDataManager& CVSocialData::manager()
{
    CVSDataManagerSet& set = CVSDataManagerSet::shareInstance();
    if (CVSDataManager* existing = set.existingDataManager(m_identifier))
        return *existing;
    const std::optional<std::string> current = set.currentDataHash();
    set.setDataManagerWithHash(m_identifier);
    CVSDataManager* made = set.dataManager();
    set.setDataManagerWithHash(current);
    return *made;
}

void CVSocialData::setAppKey(std::string appKey)
{
    // The cryptor takes its key once, on first use, so it gets the key before the requests below
    // are made.
    CVSocialCryptor::setAppKey(appKey);
    CVSDataManagerSet& set = CVSDataManagerSet::shareInstance();
    set.setAppkey(appKey);
    if (receiver())
        receiver()->setAppKey(appKey);
    CVSUserManager::shareInstance().requestAppInfo([](const CVSocialResponseEntity& response) {
        // The receiver is looked up again when the reply comes: one removed meanwhile is skipped,
        // and a replacement gets the information.
        if (receiver() && response.responseCode == CVSocialResponseEntity::kSuccess && response.data)
            receiver()->setAppInfo(*response.data);
    });
    if (set.sdkType && set.cocos2dxVersion) {
        // An object with one entry, the type as key and the version as value: "x" and "2.0" give
        // {"x": "2.0"}.
        CVJsonValue operation = CVJsonValue::object();
        operation[*set.sdkType] = *set.cocos2dxVersion;
        CVSDataManager::currentDataManager()->postOpAnalyticsWithDictionary(
            operation, [](const CVSocialResponseEntity& response) {
                CVUtils::outLog("cocos2d-x op response is %@", response.description());
            });
    }
}

std::string CVSocialData::appKey() { return CVSDataManagerSet::shareInstance().appkey(); }

void CVSocialData::setAppInfoReceiver(std::shared_ptr<CVSocialAppInfoReceiver> installed)
{
    ns::requireMainThread();
    receiver() = std::move(installed);
}

void CVSocialData::setSdkType(std::string type, std::string version)
{
    CVSDataManagerSet& set = CVSDataManagerSet::shareInstance();
    set.sdkType = std::move(type);
    set.cocos2dxVersion = std::move(version);
}

void CVSocialData::openLog(bool open)
{
    CVUtils::setOpenLog(open);
    CVUtils::setPrefix("CVSocial: ");
}

void CVSocialData::setTitle(std::optional<std::string> title)
{
    // Copied here because the next line moves the parameter away.
    m_title = title;
    CVSDataManager::currentDataManager()->title = std::move(title);
}

void CVSocialData::refresh()
{
    if (!manager().barEntity()->entityKey)
        CVSDataManager::currentDataManager()->requestBarInfo(nullptr);
}

int CVSocialData::getNumber(int which)
{
    std::shared_ptr<CVSBarEntity> bar = barEntity();
    switch (which) {
    case 0: return bar->likeCount;
    case 1: return bar->shareCount;
    case 2: return bar->commentCount;
    default: return 0;
    }
}

std::shared_ptr<CVSBarEntity> CVSocialData::barEntity() { return manager().barEntity(); }

std::optional<std::string> CVSocialData::shareText() { return barEntity()->shareText; }
void CVSocialData::setShareText(std::optional<std::string> text) { barEntity()->shareText = std::move(text); }
CVSocialImage CVSocialData::shareImage() { return barEntity()->shareImage; }

void CVSocialData::setShareImage(CVSocialImage image)
{
    std::shared_ptr<CVSBarEntity> bar = barEntity();
    bar->shareImage = std::move(image);
    // The picture is stored either way; this only logs the conflict. The link is tested first
    // because a bar may have none.
    if (bar->urlResource && bar->urlResource->resourceType() == CVSocialUrlResource::CVSocialUrlResourceTypeImage
        && hasImage(bar->shareImage))
        CVUtils::outLog("You set the shareImage will be invalid, for you have set the urlResource image!");
}

std::shared_ptr<CVSocialUrlResource> CVSocialData::urlResource() { return barEntity()->urlResource; }

void CVSocialData::setUrlResource(std::shared_ptr<CVSocialUrlResource> resource)
{
    if (!resource)
        return;
    std::shared_ptr<CVSBarEntity> bar = barEntity();
    // A refused resource leaves the previous one in place. An accepted one is shared with the
    // caller, not copied, so later changes to it show here.
    if (!resource->url())
        CVUtils::outLog("your urlResource's url can't be nil!!");
    else
        bar->urlResource = std::move(resource);
    if (hasImage(bar->shareImage))
        CVUtils::outLog("you have set shareImage, which will be invalid, for you set the urlResource!");
}

std::optional<std::string> CVSocialData::commentText() { return barEntity()->commentText; }
void CVSocialData::setCommentText(std::optional<std::string> text) { barEntity()->commentText = std::move(text); }
CVSocialImage CVSocialData::commentImage() { return barEntity()->commentImage; }
void CVSocialData::setCommentImage(CVSocialImage image) { barEntity()->commentImage = std::move(image); }
std::shared_ptr<CVSocialExtConfig> CVSocialData::extConfig() { return barEntity()->extConfig; }
void CVSocialData::setExtConfig(std::shared_ptr<CVSocialExtConfig> config)
{
    barEntity()->extConfig = std::move(config);
}
bool CVSocialData::isLike() { return barEntity()->isLike; }
std::optional<std::string> CVSocialData::hashIdentifier() { return barEntity()->entityKey; }

const CVSUserManager::AccountDictionary& CVSocialData::socialAccount()
{
    return CVSUserManager::shareInstance().snsAccountDictionary();
}
