#pragma once
// What belongs to the device's user of the sharing service: the service's
// user id (user defaults), the user name (Documents property list), the
// stored platform accounts, the platforms a comment is shared to and the
// friend lists (disk cache), and the account requests.
//
// Access tokens never reach the cache: they are kept in the keychain, one
// per account entry, and joined to the accounts when these are read.
// Main thread only.

#include "social/CVSFriendEntity.h"
#include "social/CVSocialAccountEntity.h"
#include "social/CVSocialCustomAccount.h"
#include "social/CVSocialJobParameters.h"
#include "social/CVSocialResponseEntity.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CVSUserManager {
public:
    using AccountDictionary = std::map<std::string, std::shared_ptr<CVSocialAccountEntity>, std::less<>>;
    using FriendDictionary = std::map<std::string, std::shared_ptr<CVSFriendEntity>>;
    using FriendArray = std::vector<std::shared_ptr<CVSFriendEntity>>;

    static constexpr const char* kUidDefaultsKey = "CVSocial_uid";
    static constexpr const char* kUseLocationDefaultsKey = "userUseLocationSetting";
    static constexpr const char* kAccountsCacheKey = "CVSocialAccountEntity";
    static constexpr const char* kCommentShareCacheKey = "CommentShareAccountDic";
    static constexpr const char* kTokenService = "CVSocialAccountToken";

    static CVSUserManager& shareInstance();
    // Tests: forgets what is held in memory (what is stored stays).
    static void resetSharedInstance();

    // nil, or a text holding "null" in any case, is no user id.
    static bool isUidAvailable(const std::optional<std::string>& uid);
    // Held, else "CVSocial_uid" of the user defaults, else the Documents
    // value "uid-<app key>".
    std::optional<std::string> uid();
    void setUid(std::string uid);

    std::optional<std::string> userName();
    void setUserName(std::string userName);

    const AccountDictionary& snsAccountDictionary();
    void setSnsAccountDictionary(AccountDictionary accounts);
    // Platform name -> platform user id.
    const std::map<std::string, std::string>& commentShareAccountDic();
    void setCommentShareAccountDic(std::map<std::string, std::string> accounts);
    FriendDictionary friendsDictionaryWithSnsName(const std::string& platformName);
    void setFriendsDictionary(FriendDictionary friends, const std::string& platformName);
    FriendArray atFriendsDictionaryWithSnsName(const std::string& platformName);
    void setAtFriendsArray(FriendArray friends, const std::string& platformName);

    // Types 10 to 16 and 20; others are refused (logged, but 0 silently).
    bool isPlatformTypeValid(std::string_view platformName) const;
    // YES when never set (and stored so).
    bool useLocation();
    bool isSyncWithPlatform(const std::string& platformName);

    // Without a user id, a bar request comes first and the account request
    // is tried once more after it; the completion always hears the outcome.
    void requestSnsAccount(CVSocialCompletion completion);
    void requestAddSnsAccount(std::shared_ptr<CVSocialAccountEntity> account, CVSocialCompletion completion);
    void requestIsTokenValid(const std::vector<std::string>& names, CVSocialCompletion completion);
    void requestAppInfo(CVSocialCompletion completion);
    void requestSnsInformation(const std::string& platformName, CVSocialCompletion completion);
    void requestBindingSNSWithTye(const std::string& platformName, CVSocialCompletion completion);
    void requestUnBindingSNS(CVSocialCompletion completion);
    void requestUnOauthToPlatform(const std::string& platformName, CVSocialCompletion completion);
    void requestGetFriends(const std::string& platformName, CVSocialCompletion completion);
    void requestAddFollow(
        const std::string& platformName, const std::vector<std::string>& usids, CVSocialCompletion completion);
    void requestAddCustomAccount(std::shared_ptr<CVSocialCustomAccount> account, CVSocialCompletion completion);

private:
    void requestSnsAccount(CVSocialCompletion completion, bool afterBar);
    // A request about one platform, made only when the platform may take it.
    bool requestForPlatform(std::int32_t action, const std::string& platformName, CVSocialJobParameters parameters);
    std::string friendsKey(const std::string& platformName);

    std::optional<std::string> m_uid;
    std::optional<std::string> m_userName;
    std::optional<AccountDictionary> m_snsAccountDictionary;
    std::optional<std::map<std::string, std::string>> m_commentShareAccountDic;
    std::map<std::string, FriendDictionary> m_friendsDictionary;
    std::map<std::string, FriendArray> m_atFriendsDictionary;
};
