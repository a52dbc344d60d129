/*
 * Feeds service replies to the entity factory and checks the state they leave in the bar entity,
 * the user manager, the account store, the cache and the keychain. Some replies come through the
 * fake sharing server; others are JSON handed straight to saveObjects, where the factory's config
 * field must first say which kind of reply it is. These stores are shared instances. Resetting the
 * user manager drops its memory, so what it answers next has to come from what was stored.
 */
#include "social/CVSEntityFactory.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "social/CVSCommentEntity.h"
#include "social/CVSocialAccountManager.h"
#include "tests/social/SharingTestSupport.h"

#include <gtest/gtest.h>

namespace {

using Json = fakes::FakeSharingServer::Json;

class CVSEntityFactoryTest : public sharingtest::SharingTest {
protected:
    CVSDataManager& data() { return *CVSDataManager::currentDataManager(); }
    // Looked up on each use, because tests reset the shared instance and a reference kept from
    // before could be stale.
    CVSUserManager& users() { return CVSUserManager::shareInstance(); }

    void applyAccounts(const CVJsonValue& payload)
    {
        CVSEntityFactory& factory = CVSEntityFactory::sharedInstance();
        // Selects the account reply; it is the same number as the action the account request
        // sends. The factory is shared and keeps the last value, so it is set before every save.
        factory.config = 10;
        factory.saveObjects(payload, {});
    }

    std::shared_ptr<CVSocialAccountEntity> account(
        const std::string& platform, const std::string& usid, const std::string& token = "")
    {
        auto made = CVSocialAccountEntity::initWithPlatformName(platform);
        made->usid = usid;
        made->accessToken = token;
        return made;
    }
};

TEST_F(CVSEntityFactoryTest, BarRepliesBuildTheBarAndKeepTheContent)
{
    // Set by the client before any reply; the reply must fill in the bar around it without wiping
    // it.
    data().barEntity()->shareText = "分享的话";
    auto reply = respond([&](CVSocialCompletion done) { data().requestBarInfo(done); });
    ASSERT_EQ(reply->responseCode, 200);
    auto bar = data().barEntity();
    EXPECT_TRUE(bar->entityKey);
    EXPECT_TRUE(bar->sessionId);
    EXPECT_EQ(bar->viewCount, 1);
    EXPECT_EQ(bar->shareText, "分享的话");
    EXPECT_EQ((*reply->data)["ek"], *bar->entityKey);

    // Counters as texts or numbers, and missing ones as zero.
    auto read = CVSEntityFactory::readBar(CVJsonValue::parse(R"({"cm":"12","lk":3.9,"fr":"1","ek":7})"));
    // Traced through: the text "12" gives 12, 3.9 is cut to 3 rather than rounded, a missing share
    // count gives 0, the text "1" reads as true, and the numeric key 7 becomes the text "7".
    ASSERT_TRUE(read);
    EXPECT_EQ(read->bar->commentCount, 12);
    EXPECT_EQ(read->bar->likeCount, 3);
    EXPECT_EQ(read->bar->shareCount, 0);
    EXPECT_TRUE(read->bar->isLike);
    EXPECT_EQ(read->bar->entityKey, "7");
    EXPECT_FALSE(read->uid);
}

TEST_F(CVSEntityFactoryTest, ABarReplyWithoutUidKeepsItAndAccountsAreAskedOnce)
{
    ASSERT_EQ(respond([&](CVSocialCompletion done) { data().requestBarInfo(done); })->responseCode, 200);
    // The first use ends with the first bar reply that brings a user id.
    EXPECT_EQ(server->exchanges().back().fields["ni"], "1");
    // A copy, so the later comparison is with the id as it was before the reply that lacks one.
    const std::optional<std::string> uid = users().uid();
    ASSERT_TRUE(uid);
    server->setBarRepliesOmitUid(true);
    ASSERT_EQ(respond([&](CVSocialCompletion done) { data().requestBarInfo(done); })->responseCode, 200);
    EXPECT_EQ(server->exchanges().back().fields["ni"], "0");
    EXPECT_EQ(users().uid(), uid);

    // Without any user id, the account request goes after one bar request
    // and then ends, with an error, instead of asking again and again.
    CVSUserManager::resetSharedInstance();
    // Both steps are needed: the reset drops the id from memory, and the user defaults would
    // otherwise bring it back.
    ns::UserDefaults::standard().removeObjectForKey(CVSUserManager::kUidDefaultsKey);
    const std::size_t before = server->exchanges().size();
    auto reply = respond([&](CVSocialCompletion done) { users().requestSnsAccount(done); });
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->responseCode, 200);
    // Lets any follow-up request already queued go out, so that the count below would include it.
    testsupport::drainMainQueue();
    auto sent = server->exchanges();
    ASSERT_EQ(sent.size(), before + 1);
    // Action 3 is the bar request. No action 10 follows, since asking for the accounts needs the
    // user id that the bar did not bring.
    EXPECT_EQ(sent.back().action, 3);
    EXPECT_EQ(sent.back().fields["ni"], "0") << "once over, the first use stays over without a user id";
    EXPECT_TRUE(idle());

