/*
 * Runs the social requests of one record, named by its identifier. A request fills
 * CVSocialJobParameters and hands them with an action number to doActionWithType, which makes a
 * job and adds it to actionArray. The comment, like and share requests first call
 * requestSocialEntityKey, so that a job for a missing key stands ahead of them. What is to be
 * posted is put into snsEntity or currentComment before the request is made. Some methods work on
 * the current manager, which need not be this one.
 */
#include "social/CVSDataManager.h"

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Text.h"
#include "social/CVSCacheManager.h"
#include "social/CVSDataManagerSet.h"
#include "social/CVSUserManager.h"
#include "social/CVSocialJobFactory.h"
#include "social/CVSocialSnsPlatformManager.h"
#include "social/CVUtils.h"

#include <algorithm>
#include <cstdio>

CVSDataManager::CVSDataManager(std::string identifier)
    : m_identifier(std::move(identifier))
{
}

// Selects the record "CVSocialDefault" when none is current, so the callers here can use the
// pointer without a null check.
CVSDataManager* CVSDataManager::currentDataManager()
{
    CVSDataManagerSet& set = CVSDataManagerSet::shareInstance();
    if (!set.dataManager())
        set.setDataManagerWithHash(std::string("CVSocialDefault"));
    return set.dataManager();
}

CVSDataManager* CVSDataManager::getDataManager(const std::string& identifier)
{
    return CVSDataManagerSet::shareInstance().getDataManager(identifier);
}

// Looks in memory, then in the cache under this record's own key, and last makes an empty bar, so
// the result is not null. An empty bar made here is not written to the cache by this method.
std::shared_ptr<CVSBarEntity> CVSDataManager::barEntity()
{
    if (!m_barEntity) {
        const std::string key = "CVSBarEntity-" + m_identifier;
        if (auto archive = CVSCacheManager::shareInstance().cacheData(key))
            m_barEntity = ns::KeyedUnarchiver::unarchivedObjectOfClass<CVSBarEntity>(*archive);
        if (!m_barEntity)
            m_barEntity = std::make_shared<CVSBarEntity>();
    }
    return m_barEntity;
}

void CVSDataManager::setBarEntity(std::shared_ptr<CVSBarEntity> bar)
{
    if (!bar)
        return;
    m_barEntity = std::move(bar);
    // If archiving fails, the new bar is used in memory while the cache keeps its earlier entry.
    if (auto archive = ns::KeyedArchiver::archivedData(*m_barEntity))
        CVSCacheManager::shareInstance().setCacheData(std::move(*archive), "CVSBarEntity-" + m_identifier);
}

// Returns false, with nothing queued, when the factory makes no job for the action. A job is
// started here only if it finds actionArray empty; otherwise it is just appended behind the jobs
// already there. The current manager gets this one as its network delegate unless it already has a
// delegate.
bool CVSDataManager::doActionWithType(std::int32_t action, CVSocialJobParameters parameters)
{
    CVSDataManager* current = currentDataManager();
    if (!current->netWorkDelegate)
        current->netWorkDelegate = this;
    std::shared_ptr<CVSocialJob> job = CVSocialJobFactory::createSocialJob(action, std::move(parameters));
    if (!job)
        return false;
    if (actionArray.empty())
        job->makeResquest();
    actionArray.push_back(std::move(job));
    return true;
}

// Unescapes first so that an identifier already escaped is not escaped twice: "a%20b" becomes "a
// b" and then "a%20b" again, not "a%2520b". Bytes from 0x80 up are escaped one by one, so "é" in
// UTF-8 gives "%C3%A9".
std::string CVSDataManager::escapedDescriptor(std::string_view identifier)
{
    static constexpr std::string_view kReserved = "?!@#$^&%*+=,:;'\"`<>()[]{}/\\|~ ";
    const std::string raw = ns::percentUnescape(identifier).value_or(std::string(identifier));
    std::string escaped;
    for (unsigned char c : raw) {
        if (c >= 0x80 || kReserved.find(static_cast<char>(c)) != std::string_view::npos) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            escaped += hex;
        } else {
            escaped += static_cast<char>(c);
        }
    }
    return escaped;
}

