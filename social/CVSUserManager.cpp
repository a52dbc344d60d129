/*
 * Keeps the sharing user's identity, accounts and friend lists in memory over several stores, and
 * sends the account requests to the current data manager. Getters load on first need and hold the
 * result; setters write the store and then replace what is held. Accounts are split on saving,
 * records into the cache and tokens into the keychain, and joined again on loading under the same
 * key. Requests about one platform pass a type check first, and the replies that end an
 * authorisation are wrapped so that a 200 also drops the stored account before the caller hears.
 */
#include "social/CVSUserManager.h"

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/SharedInstance.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/Keychain.h"
#include "social/CVSCacheManager.h"
#include "social/CVSDataManager.h"
#include "social/CVSDataManagerSet.h"
#include "social/CVSocialHandlerRegistry.h"
#include "social/CVSocialLocalAnswer.h"
#include "social/CVSocialSnsHandler.h"
#include "social/CVSocialSnsPlatformManager.h"

#include <algorithm>
#include <cctype>

namespace {

ns::SharedInstance<CVSUserManager> s_sharedCVSUserManager;

// Joins with commas and no spaces: "a" and "b" give "a,b", an empty list gives "".
std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ",") + name;
    return text;
}

// Looked up afresh for each request, so a request goes to whichever data manager is current at
// that moment.
CVSDataManager& current() { return *CVSDataManager::currentDataManager(); }

CVSocialJobParameters withCompletion(CVSocialCompletion completion)
{
    CVSocialJobParameters parameters;
    parameters.completion = std::move(completion);
    return parameters;
}

// A completion that first drops the named accounts after a 200 reply.
CVSocialCompletion droppingAccounts(std::vector<std::string> names, CVSocialCompletion completion)
{
    // The accounts are read when the reply arrives, not when the request is made, so changes made
    // in between are kept. The dictionary is copied because the setter compares the new set with
    // the held one to find the tokens to remove. The caller's completion runs last and already
    // sees the accounts gone; on any other code nothing is dropped.
    return [names = std::move(names), completion = std::move(completion)](const CVSocialResponseEntity& response) {
        if (response.responseCode == CVSocialResponseEntity::kSuccess) {
            CVSUserManager& users = CVSUserManager::shareInstance();
            CVSUserManager::AccountDictionary accounts = users.snsAccountDictionary();
            for (const std::string& name : names)
                accounts.erase(name);
            users.setSnsAccountDictionary(std::move(accounts));
        }
        if (completion)
            completion(response);
    };
}

// Archives a list of records under "list" (and plain values under their keys).
template <class T>
std::optional<ns::Data> archiveList(const std::vector<std::shared_ptr<T>>& list, const ns::Value& keys = nullptr)
{
    // Friend lists pass no keys, and then no "keys" entry is written. Accounts pass an array
    // running parallel to the list.
    ns::KeyedArchiver archiver;
    archiver.encodeObjects(list, "list");
    if (!keys.is_null())
        archiver.encodeValue(keys, "keys");
    return archiver.encodedData();
}

template <class T>
std::optional<std::pair<std::vector<std::shared_ptr<T>>, ns::Value>> unarchiveList(
    const std::optional<ns::Data>& archive)
{
    if (!archive)
        return std::nullopt;
    // Failure is tested once, after both reads. A missing archive and an unreadable one both give
    // nullopt, so callers treat either as nothing stored.
    ns::KeyedUnarchiver coder(*archive);
    auto list = coder.decodeObjectsOfClass<T>("list");
    ns::Value keys = coder.decodeValue("keys");
    if (coder.failed())
        return std::nullopt;
    return std::pair { std::move(list), std::move(keys) };
}

}  // namespace

CVSUserManager& CVSUserManager::shareInstance()
{
    ns::requireMainThread();
    return *s_sharedCVSUserManager.get();
}

void CVSUserManager::resetSharedInstance()
{
    ns::requireMainThread();
    s_sharedCVSUserManager.reset();
}

