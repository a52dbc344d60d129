/*
 * Exercises the operation counter from the static posting calls to the request the fake service
 * receives. Each posted operation adds to a tally kept under a string key and mirrored in the user
 * defaults. The sixth operation hands the tally to the current data manager as one batch. An
 * accepted batch empties the tally, while a refused one leaves it for a later attempt.
 */
#include "social/CVSocialOpAnalytics.h"

#include "tests/social/SharingTestSupport.h"

#include <gtest/gtest.h>

namespace {

using Counts = std::map<std::string, std::string>;
using Totals = std::map<std::string, long long>;

class CVSocialOpAnalyticsTest : public sharingtest::SharingTest {
protected:
    const Counts& counts() { return CVSocialOpAnalytics::shareInstance().opDictionary(); }
    ns::Value storedCounts()
    {
        return ns::UserDefaults::standard().dictionaryForKey(CVSocialOpAnalytics::kDictionaryKey);
    }
    // An empty action list means the request is over, whether it succeeded or failed, so the
    // failure test can wait on it too.
    bool batchDone() { return CVSDataManager::currentDataManager()->actionArray.empty(); }
};

TEST_F(CVSocialOpAnalyticsTest, CountsGoToTheServiceAtEverySixth)
{
    CVSocialOpAnalytics::postSocialAnalytics("3", "blipper");
    CVSocialOpAnalytics::postSocialAnalytics("3", "blipper");
    CVSocialOpAnalytics::postSocialAnalyticsFromSourceOpType("4", "3", "tencent");
    CVSocialOpAnalytics::postSocialAnalytics("15");
    CVSocialOpAnalytics::postSocialAnalytics("28", "unknown");
    // A key reads source, then operation, then platform number: operation 4 from source 3 on
    // tencent is "3+4-12". An unknown platform name becomes 0, and no name leaves out the suffix.
    EXPECT_EQ(counts(), (Counts { { "15", "1" }, { "28-0", "1" }, { "3+4-12", "1" }, { "3-11", "2" } }));
    EXPECT_EQ(storedCounts()["3-11"], "2");
    EXPECT_EQ(ns::UserDefaults::standard().integerForKey(CVSocialOpAnalytics::kCountKey), 5);
    // Pending main queue work is run first, so a batch sent too early would show up in the
    // exchanges.
    testsupport::drainMainQueue();
    EXPECT_TRUE(server->exchanges().empty());

    CVSocialOpAnalytics::postSocialAnalytics("15");
    ASSERT_TRUE(testsupport::waitFor([&] { return batchDone(); }));
    EXPECT_EQ(server->counters(), (Totals { { "15", 2 }, { "28-0", 1 }, { "3+4-12", 1 }, { "3-11", 2 } }));
    EXPECT_TRUE(counts().empty());
    EXPECT_EQ(CVSocialOpAnalytics::shareInstance().count(), 0);
    EXPECT_TRUE(storedCounts().empty());
}

TEST_F(CVSocialOpAnalyticsTest, ABatchTheServiceDidNotTakeStays)
{
    server->script(18, fakes::FakeHttpServer::Reply("<html>busy</html>", 503));
    for (int i = 0; i < 6; ++i)
        CVSocialOpAnalytics::postSocialAnalytics("14", "douban");
    ASSERT_TRUE(testsupport::waitFor([&] { return batchDone(); }));
    EXPECT_EQ(counts(), (Counts { { "14-14", "6" } }));
    EXPECT_EQ(CVSocialOpAnalytics::shareInstance().count(), 6);

    // The next operation sends everything; what is counted while it is on
    // its way waits for the batch after.
    server->script(18, std::nullopt);
    // The refused batch left the count at 6, so this seventh operation triggers a send by itself,
    // carrying 7.
    CVSocialOpAnalytics::postSocialAnalytics("14", "douban");
    CVSocialOpAnalytics::postSocialAnalytics("16");
    ASSERT_TRUE(testsupport::waitFor([&] { return batchDone(); }));
    EXPECT_EQ(server->counters(), (Totals { { "14-14", 7 } }));
    EXPECT_EQ(counts(), (Counts { { "16", "1" } }));
    EXPECT_EQ(CVSocialOpAnalytics::shareInstance().count(), 1);
}

TEST_F(CVSocialOpAnalyticsTest, StartsFromWhatWasStored)
{
    // The stored "count" entry is not an operation and must be dropped on loading; the total of 2
    // comes from its own defaults key.
    ns::UserDefaults::standard().setObject(
        ns::Value { { "count", "9" }, { "5", "2" } }, CVSocialOpAnalytics::kDictionaryKey);
    ns::UserDefaults::standard().setInteger(2, CVSocialOpAnalytics::kCountKey);
    CVSocialOpAnalytics::resetSharedInstance();
    EXPECT_EQ(counts(), (Counts { { "5", "2" } }));
    EXPECT_EQ(CVSocialOpAnalytics::shareInstance().count(), 2);
}

}  // namespace
