/*
 * Runs the social operations for one record: likes, comments, accounts, friends and shares. An
 * operation usually leaves its completion on a data manager, passes the request to that manager or
 * to the user manager, and posts a numbered analytics event. Shares take one of three routes: the
 * platform's own click handler, a registered Facebook or Twitter handler, or the sharing server,
 * with a login first where one is needed and a screen is given. postSNSWithTypesInternal is where
 * the last two meet, while shareThroughHandler waits for didFinishGetCVSocialDataInViewController
 * to answer through m_completion. Instances must be owned by a shared_ptr.
 */
#include "social/CVSocialDataService.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "social/CVSDataManagerSet.h"
#include "social/CVSocialAccountManager.h"
#include "social/CVSocialControllerService.h"
#include "social/CVSocialHandlerRegistry.h"
#include "social/CVSocialLocalAnswer.h"
#include "social/CVSocialOpAnalytics.h"
#include "social/CVSocialSnsHandler.h"
#include "social/CVSocialSnsPlatformManager.h"
#include "social/CVUtils.h"
#include "social/platforms/CVSocialToast.h"

#include <utility>

namespace {

// Holds the default service between calls; empty before the first use and after a reset.
std::shared_ptr<CVSocialDataService>& defaultSlot()
{
    static std::shared_ptr<CVSocialDataService> service;
    return service;
}

// Ties a status found under "st" in a platform's reply to the localisation key and the text passed
// with it to CVUtils::localizedString.
struct InnerCode {
    long long code;
    const char* key;
    const char* text;
};

// The second row, 510, doubles as the message for a status not listed here: showShareResult picks
// it by index, so it must stay second.
constexpr InnerCode kInnerCodes[] = {
    { 505, "shareEdit_error_user_baned", "对不起，因为违反了用户协议您已被禁言" },
    { 510, "shareEdit_error_fail", "分享失败" },
    { 5007, "shareEdit_error_empty_content", "消息为空，分享失败" },
    { 5016, "shareEdit_error_text_repeated", "由于文字重复，分享失败" },
    { 5027, "shareEdit_error_auth_expired", "由于授权过期，分享失败" },
    { 99999, "shareEdit_error_no_auth", "用户没有授权，分享失败" },
};

void toast(const char* key, const char* text) { CVSocialToast::makeText(CVUtils::localizedString(key, text))->show(); }

// Accepts the status as an integer or as text, so 5027 and "5027" both give 5027. A missing "st",
// an entry that is not an object, another type, or text that is not a number or is out of range
// gives 0, which matches no row of kInnerCodes.
long long innerStatus(const CVJsonValue& entry)
{
    const CVJsonValue* st = entry.is_object() && entry.contains("st") ? &entry["st"] : nullptr;
    if (!st)
        return 0;
    if (st->is_number_integer())
        return st->get<long long>();
    if (st->is_string()) {
        try {
            return std::stoll(st->get<std::string>());
        } catch (const std::exception&) {
            return 0;
        }
    }
    return 0;
}

}  // namespace

// Bound to the default record, which this call also creates if it does not exist yet.
std::shared_ptr<CVSocialDataService> CVSocialDataService::defaultDataService()
{
    ns::requireMainThread();
    auto& service = defaultSlot();
    if (!service)
        service = createWithCVSocialData(CVSocialData::defaultData());
    return service;
}

// Drops only this reference: others holding the service keep it alive, and the next
// defaultDataService() makes a new one.
void CVSocialDataService::resetDefaultDataService() { defaultSlot().reset(); }

// The share functions call shared_from_this(), which needs an owning shared_ptr, so services are
// to be made here and not on the stack.
std::shared_ptr<CVSocialDataService> CVSocialDataService::createWithCVSocialData(CVSocialData& data)
{
    return std::make_shared<CVSocialDataService>(data);
}

CVSocialDataService::CVSocialDataService(CVSocialData& data)
    : m_socialData(data)
{
}

