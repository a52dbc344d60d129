// The advert configuration and image cache against the fake data server.
#include "shell/AppAdvert.h"

#include "AFLib/AFDbManager.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/fakes/FakeDataServer.h"
#include "tests/support/MainLoopTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

// Runs the advert manager against a fake data server and reads the outcome back from the record
// stored per key, the stored version and the file names in the cache directory, which
// cachedFiles() lists. The fixture points the manager at the server and clears version, records
// and files, so that a test starts from nothing. A test then sets the configuration document,
// calls fetch() for a complete round and compares. The refresh test at the end works without a
// server, on a virtual clock, and the key test compares plain strings.
std::set<std::string> cachedFiles()
{
    std::set<std::string> names;
    std::error_code error;
    // With an error code the iterator comes out empty instead of throwing when the directory
    // cannot be opened, so a cache not yet created reads as no files.
    for (const auto& entry : fs::directory_iterator(AppAdvert::cacheDirectory(), error))
        names.insert(entry.path().filename().string());
    return names;
}

class AppAdvertTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ns::Configuration::shared().set("dataServer.baseUrl", server.url(""));
        // A version left over from another test would make a reply with the same version count as
        // already known, and the fetch would fill nothing.
        ns::UserDefaults::standard().removeObjectForKey(AppAdvert::kVersionKey);
        AFDbManager::dbManager()->appAdvertDeleteAllData();
        AppAdvert::manager()->deleteAdvertDirectoryImage();
        // The body names its key, so the bytes found in the cache tell which image was stored.
        for (const char* key : { "ADVERT_LIVE", "ADVERT_CALENDAR" })
            server.setImage(std::string(key) + ".png", std::string("png of ") + key);
    }

    void TearDown() override
    {
        // Runs while the server member is still alive, since members are destroyed after
        // TearDown().
        AppAdvert::resetManager();
        ns::Configuration::shared().reload();
    }

    // Fetches the configuration and waits until it and the image downloads
    // it started are done.
    void fetch()
    {
        bool done = false;
        AppAdvert::manager()->appMarketAdvert([&] { done = true; });
        // A failed ASSERT leaves fetch() but not the calling test, which runs on and is reported
        // as failed.
        ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return done; }));
        ASSERT_TRUE(testsupport::waitUntilIdle());
    }

    fakes::FakeDataServer server;
};

}  // namespace

TEST_F(AppAdvertTest, NewVersionFillsTheTableAndTheImageCacheTheSameVersionChangesNothing)
{
    server.setAdvertConfig(server.advertConfigFor("7", { "ADVERT_LIVE", "ADVERT_CALENDAR" }));
    fetch();

    ns::Value live = AppAdvert::manager()->advertCheckWithKey("ADVERT_LIVE");
    ASSERT_TRUE(live.is_object());
    EXPECT_EQ(live["title"], "ADVERT_LIVE 广告");
    // The document spells this field "image_url"; the stored record has it as "imageurl".
    EXPECT_EQ(live["imageurl"], server.imageUrl("ADVERT_LIVE.png"));
    EXPECT_TRUE(AppAdvert::manager()->advertCheckWithKey("ADVERT_GOLD_PRICE").is_null());
    EXPECT_EQ(ns::UserDefaults::standard().stringForKey(AppAdvert::kVersionKey), "7");
    // Cache names are made from the image's URL, not from the advert's key, so the expected names
    // are computed the same way.
    std::string liveFile = AppAdvert::cacheFileNameForURL(server.imageUrl("ADVERT_LIVE.png"));
    EXPECT_EQ(cachedFiles(), (std::set<std::string> { liveFile,
                                 AppAdvert::cacheFileNameForURL(server.imageUrl("ADVERT_CALENDAR.png")) }));
    auto cached = AppAdvert::manager()->advertLoadImageWithFileName(liveFile);
    ASSERT_TRUE(cached);
    EXPECT_EQ(std::string(cached->begin(), cached->end()), "png of ADVERT_LIVE");

    // The same version again: the table and the files stay as they are,
    // even when the document's adverts differ.
    server.setAdvertConfig(server.advertConfigFor("7", { "ADVERT_GOLD_PRICE" }));
    fetch();
    EXPECT_TRUE(AppAdvert::manager()->advertCheckWithKey("ADVERT_LIVE").is_object());
    EXPECT_TRUE(AppAdvert::manager()->advertCheckWithKey("ADVERT_GOLD_PRICE").is_null());
    // Still the live and the calendar image of the first round.
    EXPECT_EQ(cachedFiles().size(), 2u);

    // A new version replaces both; an advert without an image URL is kept
    // with an empty one.
    ns::Value config = server.advertConfigFor("8", { "ADVERT_GOLD_PRICE" });
    // The list holds a single advert, so with its URL gone there is nothing to download, and the
    // two old files must go without any new one: the cache ends empty.
    config["app_finance"][0].erase("image_url");
    server.setAdvertConfig(config);
    fetch();
    EXPECT_TRUE(AppAdvert::manager()->advertCheckWithKey("ADVERT_LIVE").is_null());
    EXPECT_EQ(AppAdvert::manager()->advertCheckWithKey("ADVERT_GOLD_PRICE")["imageurl"], "");
    EXPECT_TRUE(cachedFiles().empty());
}

