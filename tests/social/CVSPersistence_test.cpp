// What the sharing client stores survives the process: a second process
// reads the user id, the bar, the accounts (with their tokens), the user
// name, the friends and the counters that the first one wrote. Both are
// started afresh in a new home, whatever ran before in the test program.

#include "platform/foundation/Files.h"
#include "platform/foundation/PropertyList.h"
#include "social/CVCache.h"
#include "social/CVSEntityFactory.h"
#include "social/CVSUserManager.h"
#include "social/CVSocialAccountManager.h"
#include "social/CVSocialData.h"
#include "tests/social/SharingTestSupport.h"
#include "tools/process/ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

constexpr const char* kHomeVariable = "SHARING_CHILD_HOME";
constexpr const char* kServiceVariable = "SHARING_CHILD_SERVICE";

bool indexLists(const std::vector<std::string>& keys)
{
    std::optional<std::string> bytes = ns::Files::read(CVCache::currentCache()->directory() / CVCache::kIndexFileName);
    std::optional<ns::Value> index = bytes ? ns::PropertyList::propertyListWithData(*bytes) : std::nullopt;
    // The files are written on the cache's own queue, which a process that
    // ends at once does not wait for.
    return index && std::all_of(keys.begin(), keys.end(), [&](const std::string& key) {
        return index->contains(key) && std::filesystem::exists(CVCache::currentCache()->pathForKey(key));
    });
}

// The child processes of the test below, each in the home it names; they
// skip in any other run. What a test before them in the same process left
// (open singletons, a home with another server's user) cannot reach them.
bool startedInAHomeOfItsOwn()
{
    const char* home = std::getenv(kHomeVariable);
    if (!home)
        return false;
    setenv("BRENMOOR_HOME", home, 1);
    ns::UserDefaults::resetStandard();
    ns::Configuration::shared().set("sharing.baseUrl", std::getenv(kServiceVariable));
    CVSocialCryptor::setAppKey(sharingtest::appKey());
    CVSDataManagerSet::shareInstance().setAppkey(sharingtest::appKey());
    return true;
}

// The first process: signs in, stores an account with its token, reads the
// accounts and friends, counts five operations.
TEST(SharingPersistenceChild, WritesItsState)
{
    if (!startedInAHomeOfItsOwn())
        GTEST_SKIP() << "started by SharingPersistence only";
    CVSDataManager& data = *CVSDataManager::currentDataManager();
    CVSUserManager& users = CVSUserManager::shareInstance();

    std::optional<int> code;
    auto done = [&](const CVSocialResponseEntity& response) { code = response.responseCode; };
    auto answered = [&] {
        return testsupport::waitFor([&] { return code.has_value(); }) && std::exchange(code, std::nullopt) == 200;
    };
    data.requestBarInfo(done);
    ASSERT_TRUE(answered());
    auto account = CVSocialAccountEntity::initWithPlatformName("blipper");
    account->usid = "b-42";
    account->accessToken = "child-token";
    CVSocialAccountManager::setSnsAccount(account);
    users.requestAddSnsAccount(account, done);
    ASSERT_TRUE(answered());
    users.requestSnsAccount(done);
    ASSERT_TRUE(answered());
    users.requestGetFriends("blipper", done);
    ASSERT_TRUE(answered());
    users.setUserName("子进程");
    for (int i = 0; i < 5; ++i)
        CVSocialOpAnalytics::postSocialAnalytics("15");
    ns::UserDefaults::standard().synchronize();
    // The cache's index is saved on the main loop shortly after the writes.
    ASSERT_TRUE(testsupport::waitFor([] {
        return indexLists({ "CVSBarEntity-CVSocialDefault", CVSUserManager::kAccountsCacheKey,
            CVSUserManager::kCommentShareCacheKey, "CVSFriendEntity-blipper-b-42" });
    }));
}