// Looks the manager up at each call and falls back to the current one when the identifier has
// none. Unlike CVSocialData::manager(), it never creates one.
CVSDataManager& CVSocialDataService::dataManager() const
{
    CVSDataManager* manager = CVSDataManagerSet::shareInstance().existingDataManager(m_socialData.identifier());
    return manager ? *manager : *CVSDataManager::currentDataManager();
}

CVSocialDataDelegate* CVSocialDataService::socialDataDelegate() const { return dataManager().socialDelegate; }

// Kept on the data manager, not on the service, so services whose records have the same identifier
// share one delegate and the last one set wins.
void CVSocialDataService::setCVSocialDelegate(CVSocialDataDelegate* delegate)
{
    dataManager().socialDelegate = delegate;
}

const CVSUserManager::AccountDictionary& CVSocialDataService::getCVSocialAccount() const
{
    return CVSUserManager::shareInstance().snsAccountDictionary();
}

// ---- Operations

void CVSocialDataService::requestSocialDataWithCompletion(CVSocialCompletion completion)
{
    // The Internal form does the work without the analytics event. showShareResult calls that
    // form, so its own refresh posts no "15".
    requestSocialDataWithCompletionInternal(std::move(completion));
    CVSocialOpAnalytics::postSocialAnalytics("15");
}

// Works on the current manager, not on the one of this service's record, so what is selected at
// the time of the call decides which bar is fetched.
void CVSocialDataService::requestSocialDataWithCompletionInternal(CVSocialCompletion completion)
{
    CVSDataManager* current = CVSDataManager::currentDataManager();
    current->netWorkDelegate = current;
    // Copied before the next line moves it; in the opposite order the manager could be left with
    // an empty completion. The other operations keep the same order.
    current->completion = completion;
    current->requestBarInfo(std::move(completion));
}

void CVSocialDataService::postAddLikeOrCancelWithCompletion(CVSocialCompletion completion)
{
    CVSDataManager& manager = dataManager();
    manager.completion = completion;
    // Toggles by the state held on the bar: a liked record sends 0 to withdraw the like, any other
    // sends 1.
    manager.requestAddlikeOrDislike(m_socialData.isLike() ? 0 : 1, std::move(completion));
    CVSocialOpAnalytics::postSocialAnalytics("16");
}

void CVSocialDataService::postCommentWithContent(std::string text, CVSocialCompletion completion)
{
    CVSDataManager& manager = dataManager();
    manager.completion = completion;
    manager.postCommentForDeveloperWithContent(std::move(text), std::move(completion));
    CVSocialOpAnalytics::postSocialAnalytics("17");
}

void CVSocialDataService::postCommentWithContent(std::string text, CVSocialImage image,
    std::optional<std::string> templateText, std::optional<CVSocialLocation> location,
    std::map<std::string, std::string> shareToSNSWithUsid, CVSocialCompletion completion)
{
    CVSDataManager* current = CVSDataManager::currentDataManager();
    current->completion = completion;
    // The completion is passed as a copy because it is needed again when the manager returns
    // false. In that case the refusal is answered from here, so the caller still hears an outcome.
    // The analytics event is posted in both cases.
    if (!current->postCommentWithContent(std::move(text), std::move(image), std::move(templateText), location,
            std::move(shareToSNSWithUsid), completion))
        CVSocialLocalAnswer::later(completion, CVSocialLocalAnswer::notSent("comment refused: not a server platform"));
    CVSocialOpAnalytics::postSocialAnalytics("18");
}

void CVSocialDataService::requestCommentList(std::int64_t lastCommentTime, CVSocialCompletion completion)
{
    CVSDataManager& manager = dataManager();
    manager.completion = completion;
    manager.requestCommentList(lastCommentTime, std::move(completion));
    CVSocialOpAnalytics::postSocialAnalytics("19");
}

void CVSocialDataService::requestSocialAccountWithCompletion(CVSocialCompletion completion)
{
    requestSocialAccountWithCompletionInternal(std::move(completion));
    CVSocialOpAnalytics::postSocialAnalytics("20");
}

void CVSocialDataService::requestSocialAccountWithCompletionInternal(CVSocialCompletion completion)
{
    // The request itself goes to the user manager, since accounts belong to the user; the record's
    // data manager only gets a copy of the completion. The login, binding and friends requests
    // below work the same way.
    dataManager().completion = completion;
    CVSUserManager::shareInstance().requestSnsAccount(std::move(completion));
}

