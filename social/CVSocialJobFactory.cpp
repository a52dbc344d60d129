/*
 * Turns an action number and its parameters into a job that is ready to send. createSocialJob
 * checks the app key and the ids that the action puts in its path, then fills in path, fields and
 * method in one switch, with helper functions for the larger field sets. Everything is read from
 * the current data manager, the user manager and the protocol settings at the moment of the call,
 * so building the same action again later can give a different job. Nothing is sent or enciphered
 * here. A null result means that no request can be made.
 */
#include "social/CVSocialJobFactory.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "social/CVSBaseEntity.h"
#include "social/CVSDataManager.h"
#include "social/CVSDataManagerSet.h"
#include "social/CVSProtocol.h"
#include "social/CVSUserManager.h"
#include "social/CVSocialSnsPlatformManager.h"
#include "social/CVUtils.h"

#include <cmath>
#include <ranges>

namespace {

constexpr std::string_view kSource = "CVSocialJobFactory";

// Appends "&key=value", the value as it is, by the common
// parameters' rule: a value that would break the query is left out, logged.
void addPair(std::string& query, std::string_view key, std::string_view value)
{
    // The text so far must not be empty, since each pair starts with "&"; here it begins with the
    // protocol's base string.
    CVSBaseEntity::appendPair(query, key, value, kSource);
}

// An id in the path goes in as it is, and must stay one segment: not empty
// (the next segment would take its place), the common parameters' rule, and
// neither "/" nor "?". A missing one is "(null)", as the request format
// writes nil.
std::optional<std::string> segment(std::string_view name, const std::optional<std::string>& value)
{
    if (!value)
        return "(null)";
    if (value->empty() || !CVSBaseEntity::fitsTheQuery(*value) || value->find_first_of("/?") != std::string::npos) {
        ns::log(std::string(kSource) + ": no request: the " + std::string(name)
            + " in its path is empty or holds a character that would break the path");
        return std::nullopt;
    }
    return *value;
}

std::string nowInMilliseconds()
{
    // Fractions of a millisecond are cut off: 1.2345 seconds give "1234". The wide type is needed
    // because 32 bits hold only about 25 days of milliseconds.
    return std::to_string(static_cast<long long>(std::floor(ns::Clock::current().now() * 1000)));
}

std::string locationText(const CVSocialLocation& location)
{
    // Longitude comes first, the reverse of the usual spoken order.
    return ns::format("(%f,%f)", location.longitude, location.latitude);
}

// For a structure that travels as text inside a single field; one that cannot be written becomes
// the empty text.
std::string jsonText(const CVJsonValue& value) { return CVUtils::JSONFragment(value).value_or(""); }

std::optional<std::string> storedUsid(const std::optional<std::string>& platformName)
{
    if (!platformName)
        return std::nullopt;
    // A platform with no entry and one whose entry holds no account are treated alike: there is no
    // id.
    const auto& accounts = CVSUserManager::shareInstance().snsAccountDictionary();
    auto found = accounts.find(*platformName);
    if (found == accounts.end() || !found->second)
        return std::nullopt;
    return found->second->usid;
}

void commentFields(CVJsonValue& fields, CVSDataManager& manager, CVSocialJob& job)
{
    CVSUserManager& users = CVSUserManager::shareInstance();
    fields["opid"] = "5";
    // May be null when no comment is being written; "ct" is then sent empty and "lc" is left out.
    const std::shared_ptr<CVSCommentEntity> comment = manager.currentComment;
    if (comment && comment->location)
        fields["lc"] = locationText(*comment->location);
    const auto& shareTo = users.commentShareAccountDic();
    if (!shareTo.empty()) {
        // Maps each chosen platform to its account id, for example {"tencent":"42"}, and goes out
        // as text. Without a chosen account the field is absent.
        CVJsonValue sns = CVJsonValue::object();
        for (const auto& [platform, usid] : shareTo)
            sns[platform] = usid;
        fields["sns"] = jsonText(sns);
    }
    fields["ct"] = comment ? comment->content : "";
    const std::shared_ptr<CVSBarEntity> bar = manager.barEntity();
    if (bar->commentText)
        fields["tpt"] = *bar->commentText;
    // The picture needs either an account to share to or the protocol type "1"; otherwise the
    // comment goes without it.
    if (hasImage(bar->commentImage) && (!shareTo.empty() || CVSProtocol::shareInstance().typeString() == "1"))
        job.shareImage = bar->commentImage;
    // The time of this build. A waiting job is built again just before it is sent, so it does not
    // carry the time it was queued.
    fields["dt"] = nowInMilliseconds();
}

void singleShareFields(CVJsonValue& fields, CVSDataManager& manager, CVSocialJob& job, const std::string& platform)
{
    fields["opid"] = "9";
    const std::shared_ptr<CVSSNSEntity> sns = manager.snsEntity;
    const std::shared_ptr<CVSBarEntity> bar = manager.barEntity();
    // Text written for this platform wins over the general text; when neither exists, "ct" is not
    // sent at all.
    auto content = bar->getSnsData(platform);
    if (content && content->shareText)
        fields["ct"] = *content->shareText;
    else if (sns && sns->shareText)
        fields["ct"] = *sns->shareText;
    // The picture comes from the bar, but the share record decides whether it is sent.
    if (hasImage(bar->shareImage) && sns && sns->isSendImage)
        job.shareImage = bar->shareImage;
    if (sns && sns->location)
        fields["lc"] = locationText(*sns->location);
    fields["to"] = platform;
    // Left out when no account is stored for the platform.
    if (auto usid = storedUsid(platform))
        fields["usid"] = *usid;
}

void multiShareFields(
    CVJsonValue& fields, CVSDataManager& manager, CVSocialJob& job, const std::vector<std::string>& names)
{
    fields["opid"] = "17";
    // An empty record stands in for a missing one, so the code below can read it without null
    // tests.
    std::shared_ptr<CVSSNSEntity> sns = manager.snsEntity ? manager.snsEntity : std::make_shared<CVSSNSEntity>(0);
    // The shared record's per-platform content, when the record exists.
    CVSDataManager* shared = CVSDataManagerSet::shareInstance().existingDataManager("CVSocialDefault");
    const std::shared_ptr<CVSBarEntity> defaultBar = shared ? shared->barEntity() : std::make_shared<CVSBarEntity>();
    std::shared_ptr<CVSocialSnsData> content = defaultBar->getSnsData(sns->platformName);
    if (content && content->shareText)
        fields["ct"] = *content->shareText;
    else if (sns->shareText)
        fields["ct"] = *sns->shareText;
    // The platform's own picture goes first, and the record's picture fills in when there is none.
    if (sns->isSendImage)
        job.shareImage = content && hasImage(content->shareImage) ? content->shareImage : sns->shareImage;
    // A platform resource of type 0 counts as none and gives way to the record's resource, which
    // may itself be null or of type 0 and is tested below.
    std::shared_ptr<CVSocialUrlResource> resource =
        content && content->urlResource && content->urlResource->resourceType() != 0 ? content->urlResource
                                                                                     : sns->urlResource;
    // A picture in the share record keeps the link out.
    if (sns->isSendUrlResource && resource && resource->resourceType() != 0 && !hasImage(sns->shareImage)) {
        fields["furl"] = resource->url().value_or("");
        // The service counts from 0 while type 0 means no resource here, so type 1 is sent as "0".
        fields["ftype"] = std::to_string(resource->resourceType() - 1);
        if (defaultBar->extConfig) {
            // Title and author describe the link, so they are sent only along with it.
            const auto& tencent = defaultBar->extConfig->tencentData;
            if (tencent->title)
                fields["title"] = *tencent->title;
            if (tencent->author)
                fields["author"] = *tencent->author;
        }
    }
    if (sns->location)
        fields["lc"] = locationText(*sns->location);
    const auto renren =
        defaultBar->extConfig ? defaultBar->extConfig->renrenData : std::make_shared<CVSocialRenrenData>();
    // With only the name set, the field is {"app_name":"..."}; with neither set it is left out.
    if (renren->url || renren->appName) {
        CVJsonValue ext = CVJsonValue::object();
        if (renren->url)
            ext["app_website"] = *renren->url;
        if (renren->appName)
            ext["app_name"] = *renren->appName;
        fields["ext"] = jsonText(ext);
    }
    fields["type"] = sns->isShake ? "shake" : "common";
    if (auto version = CVSDataManagerSet::shareInstance().cocos2dxVersion)
        fields["Cocos2d-x"] = *version;
    // A platform the client shares to itself (a client application) is
    // only recorded by the service: its account is the empty text.
    const CVSocialSnsPlatformManager& platforms = CVSocialSnsPlatformManager::sharedInstance();
    CVJsonValue accounts = CVJsonValue::object();
    for (const std::string& name : names) {
        // Types 11 to 14 need a stored account id. Another known platform of type 10 gets "", a
        // type 12 with the stored id "42" gets "42", and a type 12 without an account does not
        // appear in the list.
        const int type = CVSocialSnsPlatformManager::getSnsPlatformTypeInternal(name);
        if ((platforms.allSnsPlatformDictionary().contains(name) && (type < 11 || type > 14)) || name == "mgsession"
            || name == "mgtimeline") {
            accounts[name] = "";
            // One such platform among the names is enough to set this for the whole request.
            fields["tp"] = "1";
        } else if (auto usid = storedUsid(name)) {
            accounts[name] = *usid;
        }
    }
    fields["sns"] = jsonText(accounts);
}

void customAccountFields(CVJsonValue& fields, const CVSocialCustomAccount& account)
{
    fields["username"] = account.userName;
    if (account.usid)
        fields["usid"] = *account.usid;
    // An unset gender is passed over in silence, while any other text is logged and not sent.
    if (account.gender == "male")
        fields["gender"] = "1";
    else if (account.gender == "female")
        fields["gender"] = "0";
    else if (account.gender)
        CVUtils::outLog("add custom account gender error!");
    if (account.birthday)
        fields["birthday"] = ns::description(ns::Value(*account.birthday));
    if (account.customData)
        fields["extend"] = jsonText(*account.customData);
    if (account.iconUrl)
        fields["icon"] = *account.iconUrl;
}

void tokenFields(CVJsonValue& fields, const CVSocialAccountEntity& account)
{
    fields["to"] = account.platformName;
    // The gaps logged in this function do not stop the request; the field is merely missing.
    if (account.accessToken.empty())
        CVUtils::outLog("You must set accessToken!");
    else
        fields["access_token"] = account.accessToken;
    if (!account.usid.empty())
        fields["usid"] = account.usid;
    else if (account.platformName == "blipper")
        CVUtils::outLog("You must set usid if you use a blipper blipper account!");
    // Must follow the usid step, because the open id replaces it: usid "7" with open id "9" sends
    // "9" in both fields.
    if (account.openId) {
        fields["openid"] = *account.openId;
        fields["usid"] = *account.openId;
    } else if (account.platformName == "tencent" || account.platformName == "qzone") {
        CVUtils::outLog("you must set openid if you usd a tencent blipper or qzone account!");
    }
    if (account.expirationDate) {
        // The service gets the seconds left, not a date. An expiry 3600.9 seconds ahead gives
        // "3600", and one already past gives a negative number. The clamp is needed since
        // converting a double outside the range of int is undefined.
        const double seconds = *account.expirationDate - ns::Clock::current().now();
        fields["expires_in"] = ns::format("%d", static_cast<int>(std::clamp(seconds, -2147483648.0, 2147483647.0)));
    }
    if (account.refreshToken)
        fields["refresh_token"] = *account.refreshToken;
}

// Reverses the characters (not the bytes) of a UTF-8 text.
std::string reversedCharacters(std::string_view text)
{
    std::vector<std::string_view> characters;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 1;
        // Bytes of the form 10xxxxxx continue a character, so they stay with the byte before them:
        // "aé" becomes "éa" with the two bytes of "é" in order. Length starts at 1, so even a
        // stray continuation byte moves the loop on.
        while (i + length < text.size() && (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80)
            ++length;
        characters.push_back(text.substr(i, length));
        i += length;
    }
    std::string reversed;
    for (auto it = characters.rbegin(); it != characters.rend(); ++it)
        reversed += *it;
    return reversed;
}

}  // namespace