bool CVSUserManager::isUidAvailable(const std::optional<std::string>& uid)
{
    // The test looks for "null" anywhere in the text, so "(null)" and "12NULL" are both refused,
    // while an empty text passes. The lambda takes unsigned char because std::tolower is undefined
    // for negative values.
    if (!uid)
        return false;
    std::string lower = *uid;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.find("null") == std::string::npos;
}

std::optional<std::string> CVSUserManager::uid()
{
    // A held id that fails the test is not final: the stores are read again on each call until a
    // usable one turns up. The Documents value is tried only when the defaults hold no text at
    // all; an unusable text there ends the search with nullopt.
    if (isUidAvailable(m_uid))
        return m_uid;
    m_uid = ns::UserDefaults::standard().stringForKey(kUidDefaultsKey);
    if (!m_uid)
        m_uid =
            CVSCacheManager::shareInstance().getValueFromDocument("uid-" + CVSDataManagerSet::shareInstance().appkey());
    return isUidAvailable(m_uid) ? m_uid : std::nullopt;
}

void CVSUserManager::setUid(std::string uid)
{
    // The text is stored untested; uid() judges it when it is read.
    m_uid = uid;
    ns::UserDefaults::standard().setObject(uid, kUidDefaultsKey);
    ns::UserDefaults::standard().synchronize();
}

std::optional<std::string> CVSUserManager::userName()
{
    // A missing name is not remembered as missing, so each call looks in the Documents again until
    // one is found.
    if (!m_userName)
        m_userName = CVSCacheManager::shareInstance().getValueFromDocument("userName");
    return m_userName;
}

void CVSUserManager::setUserName(std::string userName)
{
    CVSCacheManager::shareInstance().setValueInDocument(userName, "userName");
    m_userName = std::move(userName);
}

const CVSUserManager::AccountDictionary& CVSUserManager::snsAccountDictionary()
{
    // The empty dictionary is put in place before anything is read, so the load runs once even
    // when the cache holds nothing, and later calls return what is held.
    if (!m_snsAccountDictionary) {
        m_snsAccountDictionary.emplace();
        auto stored =
            unarchiveList<CVSocialAccountEntity>(CVSCacheManager::shareInstance().cacheData(kAccountsCacheKey));
        sec::Keychain keychain;
        // Record i belongs to key i, so the two lists are used only when their lengths match. With
        // 3 records and 2 keys no pairing can be relied on, and no account is taken.
        if (stored && stored->second.is_array() && stored->second.size() == stored->first.size()) {
            for (std::size_t i = 0; i < stored->first.size(); ++i) {
                if (!stored->second[i].is_string() || !stored->first[i])
                    continue;
                const std::string key = stored->second[i].get<std::string>();
                // The record gets its token from the keychain entry of the same key; an account
                // without one gets an empty token.
                stored->first[i]->accessToken = keychain.secret(kTokenService, key).value_or("");
                (*m_snsAccountDictionary)[key] = stored->first[i];
            }
        }
        // A token goes with its record: one whose record expired with the
        // archive (or could not be read) is removed.
        for (const std::string& key : keychain.accounts(kTokenService))
            if (!m_snsAccountDictionary->contains(key))
                keychain.removeSecret(kTokenService, key);
    }
    return *m_snsAccountDictionary;
}

