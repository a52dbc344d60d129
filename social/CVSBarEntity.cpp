/*
 * Archives a bar's counts, like flag and two optional ids, and picks what to share on a named
 * platform. The pickers take the platform's own content from extConfig and otherwise fall back to
 * the bar's common value. Each field falls back separately, so a platform can have its own text
 * and still use the common picture. Neither extConfig nor the share content is archived.
 */
#include "social/CVSBarEntity.h"

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "social/CVSDataManager.h"

std::shared_ptr<CVSBarEntity> CVSBarEntity::initWithCoder(ns::KeyedUnarchiver& coder)
{
    auto bar = std::make_shared<CVSBarEntity>();
    // Counts are archived as 64-bit integers and narrowed to 32 bits here. The keys must match
    // those in encodeWithCoder().
    bar->likeCount = static_cast<std::int32_t>(coder.decodeInt64("likeCount"));
    bar->commentCount = static_cast<std::int32_t>(coder.decodeInt64("commentCount"));
    bar->shareCount = static_cast<std::int32_t>(coder.decodeInt64("shareCount"));
    bar->isLike = coder.decodeBool("isLike");
    // encodeWithCoder() leaves out an id that is not set, so a missing key is normal and the field
    // stays empty.
    if (coder.containsValueForKey("entityKey"))
        bar->entityKey = coder.decodeString("entityKey");
    if (coder.containsValueForKey("sessionId"))
        bar->sessionId = coder.decodeString("sessionId");
    // Checked once after all fields are read: a failure gives null rather than a partly filled
    // bar.
    return coder.failed() ? nullptr : bar;
}

void CVSBarEntity::encodeWithCoder(ns::KeyedArchiver& coder) const
{
    coder.encodeInt64(likeCount, "likeCount");
    coder.encodeInt64(commentCount, "commentCount");
    coder.encodeInt64(shareCount, "shareCount");
    coder.encodeBool(isLike, "isLike");
    if (entityKey)
        coder.encodeString(*entityKey, "entityKey");
    if (sessionId)
        coder.encodeString(*sessionId, "sessionId");
}

std::shared_ptr<CVSocialSnsData> CVSBarEntity::getSnsData(std::string_view platformName) const
{
    // Null without an extConfig, so the callers test the result before using it.
    return extConfig ? extConfig->snsData(platformName) : nullptr;
}

std::optional<std::string> CVSBarEntity::shareTextFor(std::string_view platformName) const
{
    auto content = getSnsData(platformName);
    return content && content->shareText ? content->shareText : shareText;
}

CVSocialImage CVSBarEntity::shareImageFor(std::string_view platformName) const
{
    auto content = getSnsData(platformName);
    return content && hasImage(content->shareImage) ? content->shareImage : shareImage;
}

std::shared_ptr<CVSocialUrlResource> CVSBarEntity::urlResourceFor(std::string_view platformName) const
{
    auto content = getSnsData(platformName);
    // A resource of type 0 counts as not set, so the common one is used even though the platform
    // has an object.
    if (content && content->urlResource && content->urlResource->resourceType() != 0)
        return content->urlResource;
    return urlResource;
}

void CVSBarEntity::writeToCache()
{
    CVSDataManager* manager = CVSDataManager::currentDataManager();
    manager->setBarEntity(manager->barEntity());
}