std::string CVSocialJobFactory::getEntityKey()
{
    // "-1" stands in until the bar has an entity key. A job built before that gets the real key
    // when updateAction builds it again.
    return CVSDataManager::currentDataManager()->barEntity()->entityKey.value_or("-1");
}

std::shared_ptr<CVSocialJob> CVSocialJobFactory::createVirtualSocialJob(
    std::int32_t action, CVSocialJobParameters parameters)
{
    // Keeps the default method NoRequest and has no path, so makeResquest sends nothing for it.
    // Completion and data manager hash stay unset on the job itself.
    std::shared_ptr<CVSocialJob> job = CVSocialJob::make();
    job->actionType = action;
    job->paramDic = std::move(parameters);
    return job;
}

std::shared_ptr<CVSocialJob> CVSocialJobFactory::createSocialJob(std::int32_t action, CVSocialJobParameters parameters)
{
    ns::requireMainThread();
    const std::string appKey = CVSDataManagerSet::shareInstance().appkey();
    if (appKey.empty()) {
        ns::log("Corvane SocialSDK --- You haven't set the Corvane Appkey,please use [CVSocialData "
                "setAppKey:@\"61c9e2d04b8a73f5e0d41a9c\"]; "
                "before you use other APIs.");
        return nullptr;
    }
    CVSProtocol& protocol = CVSProtocol::shareInstance();
    // Holds the common parameters. GET actions add their pairs to it, while POST actions leave it
    // unused and start from the base dictionary.
    std::string query = protocol.baseString();
    const std::string entityKey = getEntityKey();
    CVSUserManager& users = CVSUserManager::shareInstance();
    const std::optional<std::string> uid = users.uid();
    CVUtils::outLog("createSocialAction uid is %@", uid.value_or("(null)"));

    CVSDataManager& manager = *CVSDataManager::currentDataManager();
    const std::string platform = parameters.displayName.value_or("");
    // The ids of the path, as they are; a request whose path an id would
    // break is not made (logged).
    const bool uidInPath = action == 10 || action == 14;
    const bool usidInPath = action >= 11 && action <= 13;
    const bool ekInPath = action == 0 || action == 1 || action == 2 || action == 4 || action == 5 || action == 9;
    const std::optional<std::string> ak = segment("app key", appKey);
    // An id the action does not use becomes the empty text, which passes the test below and logs
    // nothing.
    const std::optional<std::string> ek = ekInPath ? segment("entity key", entityKey) : std::optional<std::string>("");
    const std::optional<std::string> uidSegment = uidInPath ? segment("user id", uid) : std::optional<std::string>("");
    const std::optional<std::string> usid =
        usidInPath ? segment("platform user id", storedUsid(platform)) : std::optional<std::string>("");
    // Tested only after all ids were looked at, so each unfit one has its own log line.
    if (!ak || !ek || !uidSegment || !usid)
        return nullptr;
    std::shared_ptr<CVSocialJob> job = CVSocialJob::make();
    job->actionType = action;
    // Ties the job to this manager, so that its reply is handled with the same one selected.
    job->dataManagerHash = manager.identifier();
    job->completion = parameters.completion;
    auto body = [&protocol] { return protocol.baseDictionary(); };
    // Call it last in a case: the method depends on shareImage, which the field helpers set. A
    // picture makes the request multipart, otherwise it is a plain form.
    auto postWith = [&job](CVJsonValue fields) {
        job->baseDic = std::move(fields);
        job->networkType = hasImage(job->shareImage) ? CVSocialJob::PostMultipart : CVSocialJob::PostForm;
    };
    // Leaves baseDic unset, which is how makeResquest knows there is nothing to post.
    auto getWith = [&job](std::string path) {
        job->pathString = std::move(path);
        job->networkType = CVSocialJob::Get;
    };

    switch (action) {
    case 0: {
        job->pathString = ns::format("comment/add/%@/%@/", *ak, *ek);
        CVJsonValue fields = body();
        commentFields(fields, manager, *job);
        postWith(std::move(fields));
        break;
    }
    case 1: {
        job->pathString = ns::format("like/update/%@/%@/", *ak, *ek);
        CVJsonValue fields = body();
        fields["opid"] = "6";
        if (auto session = manager.barEntity()->sessionId)
            fields["sid"] = *session;
        if (uid)
            fields["uid"] = *uid;
        // Sent even when the caller gave no value, then as empty text.
        fields["st"] = parameters.like.value_or("");
        postWith(std::move(fields));
        break;
    }
    case 2:
        if (auto session = manager.barEntity()->sessionId)
            addPair(query, "sid", *session);
        // "-1" when the caller names no last comment.
        addPair(query, "lct", parameters.lastCommentTime.value_or("-1"));
        addPair(query, "opid", "2");
        getWith(ns::format("comment/get/%@/%@/?%@", *ak, *ek, query));
        break;
    case 3:
        // The descriptor comes escaped already.
        query.append("&dc=").append(parameters.descriptor.value_or(""));
        addPair(query, "ni", protocol.firstUse());
        addPair(query, "opid", "1");
        // The title is free text (Chinese, blanks, "&"): it keeps its
        // percent escapes, the one value sent in a safe form rather than as
        // it is, so that a title is never lost.
        if (parameters.title)
            query.append("&name=").append(CVUtils::urlEncode(*parameters.title));
        // The query must be complete before this line, since the path takes a copy of it.
        getWith(ns::format("bar/get/%@/?%@", *ak, query));
        break;
    case 4: {
        job->pathString = ns::format("share/add/%@/%@/", *ak, *ek);
        CVJsonValue fields = body();
        // The platform comes from snsType here, not from displayName as in the other
        // single-platform actions.
        singleShareFields(fields, manager, *job, parameters.snsType.value_or(""));
        postWith(std::move(fields));
        break;
    }
    case 5: {
        job->pathString = ns::format("share/multi_add/%@/%@/", *ak, *ek);
        CVJsonValue fields = body();
        multiShareFields(fields, manager, *job, parameters.snsNames);
        postWith(std::move(fields));
        break;
    }
    case 6: {
        job->pathString = ns::format("comment/binding/%@/", *ak);
        CVJsonValue fields = body();
        fields["opid"] = "13";
        if (uid)
            fields["uid"] = *uid;
        // A name the platform table does not know is left out, and the request still goes.
        if (CVSocialSnsPlatformManager::sharedInstance().allSnsPlatformDictionary().contains(platform))
            fields["sns"] = platform;
        postWith(std::move(fields));
        break;
    }
    case 7: {
        job->pathString = ns::format("comment/unbinding/%@/", *ak);
        CVJsonValue fields = body();
        if (uid)
            fields["uid"] = *uid;
        fields["opid"] = "16";
        postWith(std::move(fields));
        break;
    }
    case 8: {
        job->pathString = ns::format("share/auth_delete/%@/", *ak);
        CVJsonValue fields = body();
        fields["opid"] = "15";
        if (uid)
            fields["uid"] = *uid;
        fields["via"] = platform;
        postWith(std::move(fields));
        break;
    }
    case 9:
        addPair(query, "via", platform);
        addPair(query, "opid", "10");
        job->pathString = ns::format("share/auth/%@/%@?%@", *ak, *ek, query);
        job->baseDic = body();
        // The job only carries the finished path and fields; makeResquest returns without sending
        // it.
        job->networkType = CVSocialJob::NoRequest;
        break;
    case 10: getWith(ns::format("user/profile/get/%@/%@/?%@", *ak, *uidSegment, query)); break;
    case 11:
        addPair(query, "sns", platform);
        addPair(query, "opid", "12");
        // The id in this path is the account's id on the platform, whereas action 10 uses the
        // service's own user id.
        getWith(ns::format("share/userinfo/%@/%@/?%@", *ak, *usid, query));
        break;
    case 12:
        addPair(query, "to", platform);
        getWith(ns::format("share/friends/%@/%@/?%@", *ak, *usid, query));
        break;
    case 13: {
        job->pathString = ns::format("share/follow/%@/%@/", *ak, *usid);
        CVJsonValue fields = body();
        fields["fusid"] = parameters.fusid.value_or("");
        fields["to"] = platform;
        postWith(std::move(fields));
        break;
    }
    case 14: {
        job->pathString = ns::format("/user/custom_account/%@/%@/", *ak, *uidSegment);
        CVJsonValue fields = body();
        // Without an account only the common fields are sent.
        if (parameters.customAccount)
            customAccountFields(fields, *parameters.customAccount);
        postWith(std::move(fields));
        break;
    }
    case 15: {
        job->pathString = ns::format("/share/token/%@/", *ak);
        CVJsonValue fields = body();
        if (parameters.snsAccount)
            tokenFields(fields, *parameters.snsAccount);
        postWith(std::move(fields));
        break;
    }
    case 16: getWith(ns::format("/share/keysecret/%@/?%@", *ak, query)); break;
    case 17:
        addPair(query, "platforms", parameters.platforms.value_or(""));
        getWith(ns::format("share/validate_token/%@/?%@", *ak, query));
        break;
    case 18: {
        job->pathString = ns::format("/app/oper/%@/", *ak);
        // Starts from an empty object, so this action does not carry the common fields. The whole
        // of opDic travels as text in "param", as "{}" when none was given.
        CVJsonValue fields = CVJsonValue::object();
        fields["param"] = jsonText(parameters.opDic.value_or(CVJsonValue::object()));
        if (uid)
            fields["uid"] = *uid;
        postWith(std::move(fields));
        break;
    }
    case 19: {
        job->pathString = ns::format("/share/keysecret/%@/", *ak);
        CVJsonValue fields = body();
        if (parameters.appInfo && parameters.appInfo->is_object()) {
            // Copied over the common fields, so an entry with the same key replaces the common
            // one.
            for (const auto& [key, value] : parameters.appInfo->items())
                fields[key] = value;
        }
        // Set after the copy, so an entry of appInfo with this key cannot replace it.
        fields["corvane_secret"] = reversedCharacters(appKey);
        postWith(std::move(fields));
        break;
    }
    // An unknown action still gives a job, but one without a path that is never sent.
    default: job->networkType = CVSocialJob::NoRequest; break;
    }
    // Moved only now because the cases above read the parameters. The job keeps them so that
    // updateAction can build the action again; the completion was copied earlier, not moved, and
    // so is still among them.
    job->paramDic = std::move(parameters);
    return job;
}