// Saves the whole set, not a change to it: an account left out of the argument is removed. Callers
// copy the held dictionary, edit the copy and pass it back.
void CVSUserManager::setSnsAccountDictionary(AccountDictionary accounts)
{
    sec::Keychain keychain;
    // Going through the getter loads the stored accounts if none are held yet, so tokens of
    // accounts from an earlier run are found too. With "a" and "b" held and only "b" passed in,
    // the token of "a" is removed.
    for (const auto& [key, account] : snsAccountDictionary()) {
        if (!accounts.contains(key))
            keychain.removeSecret(kTokenService, key);
    }
    std::vector<std::shared_ptr<CVSocialAccountEntity>> list;
    ns::Value keys = ns::Value::array();
    for (const auto& [key, account] : accounts) {
        // Skipping a null record leaves out its key as well, which keeps list and keys the same
        // length; the loader depends on that.
        if (!account)
            continue;
        // An empty token deletes the keychain entry instead of storing "", and the loader turns
        // the missing entry back into an empty token. A failed keychain write is only logged, and
        // the record is still saved.
        if (account->accessToken.empty())
            keychain.removeSecret(kTokenService, key);
        else if (!keychain.setSecret(account->accessToken, kTokenService, key))
            ns::log("CVSocial: an account token could not be kept");
        list.push_back(account);
        keys.push_back(key);
    }
    // When archiving yields nothing, the cache keeps its earlier content, but the new set is still
    // held in memory.
    if (auto archive = archiveList(list, keys))
        CVSCacheManager::shareInstance().setCacheData(std::move(*archive), kAccountsCacheKey);
    m_snsAccountDictionary = std::move(accounts);
}

const std::map<std::string, std::string>& CVSUserManager::commentShareAccountDic()
{
    // Loaded once, like the accounts. A value that is not an object gives an empty map, and an
    // entry whose user id is not a string is passed over without losing the others.
    if (!m_commentShareAccountDic) {
        m_commentShareAccountDic.emplace();
        if (auto archive = CVSCacheManager::shareInstance().cacheData(kCommentShareCacheKey)) {
            if (auto value = ns::KeyedUnarchiver::unarchivedValue(*archive); value && value->is_object()) {
                for (const auto& [platform, usid] : value->items()) {
                    if (usid.is_string())
                        (*m_commentShareAccountDic)[platform] = usid.get<std::string>();
                }
            }
        }
    }
    return *m_commentShareAccountDic;
}

void CVSUserManager::setCommentShareAccountDic(std::map<std::string, std::string> accounts)
{
    ns::Value value = ns::Value::object();
    for (const auto& [platform, usid] : accounts)
        value[platform] = usid;
    if (auto archive = ns::KeyedArchiver::archivedData(value))
        CVSCacheManager::shareInstance().setCacheData(std::move(*archive), kCommentShareCacheKey);
    m_commentShareAccountDic = std::move(accounts);
}

// The cache key carries the account's platform user id, so lists stored under different accounts
// of one platform stay apart. Platform "p" with user id "42" gives "CVSFriendEntity-p-42"; with no
// account the last part is "(null)".
std::string CVSUserManager::friendsKey(const std::string& platformName)
{
    const auto& accounts = snsAccountDictionary();
    auto found = accounts.find(platformName);
    const std::string usid = found != accounts.end() && found->second ? found->second->usid : "(null)";
    return "CVSFriendEntity-" + platformName + "-" + usid;
}

CVSUserManager::FriendDictionary CVSUserManager::friendsDictionaryWithSnsName(const std::string& platformName)
{
    // A list is held only after a successful read or a set. When nothing is stored, the empty
    // result is not held, and the next call tries the cache again.
    if (auto held = m_friendsDictionary.find(platformName); held != m_friendsDictionary.end())
        return held->second;
    FriendDictionary friends;
    if (auto stored =
            unarchiveList<CVSFriendEntity>(CVSCacheManager::shareInstance().cacheData(friendsKey(platformName)))) {
        // The stored list has no keys, so the dictionary is rebuilt from each record's own usid;
        // of two records with the same usid the later one stays.
        for (const auto& person : stored->first) {
            if (person)
                friends[person->usid] = person;
        }
        m_friendsDictionary[platformName] = friends;
    }
    return friends;
}

void CVSUserManager::setFriendsDictionary(FriendDictionary friends, const std::string& platformName)
{
    // Only the records are archived, without null ones, since the reader takes the keys from the
    // records themselves.
    FriendArray list;
    for (const auto& [usid, person] : friends) {
        if (person)
            list.push_back(person);
    }
    if (auto archive = archiveList(list))
        CVSCacheManager::shareInstance().setCacheData(std::move(*archive), friendsKey(platformName));
    m_friendsDictionary[platformName] = std::move(friends);
}