void CVSocialDataService::requestUnOauthWithType(const std::string& platformName, CVSocialCompletion completion)
{
    dataManager().completion = completion;
    CVSUserManager::shareInstance().requestUnOauthToPlatform(platformName, std::move(completion));
    CVSocialOpAnalytics::postSocialAnalytics("21");
}

void CVSocialDataService::requestBindToSnsWithType(const std::string& platformName, CVSocialCompletion completion)
{
    dataManager().completion = completion;
    CVSUserManager::shareInstance().requestBindingSNSWithTye(platformName, std::move(completion));
    CVSocialOpAnalytics::postSocialAnalytics("22");
}

void CVSocialDataService::requestUnBindToSnsWithCompletion(CVSocialCompletion completion)
{
    // Here the completion goes to the user manager alone and is not kept on the data manager.
    CVSUserManager::shareInstance().requestUnBindingSNS(std::move(completion));
    CVSocialOpAnalytics::postSocialAnalytics("23");
}

void CVSocialDataService::requestSnsInformation(const std::string& platformName, CVSocialCompletion completion)
{
    dataManager().completion = completion;
    CVSUserManager::shareInstance().requestSnsInformation(platformName, std::move(completion));
    CVSocialOpAnalytics::postSocialAnalytics("24");
}

void CVSocialDataService::requestSnsFriends(const std::string& platformName, CVSocialCompletion completion)
{
    requestSnsFriendsInternal(platformName, std::move(completion));
    CVSocialOpAnalytics::postSocialAnalytics("25");
}

void CVSocialDataService::requestSnsFriendsInternal(const std::string& platformName, CVSocialCompletion completion)
{
    dataManager().completion = completion;
    CVSUserManager::shareInstance().requestGetFriends(platformName, std::move(completion));
}

void CVSocialDataService::requestAddFollow(
    const std::string& platformName, const std::vector<std::string>& usids, CVSocialCompletion completion)
{
    requestAddFollowInternal(platformName, usids, std::move(completion));
    CVSocialOpAnalytics::postSocialAnalytics("26");
}

void CVSocialDataService::requestAddFollowInternal(
    const std::string& platformName, const std::vector<std::string>& usids, CVSocialCompletion completion)
{
    dataManager().completion = completion;
    CVSUserManager::shareInstance().requestAddFollow(platformName, usids, std::move(completion));
}

void CVSocialDataService::requestIsTokenValid(
    const std::vector<std::string>& platformNames, CVSocialCompletion completion)
{
    // Neither keeps the completion on the data manager nor posts an analytics event.
    CVSUserManager::shareInstance().requestIsTokenValid(platformNames, std::move(completion));
}

// ---- Shares

void CVSocialDataService::postSNSWithTypes(const std::vector<std::string>& platformNames,
    std::optional<std::string> text, CVSocialImage image, std::optional<CVSocialLocation> location,
    std::shared_ptr<CVSocialUrlResource> urlResource, CVSocialCompletion completion)
{
    // Passing no source marks a share that did not follow a login, which lets a single "facebook"
    // or "twitter" go to its registered handler.
    postSNSWithTypesInternal(platformNames, std::move(text), std::move(image), location, std::move(urlResource),
        std::move(completion), std::nullopt);
}