// Version 1 is loaded properly first. The bad replies that follow must leave both its record and
// its version number in place.
TEST_F(AppAdvertTest, UnusableRepliesChangeNothing)
{
    server.setAdvertConfig(server.advertConfigFor("1", { "ADVERT_LIVE" }));
    fetch();
    for (auto fault : { fakes::FakePeer::Fault::Fail, fakes::FakePeer::Fault::Garbage, fakes::FakePeer::Fault::Cut }) {
        // The number has to differ from the stored one: a second "1" would be ignored anyway and
        // prove nothing about the fault.
        server.setAdvertConfig(server.advertConfigFor("2", { "ADVERT_CALENDAR" }));
        server.setFault(fault);
        // fetch() asserts that the completion ran, so a fetch that fails has to report back as
        // well.
        fetch();
        EXPECT_TRUE(AppAdvert::manager()->advertCheckWithKey("ADVERT_LIVE").is_object());
        EXPECT_EQ(ns::UserDefaults::standard().stringForKey(AppAdvert::kVersionKey), "1");
    }
    // The fault stays set until it is changed. Cleared here, it lets the next document arrive
    // whole, well formed but an array where an object is expected.
    server.setFault(fakes::FakePeer::Fault::None);
    server.setAdvertConfig(ns::Value::array({ 1, 2 }));
    fetch();
    EXPECT_EQ(ns::UserDefaults::standard().stringForKey(AppAdvert::kVersionKey), "1");
}

TEST_F(AppAdvertTest, HostileImageUrlsWriteNothingOutsideTheCache)
{
    fs::path caches = ns::AppHome::cachesDirectory();
    fs::create_directories(caches);
    // The file lies beside the image directory, one level up, where a name of ".." would lead.
    ASSERT_TRUE(ns::Files::writeAtomically(caches / "keep.txt", "keep"));
    // A ends in "..", B is a bare path, C is a file URL, and D hides ".." in percent encoding, %2e
    // being a dot.
    ns::Value config = { { "version", "h" },
        { "app_finance", ns::Value::array({
                             { { "key", "A" }, { "title", "a" }, { "url", "" }, { "image_url", server.url("/advert/images/..") } },
                             { { "key", "B" }, { "title", "b" }, { "url", "" }, { "image_url", "/etc/passwd" } },
                             { { "key", "C" }, { "title", "c" }, { "url", "" }, { "image_url", "file:///etc/passwd" } },
                             { { "key", "D" }, { "title", "d" }, { "url", "" }, { "image_url", server.url("/a/%2e%2e/x.png") } },
                         }) } };
    server.setAdvertConfig(config);
    fetch();

    EXPECT_TRUE(AppAdvert::manager()->advertCheckWithKey("B").is_object()) << "the record is kept, the image is not";
    EXPECT_EQ(ns::Files::read(caches / "keep.txt"), "keep");
    // Walks the whole caches tree. The slash in the prefix matters: a neighbour called
    // "image_advert2" would fail the check.
    for (const auto& entry : fs::recursive_directory_iterator(caches)) {
        auto relative = fs::relative(entry.path(), caches).string();
        EXPECT_TRUE(relative == "keep.txt" || relative == "image_advert" || relative.starts_with("image_advert/"))
            << relative;
    }
    // Names that are not plain file names read nothing.
    for (std::string name : { "", ".", "..", "../keep.txt", "/etc/passwd" })
        EXPECT_FALSE(AppAdvert::manager()->advertLoadImageWithFileName(name)) << name;
    EXPECT_FALSE(AppAdvert::manager()->saveWithName("..", { 1 }));
}

