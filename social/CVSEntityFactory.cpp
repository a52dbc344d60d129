/*
 * Turns JSON replies into records in two steps: the read functions build a result from the payload
 * and what they are passed, and the make functions merge that with the held state and store it in
 * the user manager or the current data manager. saveObjects picks the make function by `config`,
 * so `config` has to hold the reply's action before saveObjects or makeResponse is called. A
 * payload of the wrong shape gives no result, and the stored state stays as it was.
 */
#include "social/CVSEntityFactory.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "social/CVSDataManager.h"
#include "social/CVSUserManager.h"
#include "social/CVUtils.h"

#include <algorithm>
#include <climits>

namespace {

// An explicit JSON null counts as missing, so callers have one pointer to test. It points into
// `object` and is good only as long as that lives.
const CVJsonValue* member(const CVJsonValue& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

// Numbers may come as numbers or as text.
long long integerOf(const CVJsonValue* value)
{
    if (!value)
        return 0;
    if (value->is_number_integer())
        return value->get<long long>();
    if (value->is_number_float()) {
        const double real = value->get<double>();
        // NaN is the one value unequal to itself and becomes 0. The bounds are tested before the
        // cast because converting a double outside the range of long long is undefined: 1e19 gives
        // LLONG_MAX, while 3.9 is simply cut to 3.
        return real != real   ? 0
            : real >= 9.2e18  ? LLONG_MAX
            : real <= -9.2e18 ? LLONG_MIN
                              : static_cast<long long>(real);
    }
    if (value->is_boolean())
        return value->get<bool>() ? 1 : 0;
    if (value->is_string())
        return ns::integerValue(ns::Value(value->get<std::string>()));
    return 0;
}

std::int32_t int32Of(const CVJsonValue* value)
{
    // Clamped, not truncated: a count of 3000000000 becomes 2147483647 instead of wrapping to a
    // negative number.
    return static_cast<std::int32_t>(std::clamp<long long>(integerOf(value), INT32_MIN, INT32_MAX));
}

// The text of a string or a number; none for anything else.
std::optional<std::string> textOf(const CVJsonValue* value)
{
    if (!value)
        return std::nullopt;
    if (value->is_string())
        return value->get<std::string>();
    // A number is given as its JSON text, so an id sent as 12345 reads the same as one sent as
    // "12345".
    if (value->is_number())
        return value->dump();
    return std::nullopt;
}

std::string textOf(const CVJsonValue& object, const char* key) { return textOf(member(object, key)).value_or(""); }

}  // namespace

CVSEntityFactory& CVSEntityFactory::sharedInstance()
{
    ns::requireMainThread();
    static CVSEntityFactory factory;
    return factory;
}

// The payload of any other action is ignored here. Only the friend list needs the parameters: its
// payload does not name the platform, so the name comes from the request's displayName.
void CVSEntityFactory::saveObjects(const CVJsonValue& payload, const CVSocialJobParameters& parameters)
{
    switch (config) {
    case 3: makeSocialBarDataFromDictionary(payload); break;
    case 10: makeAccountDicFromDictionary(payload); break;
    case 12: makeFriendDicFromDictionary(payload, parameters.displayName.value_or("")); break;
    default: break;
    }
}

CVSocialResponseEntity CVSEntityFactory::readResponse(const CVJsonValue& reply, std::int32_t action)
{
    CVSocialResponseEntity response;
    response.responseCode = int32Of(member(reply, "st"));
    response.message = textOf(member(reply, "msg"));
    if (const CVJsonValue* data = member(reply, "data"))
        response.data = *data;
    response.responseType = action;
    return response;
}

CVSocialResponseEntity CVSEntityFactory::makeResponse(const CVJsonValue& reply)
{
    CVSocialResponseEntity response = readResponse(reply, config);
    CVSDataManager::currentDataManager()->responseEntity = response;
    return response;
}

std::optional<CVSEntityFactory::BarReply> CVSEntityFactory::readBar(const CVJsonValue& payload)
{
    if (!payload.is_object())
        return std::nullopt;
    BarReply reply;
    reply.bar = std::make_shared<CVSBarEntity>();
    CVSBarEntity& bar = *reply.bar;
    bar.commentCount = int32Of(member(payload, "cm"));
    bar.likeCount = int32Of(member(payload, "lk"));
    bar.viewCount = int32Of(member(payload, "pv"));
    bar.shareCount = int32Of(member(payload, "sn"));
    bar.sessionId = textOf(member(payload, "sid"));
    bar.entityKey = textOf(member(payload, "ek"));
    // Without "fr" the flag keeps the default of a new bar. Any non-zero value counts as liked, so
    // 1 and true mean the same.
    if (const CVJsonValue* like = member(payload, "fr"))
        bar.isLike = integerOf(like) != 0;
    reply.uid = textOf(member(payload, "uid"));
    return reply;
}

void CVSEntityFactory::makeSocialBarDataFromDictionary(const CVJsonValue& payload)
{
    std::optional<BarReply> reply = readBar(payload);
    if (!reply)
        return;
    CVSDataManager* manager = CVSDataManager::currentDataManager();
    const std::shared_ptr<CVSBarEntity> old = manager->barEntity();
    // A reply without "uid" keeps the user id we have.
    if (reply->uid)
        CVSUserManager::shareInstance().setUid(*reply->uid);
    CVSBarEntity& bar = *reply->bar;
    // The reply fills only counters and keys, and the new bar replaces the old one whole. What the
    // app set for sharing is therefore carried over here; a field added to the bar that the server
    // does not send must be copied too, or each bar reply would wipe it.
    bar.shareText = old->shareText;
    bar.shareImage = old->shareImage;
    bar.commentText = old->commentText;
    bar.commentImage = old->commentImage;
    bar.urlResource = old->urlResource;
    bar.extConfig = old->extConfig;
    manager->setBarEntity(reply->bar);
}

std::optional<CVSEntityFactory::AccountsReply> CVSEntityFactory::readAccounts(
    const CVJsonValue& payload, const CVSUserManager::AccountDictionary& stored)
{
    if (!payload.is_object()) {
        ns::log("server data error!! for you must delete the original app after you change the appkey!! ");
        return std::nullopt;
    }
    const CVJsonValue* entries = member(payload, "accounts");
    const CVJsonValue* login = member(payload, "loginaccount");
    auto isDictionary = [](const CVJsonValue& entry) { return entry.is_object(); };
    // The whole shape is checked before anything is built, so a single malformed entry turns down
    // the entire reply. Either member may be missing; an empty object passes as well.
    if ((entries && (!entries->is_object() || !std::all_of(entries->begin(), entries->end(), isDictionary)))
        || (login && (!login->is_object() || !std::all_of(login->begin(), login->end(), isDictionary)))) {
        ns::log("server data error!! exception is an account entry that is no dictionary");
        return std::nullopt;
    }
    AccountsReply reply;
    // These two survive a reply that does not list them. Any other stored platform that is absent
    // from "accounts" drops out of the new set.
    for (const char* kept : { "facebook", "twitter" }) {
        if (auto found = stored.find(kept); found != stored.end())
            reply.accounts[kept] = found->second;
    }
    if (entries) {
        for (const auto& [platform, entry] : entries->items()) {
            auto found = stored.find(platform);
            // A copy: the stored record stays as it was until the new set is stored.
            auto account = found != stored.end() && found->second
                ? std::make_shared<CVSocialAccountEntity>(*found->second)
                : CVSocialAccountEntity::initWithPlatformName(platform);
            // Only these four fields come from the reply; on a copied record the access token and
            // its expiration date stay. A field the reply leaves out becomes empty, it does not
            // keep its old text.
            account->userName = textOf(entry, "username");
            account->iconURL = textOf(entry, "icon");
            account->usid = textOf(entry, "usid");
            account->profileURL = textOf(entry, "profile_url");
            reply.accounts[platform] = account;
            // The same five names that a comment can be shared to through the server; the map
            // gives the usid for each.
            if (platform == "blipper" || platform == "tencent" || platform == "qzone" || platform == "renren"
                || platform == "douban")
                reply.commentShareAccounts[platform] = account->usid;
        }
    }
    // Kept under a key that is no platform name, beside the real platforms. It holds a user name
    // and no usid or token, so code that walks the accounts must expect such an entry.
    if (auto name = textOf(member(payload, "default"))) {
        auto account = CVSocialAccountEntity::initWithPlatformName("defaultAccount");
        account->userName = *name;
        reply.accounts["defaultAccount"] = account;
    }
    if (login && !login->empty()) {
        // Only the first member is used. Its key, such as "renren", becomes the record's platform
        // name, while the map key is the fixed "loginAccount". The record is new, so it carries no
        // token over from the stored accounts.
        const auto first = login->begin();
        auto account = CVSocialAccountEntity::initWithPlatformName(first.key());
        account->userName = textOf(first.value(), "username");
        account->usid = textOf(first.value(), "usid");
        account->profileURL = textOf(first.value(), "profile_url");
        account->iconURL = textOf(first.value(), "icon");
        reply.accounts["loginAccount"] = account;
    }
    reply.userName = textOf(member(payload, "username"));
    return reply;
}

void CVSEntityFactory::makeAccountDicFromDictionary(const CVJsonValue& payload)
{
    CVSUserManager& users = CVSUserManager::shareInstance();
    std::optional<AccountsReply> reply = readAccounts(payload, users.snsAccountDictionary());
    if (!reply)
        return;
    // A reply without "username" leaves the stored name alone.
    if (reply->userName)
        users.setUserName(*reply->userName);
    std::string names;
    // Joined as "facebook,renren" for the log: platform names only, no tokens or user names.
    for (const auto& [platform, account] : reply->accounts)
        names += (names.empty() ? "" : ",") + platform;
    CVUtils::outLog("newSnsAccount is %@", names);
    users.setCommentShareAccountDic(std::move(reply->commentShareAccounts));
    users.setSnsAccountDictionary(std::move(reply->accounts));
}

std::optional<CVSUserManager::FriendDictionary> CVSEntityFactory::readFriends(const CVJsonValue& payload)
{
    if (!payload.is_object())
        return std::nullopt;
    CVSUserManager::FriendDictionary friends;
    // An entry that is no object still gives a friend, with its usid and empty texts, because
    // member() finds nothing in it.
    for (const auto& [usid, entry] : payload.items()) {
        auto person = std::make_shared<CVSFriendEntity>();
        person->linkName = textOf(entry, "link_name");
        person->name = textOf(entry, "name");
        person->imageURL = textOf(entry, "profile_image_url");
        person->pinyin = textOf(entry, "pinyin");
        person->usid = usid;
        friends[usid] = person;
    }
    return friends;
}

void CVSEntityFactory::makeFriendDicFromDictionary(const CVJsonValue& payload, const std::string& platformName)
{
    // An empty object is a valid answer and replaces the platform's list with an empty one; a
    // payload that is no object leaves the list as it is.
    if (auto friends = readFriends(payload))
        CVSUserManager::shareInstance().setFriendsDictionary(std::move(*friends), platformName);
}