// Picks the route for a share that may need a login. One platform that cannot be shared to
// directly goes to its click handler; an authorised one is sent at once; an unauthorised one logs
// in over the given screen first and is sent after success.
void CVSocialDataService::postSNSWithTypes(const std::vector<std::string>& platformNames,
    std::optional<std::string> text, CVSocialImage image, std::optional<CVSocialLocation> location,
    std::shared_ptr<CVSocialUrlResource> urlResource, std::shared_ptr<ui::ViewController> presentedController,
    CVSocialCompletion completion)
{
    // An empty list comes this way too and is answered with "no platform", so front() below always
    // has an element.
    if (platformNames.size() != 1) {
        // Several platforms, client ones ("mgsession") among them too, make
        // one multi-share of the sharing server.
        postSNSWithTypes(
            platformNames, std::move(text), std::move(image), location, std::move(urlResource), std::move(completion));
        return;
    }
    const std::string& platformName = platformNames.front();
    const int type = CVSocialSnsPlatformManager::getSnsPlatformTypeInternal(platformName);
    if (type == 0) {
        CVSocialLocalAnswer::later(
            std::move(completion), CVSocialLocalAnswer::notSent("unknown platform " + platformName));
        return;
    }
    // Tested before the authorisation, because a platform with its own click handler needs no
    // account check here.
    if (!canDirectShare(type)) {
        shareThroughHandler(platformName, std::move(text), std::move(image), std::move(urlResource),
            std::move(presentedController), std::move(completion));
        return;
    }
    if (CVSocialAccountManager::isOauthAndTokenNotExpired(platformName)) {
        postSNSWithTypes(
            platformNames, std::move(text), std::move(image), location, std::move(urlResource), std::move(completion));
        return;
    }
    // Without a screen no login can be shown, so the share is sent as it stands and the outcome is
    // left to the reply. postSnsWithDictionary refuses in the same situation for types 11 to 14.
    if (!presentedController) {
        ns::log("Not oauth with the platform, so you should pass the current ViewController!");
        postSNSWithTypes(
            platformNames, std::move(text), std::move(image), location, std::move(urlResource), std::move(completion));
        return;
    }
    auto platform = CVSocialSnsPlatformManager::getSocialPlatformWithName(platformName);
    auto service = CVSocialControllerService::createWithCVSocialData(m_socialData);
    // Weak, so that a login left open does not keep the service alive. The content is captured by
    // copy because the parameters are gone by the time the login answers.
    std::weak_ptr<CVSocialDataService> weak = shared_from_this();
    platform->loginClickHandler(presentedController, service, true,
        [weak, platformNames, text, image, location, urlResource, completion](const CVSocialResponseEntity& login) {
            auto self = weak.lock();
            if (login.responseCode != CVSocialResponseEntity::kSuccess || !self) {
                if (completion)
                    completion(login);
                return;
            }
            // The source "4" goes into the analytics event and, by being set at all, also steers
            // past the Facebook and Twitter handlers to the sharing server.
            self->postSNSWithTypesInternal(platformNames, text, image, location, urlResource, completion, "4");
        });
}

// Puts the given content on the record, runs the platform's click handler and restores the record.
// With "A" on the record and "B" to share, the handler sees "B" and the record reads "A" again
// once it returns, so a handler has to take what it needs during the call.
void CVSocialDataService::shareThroughHandler(const std::string& platformName, std::optional<std::string> text,
    CVSocialImage image, std::shared_ptr<CVSocialUrlResource> urlResource,
    std::shared_ptr<ui::ViewController> presentedController, CVSocialCompletion completion)
{
    auto platform = CVSocialSnsPlatformManager::getSocialPlatformWithName(platformName);
    // Checked before the record is touched, so this return has nothing to restore.
    if (!platform || !platform->snsClickHandler) {
        CVSocialLocalAnswer::later(
            std::move(completion), CVSocialLocalAnswer::notSent("no share action for " + platformName));
        return;
    }
    // The record lends its content to the handler for this call only.
    std::optional<std::string> keptText = m_socialData.shareText();
    CVSocialImage keptImage = m_socialData.shareImage();
    auto resource = m_socialData.urlResource();
    if (!resource) {
        // A bar read back from the service may come without one.
        resource = std::make_shared<CVSocialUrlResource>();
        // Set on the bar directly, because setUrlResource refuses a resource that has no URL.
        m_socialData.barEntity()->urlResource = resource;
    }
    // The resource is changed in place and not swapped, so its type and URL are saved one by one.
    const int keptType = resource->resourceType();
    const std::optional<std::string> keptURL = resource->url();

    m_socialData.setShareText(std::move(text));
    m_socialData.setShareImage(std::move(image));
    // Without a link in this share, type 0 and no URL are set, so the record's own link does not
    // slip into it.
    resource->setResourceType(urlResource ? urlResource->resourceType() : 0);
    resource->setUrl(urlResource ? urlResource->url() : std::nullopt);

    auto service = CVSocialControllerService::createWithCVSocialData(m_socialData);
    // Makes this service the one told of the result, which reaches the caller through
    // didFinishGetCVSocialDataInViewController.
    service->setSocialUIDelegate(shared_from_this());
    // A hand-over still waiting is given up: its caller hears so.
    if (CVSocialCompletion abandoned = std::exchange(m_completion, std::move(completion))) {
        // The exchange has already stored the new completion, before the click handler runs, so
        // even an answer given during that call reaches the right caller. There is one slot, hence
        // one pending hand-over per service.
        CVSocialResponseEntity response;
        response.responseCode = CVSocialResponseEntity::kHandOverFailure;
        response.message = "post sns info fail!";
        CVSocialLocalAnswer::later(std::move(abandoned), std::move(response));
    }
    platform->snsClickHandler(std::move(presentedController), service, true);

    m_socialData.setShareText(std::move(keptText));
    m_socialData.setShareImage(std::move(keptImage));
    resource->setResourceType(keptType);
    resource->setUrl(keptURL);
}