void CVSDataManager::requestBarInfo(CVSocialCompletion done)
{
    CVSocialJobParameters parameters;
    parameters.descriptor = escapedDescriptor(m_identifier);
    CVUtils::outLog("encodeDescriptor is %@", *parameters.descriptor);
    parameters.completion = std::move(done);
    parameters.title = title;
    doActionWithType(3, std::move(parameters));
}

// Queues the same action as requestBarInfo, without title or completion, and only while the bar
// has no key. Callers rely on the order: this job must enter the queue before their own.
void CVSDataManager::requestSocialEntityKey()
{
    if (barEntity()->entityKey)
        return;
    CVSocialJobParameters parameters;
    parameters.descriptor = escapedDescriptor(m_identifier);
    doActionWithType(3, std::move(parameters));
}

void CVSDataManager::requestCommentList(std::int64_t lastCommentTime, CVSocialCompletion done)
{
    requestSocialEntityKey();
    CVSocialJobParameters parameters;
    parameters.lastCommentTime = std::to_string(lastCommentTime);
    parameters.completion = std::move(done);
    doActionWithType(2, std::move(parameters));
}

void CVSDataManager::addOrMinusLike(CVSocialCompletion done)
{
    // Flips the state the bar holds now: a liked record sends 0, one not liked sends 1. The bar
    // itself is not changed here.
    requestAddlikeOrDislike(barEntity()->isLike ? 0 : 1, std::move(done));
}

void CVSDataManager::requestAddlikeOrDislike(int like, CVSocialCompletion done)
{
    requestSocialEntityKey();
    CVSocialJobParameters parameters;
    parameters.like = std::to_string(like);
    parameters.completion = std::move(done);
    doActionWithType(1, std::move(parameters));
}

void CVSDataManager::requestAddComment(CVSocialCompletion done)
{
    requestSocialEntityKey();
    CVSocialJobParameters parameters;
    parameters.completion = std::move(done);
    doActionWithType(0, std::move(parameters));
}

void CVSDataManager::requestShareToMultiSNS(std::vector<std::string> names, CVSocialCompletion done)
{
    requestSocialEntityKey();
    CVSocialJobParameters parameters;
    parameters.snsNames = std::move(names);
    parameters.completion = std::move(done);
    doActionWithType(5, std::move(parameters));
}

// App info and the counts below are queued without asking for an entity key first.
void CVSDataManager::postAppInfo(CVJsonValue appInfo, CVSocialCompletion done)
{
    CVSocialJobParameters parameters;
    parameters.appInfo = std::move(appInfo);
    parameters.completion = std::move(done);
    doActionWithType(19, std::move(parameters));
}

bool CVSDataManager::postOpAnalyticsWithDictionary(CVJsonValue counts, CVSocialCompletion done)
{
    CVSocialJobParameters parameters;
    parameters.opDic = std::move(counts);
    parameters.completion = std::move(done);
    return doActionWithType(18, std::move(parameters));
}

void CVSDataManager::setSnsEntity(std::int32_t type, std::optional<std::string> text, CVSocialImage image,
    std::optional<CVSocialLocation> location, std::shared_ptr<CVSocialUrlResource> resource)
{
    auto sns = std::make_shared<CVSSNSEntity>(type);
    CVSDataManager* current = currentDataManager();
    if (current->snsEntity)
        sns->isShake = current->snsEntity->isShake;
    if (location)
        sns->location = location;
    // Only an existing default record is consulted, so this lookup does not create one.
    CVSDataManager* shared = CVSDataManagerSet::shareInstance().existingDataManager("CVSocialDefault");
    std::shared_ptr<CVSocialSnsData> content = shared ? shared->barEntity()->getSnsData(sns->platformName) : nullptr;
    const bool platformImage = content && hasImage(content->shareImage);
    // At most one flag is set. A resource wins over the image passed in, but an image set for the
    // platform wins over the resource: resource and platform image together give isSendImage.
    if (resource && !platformImage) {
        sns->isSendUrlResource = true;
    } else if (hasImage(image) || platformImage) {
        sns->isSendImage = true;
    }
    // The moves come last because the image and the resource are tested above.
    sns->shareText = std::move(text);
    sns->shareImage = std::move(image);
    sns->urlResource = std::move(resource);
    current->snsEntity = std::move(sns);
}