    // With the user id back, the bar brings it and the accounts follow.
    server->setBarRepliesOmitUid(false);
    ASSERT_EQ(respond([&](CVSocialCompletion done) { users().requestSnsAccount(done); })->responseCode, 200);
    EXPECT_EQ(server->exchanges().back().action, 10);
}

TEST_F(CVSEntityFactoryTest, AccountRepliesReplaceTheAccountsAndKeepTokens)
{
    // Three cases for the reply below: an account it does not mention, one it changes, and one the
    // client looks after itself.
    CVSocialAccountManager::setSnsAccount(account("blipper", "b-1", "blipper-token"));
    CVSocialAccountManager::setSnsAccount(account("tencent", "t-1", "tencent-token"));
    CVSocialAccountManager::setSnsAccount(account("facebook", "f-1", "facebook-token"));
    applyAccounts(CVJsonValue::parse(R"({
        "accounts": {"tencent": {"username": "腾讯用户", "icon": "http://i/t.png", "usid": "t-2", "profile_url": "http://p/t"},
                     "renren": {"username": "人人", "usid": "r-1"}},
        "default": "默认", "loginaccount": {"douban": {"username": "豆", "usid": "d-1"}}, "username": "小明"})"));
    const auto& accounts = CVSocialAccountManager::socialAccountDictionary();
    // Blipper was not in the reply: gone. Facebook and Twitter are the client's own.
    EXPECT_FALSE(accounts.contains("blipper"));
    EXPECT_EQ(accounts.at("facebook")->accessToken, "facebook-token");
    EXPECT_EQ(accounts.at("tencent")->usid, "t-2");
    EXPECT_EQ(accounts.at("tencent")->userName, "腾讯用户");
    // The reply changed the id from t-1 to t-2 but carries no token, so the one already held is
    // kept.
    EXPECT_EQ(accounts.at("tencent")->accessToken, "tencent-token");
    EXPECT_EQ(accounts.at("renren")->usid, "r-1");
    // The reply's "default" is plain text and becomes the user name of an account filed under a
    // fixed key.
    EXPECT_EQ(accounts.at("defaultAccount")->userName, "默认");
    // Here the platform is the key inside "loginaccount"; it moves into the account's
    // platformName, while the account itself is filed under "loginAccount".
    EXPECT_EQ(accounts.at("loginAccount")->platformName, "douban");
    EXPECT_EQ(users().userName(), "小明");
    // Maps platform to account id for the two platforms the reply listed. Facebook and the default
    // and login entries are in the account dictionary but not here.
    EXPECT_EQ(users().commentShareAccountDic(),
        (std::map<std::string, std::string> { { "renren", "r-1" }, { "tencent", "t-2" } }));
    EXPECT_TRUE(CVSocialAccountManager::isLoginWithSnsAccount());

    // A null payload, or entries of the wrong kind, leave everything as it was.
    for (const char* bad :
        { "null", R"({"accounts": {"tencent": "t-9"}})", R"({"accounts": [1]})", R"({"loginaccount": {"x": 1}})" }) {
        applyAccounts(CVJsonValue::parse(bad));
        // The first malformed entry carries t-9, so a careless read would show up as a changed id.
        EXPECT_EQ(CVSocialAccountManager::socialAccountDictionary().at("tencent")->usid, "t-2") << bad;
    }
}

TEST_F(CVSEntityFactoryTest, FriendsAreStoredByPlatformForAWeek)
{
    ns::ScopedVirtualClock time;
    // The account's id matters here: it becomes part of the key the friends are cached under.
    CVSocialAccountManager::setSnsAccount(account("blipper", "b-42"));
    CVSEntityFactory& factory = CVSEntityFactory::sharedInstance();
    factory.config = 12;
    CVSocialJobParameters parameters;
    // The payload does not name its platform, so the parameters have to.
    parameters.displayName = "blipper";
    factory.saveObjects(
        CVJsonValue::parse(
            R"({"u1": {"name": "张三", "link_name": "zs", "profile_image_url": "http://i/1", "pinyin": "zhangsan"},
                                               "u2": {"name": "李四"}})"),
        parameters);
    CVSUserManager::resetSharedInstance();  // read back from the cache
    auto friends = users().friendsDictionaryWithSnsName("blipper");
    ASSERT_EQ(friends.size(), 2u);
    EXPECT_EQ(friends.at("u1")->name, "张三");
    EXPECT_EQ(friends.at("u1")->pinyin, "zhangsan");
    // The id comes from the entry's key in the payload; "u2" has no field but a name.
    EXPECT_EQ(friends.at("u2")->usid, "u2");
    EXPECT_TRUE(users().friendsDictionaryWithSnsName("tencent").empty());

    // The stored records live 7 days.
    const std::string key = "CVSFriendEntity-blipper-b-42";
    // Day 6, inside the week. The reset that follows makes the friends come from the cache rather
    // than from memory.
    time.clock().advance(6 * 86400);
    CVSUserManager::resetSharedInstance();
    EXPECT_TRUE(CVCache::currentCache()->hasCacheForKey(key));
    EXPECT_EQ(users().friendsDictionaryWithSnsName("blipper").size(), 2u);
    // Day 8 in all, past the week, and the cached accounts have expired as well.
    time.clock().advance(2 * 86400);
    EXPECT_FALSE(CVCache::currentCache()->hasCacheForKey(key));
    EXPECT_FALSE(CVCache::currentCache()->hasCacheForKey(CVSUserManager::kAccountsCacheKey));
}