// The last step of the direct shares. It refuses what cannot be sent, in order: an empty list, a
// missing handler, an unknown name, a missing application key. What passes goes to a handler or to
// the data manager.
void CVSocialDataService::postSNSWithTypesInternal(const std::vector<std::string>& platformNames,
    std::optional<std::string> text, CVSocialImage image, std::optional<CVSocialLocation> location,
    std::shared_ptr<CVSocialUrlResource> urlResource, CVSocialCompletion completion,
    std::optional<std::string> sourceOpType)
{
    // Posted before the checks, so refused shares count as well. The platform is named only when
    // there is exactly one.
    if (platformNames.size() == 1)
        CVSocialOpAnalytics::postSocialAnalyticsFromSourceOpType("14", sourceOpType, platformNames.front());
    else
        CVSocialOpAnalytics::postSocialAnalyticsFromSourceOpType("14", sourceOpType);
    if (platformNames.empty()) {
        CVSocialLocalAnswer::later(std::move(completion), CVSocialLocalAnswer::notSent("no platform"));
        return;
    }
    const std::string& first = platformNames.front();
    // {"facebook"} without a source goes to the handler; {"facebook", "twitter"}, or {"facebook"}
    // after a login with source "4", goes on to the server. The handler route returns before the
    // application key is checked and does not touch the data manager.
    if (!sourceOpType && platformNames.size() == 1 && (first == "facebook" || first == "twitter")) {
        auto handler = CVSocialHandlerRegistry::shared().handler(
            first == "facebook" ? "CVSocialFacebookHandler" : "CVSocialTwitterHandler");
        if (!handler) {
            CVSocialLocalAnswer::later(std::move(completion), CVSocialLocalAnswer::notSent("no handler for " + first));
            return;
        }
        if (urlResource && urlResource->resourceType() == CVSocialUrlResource::CVSocialUrlResourceTypeImage
            && urlResource->url()) {
            // A plain copy, which does not run the registering constructor: no request is sent and
            // the bar keeps its link and configuration. The copy has the same identifier and so
            // reads the same bar.
            CVSocialData record(m_socialData);
            image = CVSocialSnsHandler::getShareImage(record, first);
        }
        handler->clickShareButton(text, image, nullptr, std::move(completion));
        return;
    }
    // One unknown name refuses the whole share before anything is sent, so a list is never posted
    // in part for that reason. The return must follow at once, as the completion has been moved
    // away.
    for (const auto& name : platformNames) {
        if (CVSocialSnsPlatformManager::getSnsPlatformTypeInternal(name) == 0) {
            CVSocialLocalAnswer::later(std::move(completion), CVSocialLocalAnswer::notSent("unknown platform " + name));
            return;
        }
    }
    if (CVSDataManagerSet::shareInstance().appkey().empty()) {
        CVSocialLocalAnswer::later(
            std::move(completion), CVSocialLocalAnswer::notSent("you should set Corvane Appkey!"));
        return;
    }
    CVSDataManager& manager = dataManager();
    manager.completion = completion;
    manager.postSNSWithTypes(
        platformNames, std::move(text), std::move(image), location, std::move(urlResource), completion, sourceOpType);
}