// Kept as an array so that the order of the people survives storing, which the friends dictionary,
// sorted by usid, does not offer. The "-at" ending keeps its cache entry apart from the friend
// list of the same account.
CVSUserManager::FriendArray CVSUserManager::atFriendsDictionaryWithSnsName(const std::string& platformName)
{
    if (auto held = m_atFriendsDictionary.find(platformName); held != m_atFriendsDictionary.end())
        return held->second;
    FriendArray friends;
    if (auto stored = unarchiveList<CVSFriendEntity>(
            CVSCacheManager::shareInstance().cacheData(friendsKey(platformName) + "-at"))) {
        friends = stored->first;
        m_atFriendsDictionary[platformName] = friends;
    }
    return friends;
}

void CVSUserManager::setAtFriendsArray(FriendArray friends, const std::string& platformName)
{
    if (auto archive = archiveList(friends))
        CVSCacheManager::shareInstance().setCacheData(std::move(*archive), friendsKey(platformName) + "-at");
    m_atFriendsDictionary[platformName] = std::move(friends);
}

bool CVSUserManager::isPlatformTypeValid(std::string_view platformName) const
{
    // Type 12 or 20 passes. Type 7 fails with the first log line, 17 with the second, and 0 fails
    // before either.
    const int type = CVSocialSnsPlatformManager::getSnsPlatformTypeInternal(platformName);
    if (type == 0)
        return false;
    if ((type >= 10 && type <= 16) || type == 20)
        return true;
    if (type < 10)
        ns::log("snsType invalid!");
    else
        ns::log("This platform can not do the action!");
    return false;
}

bool CVSUserManager::useLocation()
{
    ns::UserDefaults& defaults = ns::UserDefaults::standard();
    // The object is looked at first because boolForKey gives false both for a stored false and for
    // a missing key. Only the missing key becomes true, and a user's stored false is respected.
    if (defaults.objectForKey(kUseLocationDefaultsKey).is_null()) {
        defaults.setBool(true, kUseLocationDefaultsKey);
        defaults.synchronize();
        return true;
    }
    return defaults.boolForKey(kUseLocationDefaultsKey);
}

bool CVSUserManager::isSyncWithPlatform(const std::string& platformName)
{
    return commentShareAccountDic().contains(platformName);
}

void CVSUserManager::requestSnsAccount(CVSocialCompletion completion)
{
    requestSnsAccount(std::move(completion), false);
}

// Runs at most twice for one request. The first pass without a user id asks for the bar
// information, and a 200 reply starts the second pass with afterBar set; that pass either finds an
// id through uid() and sends action 10, or answers with a failure.
void CVSUserManager::requestSnsAccount(CVSocialCompletion completion, bool afterBar)
{
    if (uid()) {
        current().doActionWithType(10, withCompletion(std::move(completion)));
        return;
    }
    if (afterBar) {
        // The bar reply brought no user id: asking again would loop.
        if (completion) {
            CVSocialResponseEntity response;
            response.responseCode = CVSocialResponseEntity::kHandOverFailure;
            response.responseType = 10;
            response.message = "no user id";
            completion(response);
        }
        return;
    }
    // The singleton is fetched again inside the reply instead of capturing this, so the reply does
    // not depend on the instance that made the request. A failed bar reply is passed to the caller
    // unchanged.
    current().requestBarInfo([completion = std::move(completion)](const CVSocialResponseEntity& response) {
        if (response.responseCode == CVSocialResponseEntity::kSuccess)
            CVSUserManager::shareInstance().requestSnsAccount(completion, true);
        else if (completion)
            completion(response);
    });
}

void CVSUserManager::requestAddSnsAccount(std::shared_ptr<CVSocialAccountEntity> account, CVSocialCompletion completion)
{
    CVSocialJobParameters parameters = withCompletion(std::move(completion));
    parameters.snsAccount = std::move(account);
    current().doActionWithType(15, std::move(parameters));
}