void CVSDataManager::postSNSWithTypes(std::vector<std::string> names, std::optional<std::string> text,
    CVSocialImage image, std::optional<CVSocialLocation> location, std::shared_ptr<CVSocialUrlResource> resource,
    CVSocialCompletion done, std::optional<std::string> source)
{
    std::string list;
    for (const std::string& name : names)
        list += (list.empty() ? "" : ",") + name;
    CVUtils::outLog("platformTypes is %@", list);
    if (names.empty()) {
        CVUtils::outLog("you have not set sns types");
        return;
    }
    // The first name alone decides the entity's type, with 11 standing in when the lookup gives 0;
    // the request still carries the whole list.
    int type = CVSocialSnsPlatformManager::getSnsPlatformTypeInternal(names.front());
    if (type == 0)
        type = 11;
    setSnsEntity(type, std::move(text), std::move(image), location, std::move(resource));
    // Must follow setSnsEntity, which makes the entity and copies the earlier isShake into it. An
    // unset source compares unequal and gives false.
    currentDataManager()->snsEntity->isShake = source == "46";
    requestShareToMultiSNS(std::move(names), std::move(done));
}

void CVSDataManager::postCommentWithContent(
    std::string text, std::optional<CVSocialLocation> location, CVSocialCompletion done)
{
    auto comment = std::make_shared<CVSCommentEntity>();
    comment->content = std::move(text);
    comment->location = location;
    currentComment = std::move(comment);
    requestAddComment(std::move(done));
}

// The share accounts are kept in the shared user manager, not in the comment, so they are set
// before the request is queued. The overload without shareTo leaves them as they are.
void CVSDataManager::postCommentWithContent(std::string text, std::optional<CVSocialLocation> location,
    std::map<std::string, std::string> shareTo, CVSocialCompletion done)
{
    CVSUserManager::shareInstance().setCommentShareAccountDic(std::move(shareTo));
    postCommentWithContent(std::move(text), location, std::move(done));
}

void CVSDataManager::postCommentForDeveloperWithContent(std::string text, CVSocialCompletion done)
{
    // Cleared so that accounts set for an earlier comment do not apply to this one.
    CVSUserManager::shareInstance().setCommentShareAccountDic({});
    postCommentWithContent(std::move(text), std::nullopt, std::move(done));
}

bool CVSDataManager::postCommentWithContent(std::string text, CVSocialImage image,
    std::optional<std::string> templateText, std::optional<CVSocialLocation> location,
    std::map<std::string, std::string> shareTo, CVSocialCompletion done)
{
    // All names are checked before anything is changed, so a refused call leaves the bar and the
    // share accounts as they were, and done is not called. An empty map passes.
    for (const auto& [name, usid] : shareTo) {
        if (name != "blipper" && name != "tencent" && name != "renren" && name != "douban" && name != "qzone") {
            CVUtils::outLog("error key is %@", name);
            CVUtils::outLog("you should pass a sns type that one of CVShareToTypeBlipper, CVShareToTypeTecent,"
                            "CVShareToTypeRenren,CVShareToTypeDouban,CVShareToTypeQzone");
            return false;
        }
    }
    // The template text, the image and the comment all go to the current manager, even when the
    // call is made on another one.
    CVSDataManager* current = currentDataManager();
    std::shared_ptr<CVSBarEntity> bar = current->barEntity();
    bar->commentText = std::move(templateText);
    bar->commentImage = std::move(image);
    current->postCommentWithContent(std::move(text), location, std::move(shareTo), std::move(done));
    return true;
}

void CVSDataManager::didFinishGetResponseInSDK(const CVSocialResponseEntity& response)
{
    if (socialDelegate)
        socialDelegate->didFinishGetCVSocialDataResponse(response);
}