TEST_F(AppAdvertTest, CacheNamesDifferPerUrlAFailedDownloadKeepsTheOldFileAnEmptyOneIsFetchedAgain)
{
    std::string a = "http://one.test/x/banner.gif", b = "http://two.test/y/banner.gif";
    // Both URLs end in banner.gif, so names built from the last path part alone would collide.
    EXPECT_NE(AppAdvert::cacheFileNameForURL(a), AppAdvert::cacheFileNameForURL(b));
    EXPECT_TRUE(AppAdvert::cacheFileNameForURL(a).ends_with(".gif"));
    // Here the dot belongs to the query, not to the path, so the name gets no extension.
    EXPECT_EQ(AppAdvert::cacheFileNameForURL("http://one.test/p?x=1.png").find('.'), std::string::npos);

    std::string url = server.imageUrl("ADVERT_LIVE.png");
    std::string name = AppAdvert::cacheFileNameForURL(url);
    std::filesystem::create_directories(AppAdvert::cacheDirectory());
    ASSERT_TRUE(ns::Files::writeAtomically(AppAdvert::cacheDirectory() / name, "old"));
    server.setFault(fakes::FakePeer::Fault::Cut);
    bool called = false;
    AppAdvert::manager()->advertDownLoadGifWithImageWithUrl(url, name, [&](const ns::Data&) { called = true; });
    // Nothing before this has asked the server for anything, so its first reply is the cut one.
    // Waiting for idle afterwards gives a wrong callback or write the time to happen.
    ASSERT_TRUE(testsupport::waitFor([&] { return server.repliesSent() == 1; }));
    ASSERT_TRUE(testsupport::waitUntilIdle());
    EXPECT_FALSE(called);
    EXPECT_EQ(ns::Files::read(AppAdvert::cacheDirectory() / name), "old");

    // A cached file answers at once, without a request.
    std::size_t requests = server.requests().size();
    std::string got;
    AppAdvert::manager()->advertLoadImageWithUrl(url, [&](const ns::Data& d) { got.assign(d.begin(), d.end()); });
    // The main loop has not run since the call, so the callback must have come from inside it.
    EXPECT_EQ(got, "old");
    EXPECT_EQ(server.requests().size(), requests);

    // An empty one, as a power loss can leave of a cache never flushed to
    // disk, is fetched again and replaced whole.
    server.setFault(fakes::FakePeer::Fault::None);
    // The file exists but has no bytes, which must count as not cached.
    ASSERT_TRUE(ns::Files::writeAtomically(AppAdvert::cacheDirectory() / name, ""));
    got.clear();
    AppAdvert::manager()->advertLoadImageWithUrl(url, [&](const ns::Data& d) { got.assign(d.begin(), d.end()); });
    ASSERT_TRUE(testsupport::waitFor([&] { return !got.empty(); }));
    ASSERT_TRUE(testsupport::waitUntilIdle());
    EXPECT_EQ(got, "png of ADVERT_LIVE");
    EXPECT_EQ(ns::Files::read(AppAdvert::cacheDirectory() / name), "png of ADVERT_LIVE");
    // The new image took over the old name, and no partial or second file stays behind.
    EXPECT_EQ(cachedFiles(), std::set<std::string>({ name }));
}

// Fetches are due at 0 and again at exactly kRefreshInterval: one unit earlier there is none, so
// the bound itself counts as stale.
TEST(AppAdvertRefresh, BecomingActiveFetchesAgainOnlyAfterTheInterval)
{
    ns::ScopedVirtualClock clock;
    // Without a data server a fetch ends at once, saying so in the log.
    ns::Configuration::shared().set("dataServer.baseUrl", "");
    ns::LogCapture log;
    // Counts over the whole capture, so the expected values are running totals: 1, 1, 2, 2.
    auto fetches = [&] {
        std::vector<std::string> lines = log.lines();
        return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("advert configuration: no data server") != std::string::npos;
        });
    };
    auto advert = AppAdvert::manager();
    advert->refreshIfStale();
    EXPECT_EQ(fetches(), 1) << "the first time";
    ns::RunLoop::main().advance(AppAdvert::kRefreshInterval - 1);
    advert->refreshIfStale();
    EXPECT_EQ(fetches(), 1);
    ns::RunLoop::main().advance(1);
    advert->refreshIfStale();
    EXPECT_EQ(fetches(), 2);
    advert->refreshIfStale();
    // None of these fetches reached a server, so a fetch that fails restarts the interval too.
    EXPECT_EQ(fetches(), 2) << "the fetch restarts the interval";
    AppAdvert::resetManager();
    ns::Configuration::shared().reload();
}

TEST(AppAdvertKeys, BuildersFollowTheirFormats)
{
    EXPECT_EQ(AppAdvert::marketKeyWithExcode("SGE"), "ADVERT_MARKET_SGE");
    // The news type already begins with "NEWS_" and gets just "ADVERT_" in front, while a bare
    // number gets "ADVERT_NEWS_".
    EXPECT_EQ(AppAdvert::newsKeyWithNewsType("NEWS_YAO_WEN"), "ADVERT_NEWS_YAO_WEN");
    EXPECT_EQ(AppAdvert::newsDetailKeyWithNewsType("NEWS_YAO_WEN"), "ADVERT_NEWS_YAO_WEN_DETAIL");
    EXPECT_EQ(AppAdvert::newsKeyWithNewsNo("3"), "ADVERT_NEWS_3");
    // With a number, DETAIL stands before it; with a type, it comes last.
    EXPECT_EQ(AppAdvert::newsDetailKeyWithNewsNo("3"), "ADVERT_NEWS_DETAIL_3");
}
