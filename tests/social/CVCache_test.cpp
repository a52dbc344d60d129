/*
 * Exercises the disk cache in a temporary folder under a virtual clock. Advancing the main run
 * loop both ages the entries and fires the delayed save of the index, so elapsed time decides what
 * is stored where. The tests compare what the cache object answers with what the index file on
 * disk holds. Dropping the cache and opening another on the same folder stands for a restart of
 * the app.
 */
#include "social/CVCache.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "tests/AFLib/libs/http/TestImages.h"
#include "tests/support/MainLoopTest.h"

#include <gtest/gtest.h>

namespace {

ns::Data bytes(std::string_view text) { return ns::Data(text.begin(), text.end()); }

class CVCacheTest : public testsupport::MainLoopTest {
protected:
    std::filesystem::path directory = ns::AppHome::makeTemporaryFolder("cache") / "CVCache";
    // Built from the folder above it, so the two members must keep this order.
    std::filesystem::path indexPath = directory / CVCache::kIndexFileName;
    ns::ScopedVirtualClock clock;

    // Reads the disk afresh on each call. The result is empty when the file is missing, so a test
    // asserts on it before looking inside.
    std::optional<ns::Value> index() const
    {
        auto stored = ns::Files::read(indexPath);
        return stored ? ns::PropertyList::propertyListWithData(*stored) : std::nullopt;
    }
};

TEST_F(CVCacheTest, EntriesLiveUntilTheirExpiryAndTheirFilesGoAtTheNextStart)
{
    auto cache = CVCache::cacheInDirectory(directory);
    cache->setData(bytes("a day"), "daily");
    cache->setData(bytes("ten seconds"), "brief", 10);
    // The sides differ, 3 by 2, so a mix-up of width and height would show in the width read back.
    cache->setImage(*cg::Image::decode(httptest::grayPNG(3, 2)), "avatar", 0);
    cache->setPlist({ { "uid", "42" }, { "names", { "a", "b" } } }, "record");

    EXPECT_EQ(cache->dataForKey("brief"), bytes("ten seconds"));
    EXPECT_EQ(cache->plistForKey("record"), (ns::Value { { "uid", "42" }, { "names", { "a", "b" } } }));
    // Stored with no time to live: absent at once, yet its image still reads.
    EXPECT_FALSE(cache->hasCacheForKey("avatar"));
    ASSERT_TRUE(cache->imageForKey("avatar"));
    EXPECT_EQ(cache->imageForKey("avatar")->pixelWidth(), 3);

    // Exactly the lifetime of "brief": an entry is gone at its expiry moment, not just after it.
    // The same ten seconds also let the delayed index save run, which the restart below relies on.
    ns::RunLoop::main().advance(10);
    EXPECT_FALSE(cache->hasCacheForKey("brief"));
    EXPECT_FALSE(cache->dataForKey("brief"));
    EXPECT_TRUE(cache->hasCacheForKey("daily"));

    // The next start reads the index and deletes the expired files.
    cache.reset();
    auto again = CVCache::cacheInDirectory(directory);
    EXPECT_EQ(again->dataForKey("daily"), bytes("a day"));
    EXPECT_FALSE(again->imageForKey("avatar"));
    EXPECT_FALSE(std::filesystem::exists(again->pathForKey("brief")));
}

TEST_F(CVCacheTest, ABurstOfStoresWritesTheIndexOnceAfterItsQuietPeriod)
{
    auto cache = CVCache::cacheInDirectory(directory);
    for (int i = 0; i < 20; ++i) {
        cache->setData(bytes("x"), "key" + std::to_string(i));
        ns::RunLoop::main().advance(0.1);
    }
    // Two seconds have passed, but only 0.1 since the last store. Each store restarts the wait, or
    // a file would be here by now.
    EXPECT_FALSE(std::filesystem::exists(indexPath));
    ns::RunLoop::main().advance(0.15);
    EXPECT_FALSE(std::filesystem::exists(indexPath));
    // The last store is 0.1 + 0.15 + 0.1 = 0.35 seconds old here and was 0.25 at the check before,
    // so the quiet period ends between the two.
    ns::RunLoop::main().advance(0.1);
    ASSERT_TRUE(index());
    EXPECT_EQ(index()->size(), 20u);

    // A removal saves at once.
    cache->removeCacheForKey("key3");
    // The queue runs without the clock moving, so this save cannot have waited for the quiet
    // period.
    testsupport::drainMainQueue();
    EXPECT_FALSE(index()->contains("key3"));
    EXPECT_FALSE(cache->hasCacheForKey("key3"));
    cache->clearCache();
    testsupport::drainMainQueue();
    // Clearing leaves a readable index with no entries rather than no index.
    EXPECT_TRUE(index()->empty());
}

TEST_F(CVCacheTest, KeysNeverNameAPathAndTheIndexCannotBeOverwritten)
{
    auto cache = CVCache::cacheInDirectory(directory);
    // Lies beside the cache folder, just where the key "../victim" would lead if it were joined to
    // the folder as a path.
    std::filesystem::path outside = directory.parent_path() / "victim";
    ns::Files::writeAtomically(outside, "keep me");
    const std::string keys[] = { "VEKImageLoader-http://img.test/a/b.png", "../victim", "../../etc/x", "/abs", "." };
    for (const std::string& key : keys) {
        cache->setData(bytes(key), key);
        EXPECT_EQ(cache->dataForKey(key), bytes(key)) << key;
        EXPECT_EQ(cache->pathForKey(key).parent_path(), directory) << key;
        // The name's length does not depend on the key: "." and a whole URL both give 64
        // characters.
        EXPECT_EQ(cache->pathForKey(key).filename().string().size(), 64u) << key;
    }
    for (const std::string& key : keys)
        cache->removeCacheForKey(key);
    EXPECT_EQ(ns::Files::read(outside), "keep me");
    ns::RunLoop::main().advance(1);

    // The index's own name is refused by every way in.
    auto before = ns::Files::read(indexPath);
    ASSERT_TRUE(before);
    cache->setData(bytes("junk"), CVCache::kIndexFileName);
    cache->copyFilePath(outside, CVCache::kIndexFileName);
    cache->removeCacheForKey(CVCache::kIndexFileName);
    // Gives a delayed save time to run; otherwise the bytes could match merely because nothing had
    // been written yet.
    ns::RunLoop::main().advance(1);
    EXPECT_EQ(ns::Files::read(indexPath), before);
    EXPECT_FALSE(cache->hasCacheForKey(CVCache::kIndexFileName));

    // The same source file is accepted under an ordinary key, so it was the key that was refused
    // above.
    cache->copyFilePath(outside, "copied", 60);
    EXPECT_EQ(cache->dataForKey("copied"), bytes("keep me"));
}

TEST_F(CVCacheTest, ADamagedIndexIsAnEmptyCache)
{
    // The cache has not been opened yet, so the folder must be made by hand to hold the damaged
    // index.
    std::filesystem::create_directories(directory);
    ns::Files::writeAtomically(indexPath, "not a property list");
    auto cache = CVCache::cacheInDirectory(directory);
    EXPECT_FALSE(cache->hasCacheForKey("anything"));
    cache->setData(bytes("new"), "fresh");
    ns::RunLoop::main().advance(1);
    EXPECT_TRUE(index()->contains("fresh"));
}

}  // namespace