TEST_F(CVSEntityFactoryTest, TokensExpireAndNeverReachTheCache)
{
    ns::ScopedVirtualClock time;
    auto blipper = account("blipper", "b-1", "very-secret-token");
    blipper->expirationDate = time.clock().now() - 1;
    CVSocialAccountManager::setSnsAccount(blipper);
    CVSocialAccountManager::setSnsAccount(account("douban", "d-1"));
    // This check asks only whether there is an account, so an expired one still counts; the next
    // check looks at the date too.
    EXPECT_TRUE(CVSocialAccountManager::isOauthWithPlatform("blipper"));
    EXPECT_FALSE(CVSocialAccountManager::isOauthAndTokenNotExpired("blipper"));
    // This account has no expiry date, which counts as not expired.
    EXPECT_TRUE(CVSocialAccountManager::isOauthAndTokenNotExpired("douban"));
    EXPECT_FALSE(CVSocialAccountManager::isOauthWithPlatform("mgsession"));
    // The boundary: a token whose expiry is this very second is still good, while one second
    // earlier, as above, is not.
    blipper->expirationDate = time.clock().now();
    CVSocialAccountManager::setSnsAccount(blipper);
    EXPECT_TRUE(CVSocialAccountManager::isOauthAndTokenNotExpired("blipper"));

    // The archive keeps the fields but not the token; the keychain has it.
    auto archive = ns::KeyedArchiver::archivedData(*blipper);
    ASSERT_TRUE(archive);
    auto back = ns::KeyedUnarchiver::unarchivedObjectOfClass<CVSocialAccountEntity>(*archive);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->usid, "b-1");
    EXPECT_EQ(back->expirationDate, blipper->expirationDate);
    EXPECT_FALSE(back->isFirstOauth);
    // A caller that unarchives an account has to fetch its token separately.
    EXPECT_TRUE(back->accessToken.empty());
    EXPECT_EQ(blipper->description().find("very-secret-token"), std::string::npos);
    for (const auto& file : std::filesystem::recursive_directory_iterator(CVCache::currentCache()->directory())) {
        // The walk also meets entries that may not read as files; those count as empty text.
        std::string bytes = ns::Files::read(file.path()).value_or("");
        EXPECT_EQ(bytes.find("very-secret-token"), std::string::npos) << file.path();
    }
    EXPECT_EQ(sec::Keychain().secret(CVSUserManager::kTokenService, "blipper"), "very-secret-token");
    CVSUserManager::resetSharedInstance();
    // The files hold no token, so after the reset it can only have been joined to the account
    // again from the keychain.
    EXPECT_EQ(CVSocialAccountManager::socialAccountDictionary().at("blipper")->accessToken, "very-secret-token");
    // A removed account takes its token with it.
    users().setSnsAccountDictionary({});
    EXPECT_FALSE(sec::Keychain().secret(CVSUserManager::kTokenService, "blipper"));
}

TEST(CVSCommentEntity, AgeIsShownInTheLargestWholeUnit)
{
    // A fixed moment passed to getDateString, so the result does not hang on the real clock.
    const double now = 1'700'000'000;
    // A unit lasts until the next has passed by one of the smaller: 3659 seconds is still 60
    // minutes and 3660 becomes 1 hour; 89999 is still 24 hours and 90000, which is 25 hours,
    // becomes 1 day. Fractions are dropped, and a negative age shows as 0 seconds.
    struct {
        double secondsAgo;
        const char* shown;
    } cases[] = {
        { 0, "0 秒前" }, { 59, "59 秒前" }, { 60, "1 分钟前" }, { 3659, "60 分钟前" }, { 3660, "1 小时前" },
        { 89999, "24 小时前" }, { 90000, "1 天前" }, { -30, "0 秒前" },
        { -3600, "0 秒前" },  // a clock behind the server's
    };
    for (auto c : cases) {
        CVSCommentEntity comment;
        // The entity holds milliseconds, hence the factor; a negative age puts the comment in the
        // future.
        comment.dateInterval = static_cast<std::int64_t>((now - c.secondsAgo) * 1000);
        EXPECT_EQ(comment.getDateString(now), c.shown) << c.secondsAgo;
    }
}

}  // namespace
