/*
 * Checks how the shared user record is split between two stores and put together again on reading.
 * A record given to setUserDict leaves its password and token in the keychain and its other
 * entries in the user defaults, and the getters then answer from both. The manager, the defaults
 * entry and the keychain entries outlive a single test, so the fixture clears them through a null
 * record before each one.
 */
#include "AFLib/MUserData.h"

#include "platform/foundation/Files.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/Keychain.h"

#include <gtest/gtest.h>

namespace {

class MUserDataTest : public ::testing::Test {
protected:
    void SetUp() override { MUserData::manager()->setUserDict(ns::Value()); }

    // Reads the defaults directly rather than through the manager, so a test sees what is really
    // stored there.
    static ns::Value storedRecord() { return ns::UserDefaults::standard().objectForKey("QV_USER"); }
};

// The mobile is a number too large for 32 bits, and the password mixes reserved characters with a
// non-ASCII one.
const ns::Value kRecord = {
    { "user_id", "1001" }, { "name", "张三" }, { "mobile", 13800138000LL }, { "password", "p&ss=中" },
    { "avatar_small", "http://a/s.png" }, { "avatar_original", "http://a/o.png" }, { "token", "tk" },
};

}  // namespace

// Without a record the id and the mobile fall back to the text "0", while the other getters answer
// nullopt.
TEST_F(MUserDataTest, NoRecordGivesZeroIdsAndNothingElse)
{
    auto user = MUserData::manager();
    EXPECT_EQ(user->userId(), "0");
    EXPECT_EQ(user->userMobile(), "0");
    EXPECT_TRUE(user->userDict().is_null());
    for (auto value : { user->userName(), user->userPassword(), user->userAvatarSmall(), user->userAvatarOriginal(),
                        user->userToken() })
        EXPECT_EQ(value, std::nullopt);
}

TEST_F(MUserDataTest, PasswordAndTokenGoToTheKeychainAndTheRestToTheDefaults)
{
    auto user = MUserData::manager();
    user->setUserDict(kRecord);

    EXPECT_EQ(user->userId(), "1001");
    EXPECT_EQ(user->userName(), "张三");
    EXPECT_EQ(user->userMobile(), "13800138000");
    EXPECT_EQ(user->userPassword(), "p&ss=中");
    EXPECT_EQ(user->userAvatarSmall(), "http://a/s.png");
    EXPECT_EQ(user->userAvatarOriginal(), "http://a/o.png");
    EXPECT_EQ(user->userToken(), "tk");

    ns::Value withoutSecrets = kRecord;
    withoutSecrets.erase("password");
    withoutSecrets.erase("token");
    EXPECT_EQ(storedRecord(), withoutSecrets);
    EXPECT_EQ(user->userDict(), withoutSecrets);
    // The defaults are written out first, because the next checks search the file's own bytes.
    ASSERT_TRUE(ns::UserDefaults::standard().synchronize());
    std::string plist = *ns::Files::read(ns::UserDefaults::standard().file());
    EXPECT_EQ(plist.find("p&ss"), std::string::npos);
    EXPECT_EQ(plist.find("tk"), std::string::npos);

    // A rename stores a record without the secrets: they stay.
    ns::Value renamed = withoutSecrets;
    renamed["name"] = "李四";
    user->setUserDict(renamed);
    EXPECT_EQ(user->userName(), "李四");
    EXPECT_EQ(user->userPassword(), "p&ss=中");
    EXPECT_EQ(user->userToken(), "tk");

    // Signing out removes everything.
    user->setUserDict(ns::Value());
    EXPECT_TRUE(storedRecord().is_null());
    // Password and token share the account name QV_USER and differ in the service: "community" for
    // one, "community-token" for the other.
    EXPECT_EQ(sec::Keychain().secret("community", "QV_USER"), std::nullopt);
    EXPECT_EQ(user->userToken(), std::nullopt);
    EXPECT_EQ(sec::Keychain().secret("community-token", "QV_USER"), std::nullopt);
}

TEST_F(MUserDataTest, SecretsLeftInTheDefaultsMoveToTheKeychainOnFirstRead)
{
    ns::UserDefaults::standard().setObject(kRecord, "QV_USER");  // as an older version stored it
    // Asking for the token alone moves the password as well, as the next two checks show.
    EXPECT_EQ(MUserData::manager()->userToken(), "tk");
    EXPECT_EQ(ns::find(storedRecord(), "password"), nullptr);
    EXPECT_EQ(ns::find(storedRecord(), "token"), nullptr);
    EXPECT_EQ(MUserData::manager()->userPassword(), "p&ss=中");
    EXPECT_EQ(MUserData::manager()->userToken(), "tk");
    EXPECT_EQ(MUserData::manager()->userName(), "张三");
}

TEST_F(MUserDataTest, ReadsAfreshAndAcceptsNumbersOrTextForTheMobile)
{
    auto user = MUserData::manager();
    user->setUserDict({ { "user_id", "7" }, { "mobile", "13800138000" } });
    EXPECT_EQ(user->userMobile(), "13800138000");
    // The second record replaces the first on the same manager, so an id kept from the earlier
    // read would show up as 7.
    user->setUserDict({ { "user_id", "8" }, { "mobile", 13800138000LL } });
    EXPECT_EQ(user->userMobile(), "13800138000");
    EXPECT_EQ(user->userId(), "8");

    // A record that exists but lacks user_id gives nullopt, not "0"; a mobile that is no number
    // still reads "0".
    user->setUserDict({ { "name", "no id" }, { "mobile", "not a number" } });
    EXPECT_EQ(user->userId(), std::nullopt);
    EXPECT_EQ(user->userMobile(), "0");
}
