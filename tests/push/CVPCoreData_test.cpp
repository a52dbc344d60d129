/*
 * Drives the push client's stored state through its shared instance and checks what comes back.
 * Message saves are queued, so reads of the message list run on that same queue and see the saves
 * issued before them. Dropping the shared instance stands in for an app restart: the next access
 * builds a new one that must recover its state from user defaults.
 */
#include "push/CVPCoreData.h"

#include "platform/dispatch/Queue.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

namespace {

class CVPCoreDataTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The first reset drops an instance left by an earlier test. The second comes after the
        // stored keys are gone, so the test's first access loads from emptied defaults.
        CVPCoreData::resetSharedInstance();
        data().clearAllData();
        ns::UserDefaults::standard().removeObjectForKey(CVPCoreData::kSharedReportPolicyKey);
        CVPCoreData::resetSharedInstance();
    }
    void TearDown() override { drain(); }

    static CVPCoreData& data() { return CVPCoreData::sharedInstance(); }
    // An empty synchronous block returns once the saves queued before it have run.
    static void drain() { data().msgCacheQueue()->sync([] {}); }
    static ns::Value actions(const std::string& except = {})
    {
        std::optional<ns::Value> list;
        data().msgCacheQueue()->sync([&] { list = data().cacheMsgsArrayExceptMsgId(except); });
        return list.value_or(ns::Value());
    }
    static std::vector<std::string> ids(const ns::Value& list)
    {
        std::vector<std::string> out;
        // A trailing plus marks a record that carries a duration, so a plain click on "a" reads
        // "a" and a timed one "a+".
        for (const ns::Value& action : list)
            out.push_back(ns::stringForKey(action, "msg_id") + (action.contains("duration") ? "+" : ""));
        return out;
    }
};

TEST_F(CVPCoreDataTest, ClickAndDurationRecords)
{
    data().saveMsgId("a", 1.0, 30.0);
    data().saveMsgId("a", 2.0, std::nullopt);  // keeps the duration record
    data().saveMsgId("b", 3.0, std::nullopt);
    // The list is newest first by first insertion. Replacing "b" updates its time to 4.0 and cuts
    // 9000 to 7200, yet it stays between "c" and "a".
    data().saveMsgId("b", 4.0, 9000.0);        // replaces the click in place, clamped
    data().saveMsgId("c", 5.0, 7200.0);
    data().saveMsgId("", 6.0, std::nullopt);    // refused
    data().saveMsgId("d", std::nullopt, 1.0);   // refused
    const ns::Value list = actions();
    ASSERT_EQ(ids(list), (std::vector<std::string> { "c+", "b+", "a+" }));
    EXPECT_EQ(list[0]["duration"], 7200.0);
    EXPECT_EQ(list[1]["duration"], 7200.0);
    EXPECT_EQ(list[1]["ts"], 4.0);
    EXPECT_EQ(list[2]["duration"], 30.0);
    EXPECT_EQ(list[2]["action_type"], 1);

    data().saveMsgId("e", 7.0, std::nullopt);
    EXPECT_EQ(ids(actions("e")), (std::vector<std::string> { "c+", "b+", "a+" }));
    // The exception drops a plain click such as "e", but "b" already has a duration and stays
    // listed.
    EXPECT_EQ(ids(actions("b")), (std::vector<std::string> { "e", "c+", "b+", "a+" }));
}

TEST_F(CVPCoreDataTest, AResetWhileASaveWaitsOnTheQueueLosesNothing)
{
    // The save holds the store it was queued on, which the reset let go of.
    auto queue = data().msgCacheQueue();
    // Holding the queue keeps the save pending until the reset has happened.
    queue->suspend();
    data().saveMsgId("queued", 1.0, 12.0);
    CVPCoreData::resetSharedInstance();
    queue->resume();
    // Waits on the captured queue before the shared instance is touched again, so the new store
    // loads after the save is written.
    queue->sync([] {});
    EXPECT_EQ(ids(actions()), (std::vector<std::string> { "queued+" })) << "a fresh store reads what it saved";
}