// The second process reads it all back, and names the user id it read.
TEST(SharingPersistenceChild, ReadsItsState)
{
    if (!startedInAHomeOfItsOwn())
        GTEST_SKIP() << "started by SharingPersistence only";
    CVSUserManager& users = CVSUserManager::shareInstance();
    ASSERT_TRUE(users.uid());
    std::printf("uid: %s\n", users.uid()->c_str());
    auto bar = CVSDataManager::currentDataManager()->barEntity();
    EXPECT_TRUE(bar->entityKey);
    EXPECT_TRUE(bar->sessionId);
    const auto& accounts = CVSocialAccountManager::socialAccountDictionary();
    ASSERT_TRUE(accounts.contains("blipper"));
    EXPECT_EQ(accounts.at("blipper")->accessToken, "child-token");
    EXPECT_TRUE(CVSocialAccountManager::isOauthAndTokenNotExpired("blipper"));
    EXPECT_EQ(users.commentShareAccountDic().at("blipper"), "b-42");
    EXPECT_EQ(users.userName(), "子进程");
    auto friends = users.friendsDictionaryWithSnsName("blipper");
    ASSERT_EQ(friends.size(), 1u);
    EXPECT_EQ(friends.at("f-1")->name, "王五");
    EXPECT_EQ(CVSocialOpAnalytics::shareInstance().count(), 5);
    EXPECT_EQ(CVSocialOpAnalytics::shareInstance().opDictionary().at("15"), "5");
}

TEST(SharingPersistence, ASecondProcessReadsWhatTheFirstWrote)
{
    fakes::FakeSharingServer server(sharingtest::appKey(), sharingtest::envelopeIV());
    server.setFriends("blipper", "b-42", { { "f-1", { { "name", "王五" }, { "pinyin", "wangwu" } } } });
    ChildProcess::Options options;
    options.environment[kHomeVariable] = ns::AppHome::makeTemporaryFolder("sharing-home").string();
    options.environment[kServiceVariable] = server.url("/");
    std::string uid;
    for (const char* child : { "WritesItsState", "ReadsItsState" }) {
        SCOPED_TRACE(child);
        options.outputFile = (ns::AppHome::temporaryDirectory() / (std::string(child) + ".log")).string();
        auto process = ChildProcess::start({ std::filesystem::read_symlink("/proc/self/exe").string(),
                                               std::string("--gtest_filter=SharingPersistenceChild.") + child },
            options);
        ASSERT_TRUE(process);
        ASSERT_EQ(process->wait(120), 0) << process->output();
        ASSERT_TRUE(server.refusals().empty()) << server.refusals().front();
        const std::string output = process->output();
        if (auto at = output.find("uid: "); at != std::string::npos)
            uid = output.substr(at + 5, output.find('\n', at) - at - 5);
    }
    ASSERT_FALSE(uid.empty());
    EXPECT_EQ(server.accounts(uid)["blipper"]["usid"], "b-42");
}

TEST(SharingDocuments, TheOlderFileIsTakenOverOnce)
{
    const auto documents = ns::AppHome::documentsDirectory();
    ASSERT_TRUE(ns::Files::writeAtomically(documents / CVSCacheManager::kOlderDocumentFileName,
        *ns::PropertyList::dataWithPropertyList(
            ns::Value { { "uid-k", "old-uid" }, { "userName", "旧名" } }, ns::PropertyList::Format::XML)));
    CVSCacheManager& cache = CVSCacheManager::shareInstance();
    cache.setValueInDocument("新名", "userName");
    EXPECT_FALSE(std::filesystem::exists(documents / CVSCacheManager::kOlderDocumentFileName));
    EXPECT_EQ(cache.getValueFromDocument("uid-k"), "old-uid");
    EXPECT_EQ(cache.getValueFromDocument("userName"), "新名");
    // A later write keeps what was written since.
    cache.setValueInDocument("key-1", "appkey");
    EXPECT_EQ(cache.getValueFromDocument("userName"), "新名");
    EXPECT_EQ(cache.getValueFromDocument("appkey"), "key-1");
    EXPECT_FALSE(cache.getValueFromDocument("missing"));
}

}  // namespace