// The names travel as one comma-separated text and are not checked against the platform types
// here.
void CVSUserManager::requestIsTokenValid(const std::vector<std::string>& names, CVSocialCompletion completion)
{
    CVSocialJobParameters parameters = withCompletion(std::move(completion));
    parameters.platforms = joined(names);
    current().doActionWithType(17, std::move(parameters));
}

void CVSUserManager::requestAppInfo(CVSocialCompletion completion)
{
    current().doActionWithType(16, withCompletion(std::move(completion)));
}

void CVSUserManager::requestSnsInformation(const std::string& platformName, CVSocialCompletion completion)
{
    requestForPlatform(11, platformName, withCompletion(std::move(completion)));
}

void CVSUserManager::requestBindingSNSWithTye(const std::string& platformName, CVSocialCompletion completion)
{
    // The account request follows once the bind request is handed over, not from its completion,
    // and its own outcome is reported to nobody. A refused platform starts no account request.
    if (requestForPlatform(6, platformName, withCompletion(std::move(completion))))
        requestSnsAccount(nullptr);
}

void CVSUserManager::requestUnBindingSNS(CVSocialCompletion completion)
{
    // Only these two entries are dropped, and only after a 200; accounts stored under other names
    // stay.
    current().doActionWithType(
        7, withCompletion(droppingAccounts({ "loginAccount", "defaultAccount" }, std::move(completion))));
}

void CVSUserManager::requestUnOauthToPlatform(const std::string& platformName, CVSocialCompletion completion)
{
    // Platforms whose own handler keeps an authorisation end it there: the
    // "facebook" handler answers by itself, the "tencent" one forgets its
    // own before the service forgets the account.
    const CVSocialHandlerRegistry& handlers = CVSocialHandlerRegistry::shared();
    // With a registered handler the service is not asked and no stored account is dropped here.
    // Without one, this platform takes the same service request as the others.
    if (platformName == "facebook") {
        if (auto handler = handlers.handler("CVSocialFacebookHandler")) {
            handler->unOauth(std::move(completion));
            return;
        }
    } else if (platformName == "tencent") {
        if (auto handler = handlers.handler("CVSocialTencentHandler"))
            handler->cancelAuth();
    }
    requestForPlatform(8, platformName, withCompletion(droppingAccounts({ platformName }, std::move(completion))));
}

void CVSUserManager::requestGetFriends(const std::string& platformName, CVSocialCompletion completion)
{
    requestForPlatform(12, platformName, withCompletion(std::move(completion)));
}

void CVSUserManager::requestAddFollow(
    const std::string& platformName, const std::vector<std::string>& usids, CVSocialCompletion completion)
{
    CVSocialJobParameters parameters = withCompletion(std::move(completion));
    // The ids to follow go as one text, so "1" and "2" are sent as "1,2".
    parameters.fusid = joined(usids);
    requestForPlatform(13, platformName, std::move(parameters));
}

// True means the request was handed to the data manager, not that it succeeded. On a refusal the
// completion has been moved into the local answer, so callers must not answer it again.
bool CVSUserManager::requestForPlatform(
    std::int32_t action, const std::string& platformName, CVSocialJobParameters parameters)
{
    if (!isPlatformTypeValid(platformName)) {
        // The caller still hears: a request it waits on must end.
        CVSocialLocalAnswer::later(std::move(parameters.completion),
            CVSocialLocalAnswer::notSent("the service takes no " + platformName + " here", action));
        return false;
    }
    parameters.displayName = platformName;
    current().doActionWithType(action, std::move(parameters));
    return true;
}

// Goes straight to the data manager without the platform check, since the request carries a custom
// account and no platform name.
void CVSUserManager::requestAddCustomAccount(
    std::shared_ptr<CVSocialCustomAccount> account, CVSocialCompletion completion)
{
    CVSocialJobParameters parameters = withCompletion(std::move(completion));
    parameters.customAccount = std::move(account);
    current().doActionWithType(14, std::move(parameters));
}
