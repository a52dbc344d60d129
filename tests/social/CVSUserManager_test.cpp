#include "social/CVSUserManager.h"

#include "platform/foundation/UserDefaults.h"
#include "tests/social/SharingTestSupport.h"

#include <gtest/gtest.h>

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

}  // namespace
