/*
 * Checks the user manager on four matters: which user ids count, how the location setting gets its
 * default, which platforms a request may name, and how long stored tokens live. The tests go
 * through the shared instance and the state it keeps in the user defaults, the account archive and
 * the keychain. Accounts are stored through the account manager, and the token entries are then
 * read straight from the keychain. Dropping the shared instance between steps makes the next one
 * start from what was stored instead of from memory.
 */
#include "social/CVSUserManager.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/Keychain.h"
#include "social/CVSocialAccountEntity.h"
#include "social/CVSocialAccountManager.h"
#include "tests/social/SharingTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace {

class CVSUserManagerTest : public sharingtest::SharingTest {
protected:
    // Asked for anew at each use, because a test may reset the shared instance and a kept
    // reference would then point at the old one.
    CVSUserManager& users() { return CVSUserManager::shareInstance(); }
};

TEST_F(CVSUserManagerTest, AUserIdSpellingNullInAnyCaseIsNoneAndTheStoredOneIsReadAgain)
{
    // "u-NuLl-7" shows that the word is looked for anywhere in the id, not only as the whole of
    // it.
    for (const char* id : { "null", "NULL", "u-NuLl-7", "(null)" })
        EXPECT_FALSE(CVSUserManager::isUidAvailable(std::string(id))) << id;
    EXPECT_FALSE(CVSUserManager::isUidAvailable(std::nullopt));
    EXPECT_TRUE(CVSUserManager::isUidAvailable(std::string("u-7")));

    users().setUid("(NULL)");
    EXPECT_EQ(users().uid(), std::nullopt);
    // Written past the manager: uid() has just answered none, and must look at the defaults again
    // instead of remembering that.
    ns::UserDefaults::standard().setObject("u-8", CVSUserManager::kUidDefaultsKey);
    EXPECT_EQ(users().uid(), "u-8");
}

TEST_F(CVSUserManagerTest, TheFirstAskForTheLocationSettingStoresYes)
{
    ns::UserDefaults& defaults = ns::UserDefaults::standard();
    // The key has to be absent at the start, or the yes below could be an old value and not the
    // default.
    ASSERT_TRUE(defaults.objectForKey(CVSUserManager::kUseLocationDefaultsKey).is_null());
    EXPECT_TRUE(users().useLocation());
    EXPECT_TRUE(defaults.boolForKey(CVSUserManager::kUseLocationDefaultsKey));
    // A stored no differs from an absent value, so asking again must not turn it back to yes.
    defaults.setBool(false, CVSUserManager::kUseLocationDefaultsKey);
    EXPECT_FALSE(users().useLocation());
}

TEST_F(CVSUserManagerTest, PlatformRequestsTakeOnlyTheServicesPlatforms)
{
    struct Case {
        const char* name;
        bool valid;
    };
    const Case cases[] = {
        { "qzone", true },
        { "blipper", true },
        { "douban", true },
        { "email", false },
        { "sms", false },
        { "facebook", false },
        { "twitter", false },
        { "nowhere", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(users().isPlatformTypeValid(c.name), c.valid) << c.name;
}

TEST_F(CVSUserManagerTest, ARequestForAPlatformTheServiceDoesNotTakeAnswersWithoutSending)
{
    using Request = std::function<void(const std::string&, CVSocialCompletion)>;
    // Each request is paired with its action number, which the answer must carry back as
    // responseType. The wrappers give the five calls one signature; the follow also needs a list
    // of user ids.
    const std::pair<int, Request> requests[] = {
        { 11, [&](const std::string& name, CVSocialCompletion done) { users().requestSnsInformation(name, done); } },
        { 6, [&](const std::string& name, CVSocialCompletion done) { users().requestBindingSNSWithTye(name, done); } },
        { 8, [&](const std::string& name, CVSocialCompletion done) { users().requestUnOauthToPlatform(name, done); } },
        { 12, [&](const std::string& name, CVSocialCompletion done) { users().requestGetFriends(name, done); } },
        { 13,
            [&](const std::string& name, CVSocialCompletion done) {
                users().requestAddFollow(name, { "u-1" }, done);
            } },
    };
    for (const auto& [action, request] : requests) {
        for (const char* name : { "email", "nowhere" }) {
            std::optional<CVSocialResponseEntity> answer =
                respond([&](CVSocialCompletion done) { request(name, std::move(done)); });
            // An empty optional means that no answer came, so this must stop the test before the
            // answer is read.
            ASSERT_TRUE(answer) << action << " " << name;
            // The refusal uses the network failure code, so a caller cannot tell it from a lost
            // connection by the code alone.
            EXPECT_EQ(answer->responseCode, CVSocialResponseEntity::kNetworkFailure);
            EXPECT_EQ(answer->responseType, action);
        }
    }
    // Work still waiting on the main queue is run first; a request sent from there would otherwise
    // be missed by the check.
    testsupport::drainMainQueue();
    EXPECT_TRUE(server->exchanges().empty());
}

// The account archive lives seven days; its tokens are in the keychain and
// must not outlive it, on reading the expired archive or on replacing what
// it held.
TEST_F(CVSUserManagerTest, TokensGoWithTheirExpiredAccountRecords)
{
    // In place before the accounts are stored, so that their age is measured on the clock that is
    // advanced below.
    ns::ScopedVirtualClock time;
    sec::Keychain keychain;
    for (const char* platform : { "blipper", "douban" }) {
        auto account = CVSocialAccountEntity::initWithPlatformName(platform);
        account->usid = std::string(platform) + "-1";
        account->accessToken = std::string(platform) + "-token";
        CVSocialAccountManager::setSnsAccount(account);
    }
    ASSERT_EQ(keychain.accounts(CVSUserManager::kTokenService), (std::vector<std::string> { "blipper", "douban" }));

    // Eight days are 691200 seconds, one day past the archive's seven.
    time.clock().advance(8 * 86400.0);
    // A new instance has to read the archive and find it expired; the old one could still answer
    // from memory.
    CVSUserManager::resetSharedInstance();
    EXPECT_TRUE(users().snsAccountDictionary().empty());
    EXPECT_TRUE(keychain.accounts(CVSUserManager::kTokenService).empty());

    // Replacing the accounts after the expiry leaves only the new token.
    auto renren = CVSocialAccountEntity::initWithPlatformName("renren");
    renren->usid = "r-1";
    renren->accessToken = "renren-token";
    CVSocialAccountManager::setSnsAccount(renren);
    EXPECT_EQ(keychain.accounts(CVSUserManager::kTokenService), std::vector<std::string> { "renren" });
}

}  // namespace