TEST_F(CVPCoreDataTest, CacheKeepsTheNewestTwentyAndSurvivesARestart)
{
    // Of m0 to m24 the oldest five are dropped. Newest first, mN sits at index 24 - N, which puts
    // m10 at 14 and m5 at 19.
    for (int i = 0; i < 25; ++i)
        data().saveMsgId("m" + std::to_string(i), double(i), std::nullopt);
    drain();
    EXPECT_EQ(data().cachedMessageCount(), 20u);
    // Renumbered: a key found after the trimming still replaces in place.
    data().saveMsgId("m10", 99.0, 5.0);
    const ns::Value list = actions();
    ASSERT_EQ(list.size(), 20u);
    EXPECT_EQ(list[0]["msg_id"], "m24");
    EXPECT_EQ(list[19]["msg_id"], "m5");
    EXPECT_EQ(list[14]["msg_id"], "m10");
    EXPECT_EQ(list[14]["duration"], 5.0);

    CVPCoreData::resetSharedInstance();
    EXPECT_EQ(ids(actions()), ids(list));

    // A cache archive that does not hold together reads as an empty cache.
    ns::UserDefaults::standard().setObject(ns::makeData(ns::Data { 1, 2, 3 }), CVPCoreData::kMsgsKey);
    // Without this reset the list in memory would hide the damaged archive.
    CVPCoreData::resetSharedInstance();
    EXPECT_EQ(data().cachedMessageCount(), 0u);
    data().saveMsgId("x", 1.0, std::nullopt);
    EXPECT_EQ(ids(actions()), (std::vector<std::string> { "x" }));
}

TEST_F(CVPCoreDataTest, LaunchPolicyHasItsOwnKey)
{
    ns::UserDefaults& store = ns::UserDefaults::standard();
    // Carried over once from the shared key when it means something here.
    store.removeObjectForKey(CVPCoreData::kReportPolicyKey);
    store.setInteger(2, CVPCoreData::kSharedReportPolicyKey);
    CVPCoreData::resetSharedInstance();
    EXPECT_EQ(data().reportPolicy(), 2);
    // Another client's value there no longer reaches the push client...
    store.setInteger(7, CVPCoreData::kSharedReportPolicyKey);
    // The push client's own key now holds 2, so the 7 is not consulted.
    CVPCoreData::resetSharedInstance();
    EXPECT_EQ(data().reportPolicy(), 2);
    // ...and the push client's own changes leave it alone.
    data().setReportPolicy(1);
    EXPECT_EQ(store.integerForKey(CVPCoreData::kSharedReportPolicyKey), 7);
    EXPECT_EQ(store.integerForKey(CVPCoreData::kReportPolicyKey), 1);

    store.removeObjectForKey(CVPCoreData::kReportPolicyKey);
    CVPCoreData::resetSharedInstance();
    EXPECT_EQ(data().reportPolicy(), 0);  // 7 is no push policy

    // An unchanged value is not written.
    store.removeObjectForKey(CVPCoreData::kTagPolicyKey);
    // Zero is already the current value, so the removed key must stay absent.
    data().setTagPolicy(0);
    EXPECT_TRUE(store.objectForKey(CVPCoreData::kTagPolicyKey).is_null());
}

TEST_F(CVPCoreDataTest, TokenLocationAndReportDate)
{
    EXPECT_EQ(data().token(), std::nullopt);
    // An empty token counts as no token.
    data().setToken({});
    EXPECT_EQ(data().token(), std::nullopt);
    data().setToken({ 1, 2 });
    data().setLocation(CVPLocation(1.5, 2.5, 3.5));
    data().updateRegisterSendedDate();
    CVPCoreData::resetSharedInstance();
    EXPECT_EQ(data().token(), (ns::Data { 1, 2 }));
    ASSERT_TRUE(data().location());
    EXPECT_EQ(data().location()->longitude, 2.5);
    EXPECT_TRUE(data().launchDailySended());
    data().clearRegisterSendedDate();
    EXPECT_FALSE(data().launchDailySended());
    // Clearing must also empty the live instance, as no reset follows.
    data().clearAllData();
    EXPECT_EQ(data().token(), std::nullopt);
    EXPECT_FALSE(data().location());
}

}  // namespace