// Unpacks the bundled form. The content is taken by value, so a caller may move it in or, as after
// a login, pass a copy.
void CVSocialDataService::postSNSWithTypesInternal(const std::vector<std::string>& platformNames, ShareContent content)
{
    postSNSWithTypesInternal(platformNames, std::move(content.content), std::move(content.image), content.location,
        std::move(content.urlResource), std::move(content.completion), std::move(content.sourceOpType));
}

// Shares to one platform and also shows the user the result. The caller's completion is wrapped so
// that showShareResult runs first, and the wrapped one travels with the content on whichever route
// is taken.
void CVSocialDataService::postSnsWithDictionary(SnsPost post)
{
    const std::string platformName = post.snsType;
    CVSocialCompletion callerCompletion = std::move(post.content.completion);
    std::weak_ptr<CVSocialDataService> weak = shared_from_this();
    post.content.completion = [weak, platformName, callerCompletion](const CVSocialResponseEntity& response) {
        // If the service is gone, only the message and the refresh are lost; the caller is still
        // told.
        if (auto self = weak.lock())
            self->showShareResult(response, platformName);
        if (callerCompletion)
            callerCompletion(response);
    };
    const int type = CVSocialSnsPlatformManager::getSnsPlatformTypeInternal(platformName);
    // Types outside 11 to 14 are left to the overload above, which picks their route and answers
    // an unknown name, type 0.
    if (type < 11 || type > 14) {
        ShareContent& content = post.content;
        postSNSWithTypes({ platformName }, std::move(content.content), std::move(content.image), content.location,
            std::move(content.urlResource), std::move(post.controller), std::move(content.completion));
        return;
    }
    if (CVSocialAccountManager::isOauthAndTokenNotExpired(platformName)) {
        postSNSWithTypesInternal({ platformName }, std::move(post.content));
        return;
    }
    if (!post.controller) {
        // No screen to log in over: the caller hears it.
        CVSocialCompletion completion = std::move(post.content.completion);
        CVSocialLocalAnswer::later(
            std::move(completion), CVSocialLocalAnswer::notSent("not authorised and no screen to log in"));
        return;
    }
    auto platform = CVSocialSnsPlatformManager::getSocialPlatformWithName(platformName);
    auto service = CVSocialControllerService::createWithCVSocialData(m_socialData);
    // Held by a shared_ptr so that copies of the callback share one content instead of duplicating
    // text and picture.
    auto content = std::make_shared<ShareContent>(std::move(post.content));
    platform->loginClickHandler(post.controller, service, true,
        [weak, platformName, content, callerCompletion](const CVSocialResponseEntity& login) {
            auto self = weak.lock();
            if (login.responseCode == CVSocialResponseEntity::kSuccess && self) {
                // The content still carries the wrapped completion, so the result of this share is
                // shown.
                self->postSNSWithTypesInternal({ platformName }, *content);
                return;
            }
            // Calls the caller's own completion, not the wrapped one, so a failed login shows no
            // share message.
            if (callerCompletion)
                callerCompletion(login);
        });
}

