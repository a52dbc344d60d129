#include "social/CVSUserManager.h"

#include "platform/foundation/UserDefaults.h"
#include "tests/social/SharingTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>

namespace {

class CVSUserManagerTest : public sharingtest::SharingTest {
protected:
    CVSUserManager& users() { return CVSUserManager::shareInstance(); }
};

TEST_F(CVSUserManagerTest, AUserIdSpellingNullInAnyCaseIsNoneAndTheStoredOneIsReadAgain)
{
    for (const char* id : { "null", "NULL", "u-NuLl-7", "(null)" })
        EXPECT_FALSE(CVSUserManager::isUidAvailable(std::string(id))) << id;
    EXPECT_FALSE(CVSUserManager::isUidAvailable(std::nullopt));
    EXPECT_TRUE(CVSUserManager::isUidAvailable(std::string("u-7")));

    users().setUid("(NULL)");
    EXPECT_EQ(users().uid(), std::nullopt);
    ns::UserDefaults::standard().setObject("u-8", CVSUserManager::kUidDefaultsKey);
    EXPECT_EQ(users().uid(), "u-8");
}

TEST_F(CVSUserManagerTest, TheFirstAskForTheLocationSettingStoresYes)
{
    ns::UserDefaults& defaults = ns::UserDefaults::standard();
    ASSERT_TRUE(defaults.objectForKey(CVSUserManager::kUseLocationDefaultsKey).is_null());
    EXPECT_TRUE(users().useLocation());
    EXPECT_TRUE(defaults.boolForKey(CVSUserManager::kUseLocationDefaultsKey));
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
            ASSERT_TRUE(answer) << action << " " << name;
            EXPECT_EQ(answer->responseCode, CVSocialResponseEntity::kNetworkFailure);
            EXPECT_EQ(answer->responseType, action);
        }
    }
    testsupport::drainMainQueue();
    EXPECT_TRUE(server->exchanges().empty());
}

}  // namespace
