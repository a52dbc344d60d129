/*
 * Checks the share record: what records with one identifier have in common, what they refuse and
 * how the application key reaches its receiver. Creating a record also queues a bar request
 * through the manager for its identifier, so the tests wait for the traffic to settle before they
 * read the server's exchanges. Content set for one platform overrides the record's own, which
 * serves the other platforms.
 */
#include "social/CVSocialData.h"

#include "tests/social/SharingTestSupport.h"

#include <gtest/gtest.h>

namespace {

class CVSocialDataTest : public sharingtest::SharingTest { };

class RecordingReceiver : public CVSocialAppInfoReceiver {
public:
    void setAppKey(const std::string& key) override { appKey = key; }
    void setAppInfo(const CVJsonValue& info) override { appInfo = info; }
    std::string appKey;
    // Stays empty until the information arrives, which gives the test something to wait for.
    std::optional<CVJsonValue> appInfo;
};

TEST_F(CVSocialDataTest, RecordsWithOneIdentifierShareContentAndCounters)
{
    CVSocialData first("news-42", "黄金周评");
    CVSocialData second("news-42");
    // Written through one object and read through the other: the content belongs to the
    // identifier, not to the object.
    first.setShareText("金价");
    EXPECT_EQ(second.shareText(), "金价");
    ASSERT_TRUE(testsupport::waitFor([&] { return idle(); }));
    // The bar request of the record went with its title and identifier.
    auto bars = server->exchanges();
    ASSERT_FALSE(bars.empty());
    EXPECT_EQ(bars.front().fields["dc"], "news-42");
    // The title goes with the record's later bar requests.
    EXPECT_FALSE(bars.front().fields.contains("name"));
    ASSERT_EQ(respond([&](CVSocialCompletion done) {
        CVSDataManager::getDataManager("news-42")->requestBarInfo(done);
    })->responseCode,
        200);
    EXPECT_EQ(server->exchanges().back().fields["name"], "黄金周评");
    EXPECT_EQ(second.hashIdentifier(), first.hashIdentifier());
    EXPECT_TRUE(second.hashIdentifier());
    EXPECT_EQ(first.getNumber(3), 0);

    EXPECT_EQ(&CVSocialData::defaultData(), &CVSocialData::defaultData());
    EXPECT_EQ(CVSocialData::defaultData().identifier(), "CVSocialDefault");
    // Its bar request, when this test made it, has gone; made by an earlier
    // test of the program, it queued nothing in this test's managers.
    ASSERT_TRUE(testsupport::waitFor([] {
        // Having no manager counts as finished too, since then nothing can be waiting in its
        // queue.
        const CVSDataManager* manager = CVSDataManagerSet::shareInstance().existingDataManager("CVSocialDefault");
        return !manager || manager->actionArray.empty();
    }));
    auto config = first.extConfig();
    ASSERT_TRUE(config);
    EXPECT_EQ(config->snsDataDictionary().size(), 18u);
    // The lookup key and the stored name are spelled differently, so code that compares names must
    // not take one for the other.
    EXPECT_EQ(config->snsData("mgfavorite")->snsName, "mgfavorate");
    EXPECT_EQ(config->snsData("yixin_circle"), config->yxtimelineData);

    // Per-platform content wins over the record's own where it is set.
    config->blipperData->shareText = "只给微博";
    EXPECT_EQ(first.barEntity()->shareTextFor("blipper"), "只给微博");
    // Douban has no text of its own, so the record's text comes through.
    EXPECT_EQ(first.barEntity()->shareTextFor("douban"), "金价");
    auto video = CVSocialUrlResource::initWithSnsResourceType(2, "http://v/1");
    first.setUrlResource(video);
    EXPECT_EQ(first.barEntity()->urlResourceFor("douban"), video);
}

TEST_F(CVSocialDataTest, ResourcesAndPicturesAreChecked)
{
    EXPECT_FALSE(CVSocialUrlResource::initWithSnsResourceType(0, "http://x"));
    // Type 0 is refused outright, but an unknown type such as 7 still makes a resource: its type
    // becomes 0 and its URL is kept.
    auto odd = CVSocialUrlResource::initWithSnsResourceType(7, "http://x");
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->resourceType(), 0);
    EXPECT_EQ(odd->url(), "http://x");

    CVSocialData record("pictures");
    auto kept = record.urlResource();
    // Neither a null resource nor one without a URL may displace the resource already held.
    record.setUrlResource(nullptr);
    record.setUrlResource(std::make_shared<CVSocialUrlResource>());  // no URL: refused
    EXPECT_EQ(record.urlResource(), kept);
    record.setShareImage(ns::Data { 'G', 'I', 'F' });
    EXPECT_TRUE(hasImage(record.shareImage()));
}

TEST_F(CVSocialDataTest, TheAppKeyBringsTheApplicationInformationToItsReceiver)
{
    auto receiver = std::make_shared<RecordingReceiver>();
    // Registered before the key is set, because the key is passed on within setAppKey(), while the
    // information needs a request and comes later.
    CVSocialData::setAppInfoReceiver(receiver);
    CVSocialData::setAppKey(sharingtest::appKey());
    EXPECT_EQ(receiver->appKey, sharingtest::appKey());
    EXPECT_EQ(CVSocialData::appKey(), sharingtest::appKey());
    ASSERT_TRUE(testsupport::waitFor([&] { return receiver->appInfo.has_value(); }));
    EXPECT_EQ((*receiver->appInfo)["blipper"]["key"], "blipper-app-key");
    EXPECT_EQ(server->exchanges().back().action, 16);
    // The receiver is registered on the class, not on a record, so it is taken back here and not
    // left to later tests.
    CVSocialData::setAppInfoReceiver(nullptr);
}

}  // namespace