// Turns the outcome of a share into what the user sees. A cancelled share is silent, a success
// refreshes the bar, a platform failure gets a message chosen by its status, and any other code is
// shown as a network problem.
void CVSocialDataService::showShareResult(const CVSocialResponseEntity& response, const std::string& platformName)
{
    switch (response.responseCode) {
    case CVSocialResponseEntity::kCancelled: return;
    case CVSocialResponseEntity::kSuccess: {
        auto platform = CVSocialSnsPlatformManager::sharedInstance().getSnsPlatformWithName(platformName);
        // Worked out now and captured as a plain value, so the callback does not depend on the
        // platform object.
        const bool toastIt = platform && platform->shareToType < 15;
        // The message and the notification wait for the reply, so observers read the bar after the
        // refresh has been answered. The reply's code is not looked at: the share itself has
        // already succeeded.
        defaultDataService()->requestSocialDataWithCompletionInternal([toastIt](const CVSocialResponseEntity&) {
            if (toastIt)
                toast("shareEdit_post_finish", "发送成功");
            ns::NotificationCenter::defaultCenter().post(kUpdateSocialBarNotification);
        });
        return;
    }
    case CVSocialResponseEntity::kPlatformFailure: {
        // The entry of the platform shared to, not whichever comes first.
        long long status = 0;
        // For "a" and the data {"a": {"st": "5027"}, "b": {"st": 510}} this gives 5027. If "a" is
        // absent the first entry is used, here 510 from "b"; empty data or data that is not an
        // object leaves 0.
        if (response.data && response.data->is_object()) {
            if (response.data->contains(platformName))
                status = innerStatus((*response.data)[platformName]);
            else if (!response.data->empty())
                status = innerStatus(response.data->begin().value());
        }
        // Starts at the general failure, row 510, and changes only on a match, so there is always
        // a message to show.
        const InnerCode* shown = &kInnerCodes[1];
        for (const InnerCode& inner : kInnerCodes) {
            if (inner.code == status)
                shown = &inner;
        }
        // An expired authorisation also removes this platform's account. The change is made on a
        // copy and handed back through the setter; accounts of other platforms stay.
        if (status == 5027) {
            auto accounts = CVSUserManager::shareInstance().snsAccountDictionary();
            if (auto found = accounts.find(platformName); found != accounts.end()) {
                accounts.erase(found);
                CVSUserManager::shareInstance().setSnsAccountDictionary(std::move(accounts));
            }
        }
        toast(shown->key, shown->text);
        return;
    }
    default: toast("shareEdit_error_network_fail_message", "网络异常，分享失败");
    }
}

void CVSocialDataService::cancelAllRequestInQueueInternal()
{
    // Only this record's jobs, and only those still waiting: the one on the
    // wire finishes and its reply is handled, so the queue never stalls.
    CVSDataManager& manager = dataManager();
    // The first element is the job on the wire, so with one or none nothing is waiting. From [A,
    // B, C], B and C are dropped and A stays.
    if (manager.actionArray.size() <= 1)
        return;
    // Kept aside so that the queue is already trimmed when the callers are answered, and the jobs
    // outlive their removal from it.
    std::vector<std::shared_ptr<CVSocialJob>> dropped(manager.actionArray.begin() + 1, manager.actionArray.end());
    manager.actionArray.erase(manager.actionArray.begin() + 1, manager.actionArray.end());
    for (const auto& job : dropped) {
        CVSocialResponseEntity response;
        response.responseCode = CVSocialResponseEntity::kCancelled;
        // Each dropped job is answered with its own action type, so a caller can tell which of its
        // requests was cancelled.
        response.responseType = job->actionType;
        response.message = "user cancel the operation";
        CVSocialLocalAnswer::later(job->completion, response);
    }
}

// True when a share can skip the platform's click handler. Types 11 to 14 qualify by number alone;
// 21 and 22 qualify only while the handler is registered that postSNSWithTypesInternal looks up
// for "facebook" or "twitter".
bool CVSocialDataService::canDirectShare(int shareToType)
{
    if (shareToType >= 11 && shareToType <= 14)
        return true;
    // The optional system handlers are not part of this program.
    if (shareToType == 21)
        return CVSocialHandlerRegistry::shared().contains("CVSocialFacebookHandler");
    if (shareToType == 22)
        return CVSocialHandlerRegistry::shared().contains("CVSocialTwitterHandler");
    return false;
}

void CVSocialDataService::didFinishGetCVSocialDataInViewController(const CVSocialResponseEntity& response)
{
    // Once: a late or repeated answer finds nothing to call.
    CVSocialCompletion completion = std::move(m_completion);
    // A move need not leave its source empty, so the slot is cleared explicitly. This happens
    // before the call, so a completion that starts another share can store its own here without
    // losing it.
    m_completion = nullptr;
    if (completion)
        completion(response);
}
