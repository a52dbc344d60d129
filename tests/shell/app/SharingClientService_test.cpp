#include "shell/app/SharingClientService.h"

#include "social/CVSocialData.h"
#include "social/CVSocialExtConfig.h"
#include "tests/social/SharingCoreTestSupport.h"

#include <gtest/gtest.h>

namespace {

using sharingtest::SharingCoreTest;

class SharingClientServiceTest : public SharingCoreTest {
protected:
    void SetUp() override
    {
        SharingCoreTest::SetUp();
        // The shared data's settings, as when it was made: a test before
        // may have reset the data managers that held them.
        CVSocialData::defaultData().setExtConfig(std::make_shared<CVSocialExtConfig>());
    }

    SharingClientService sharing;
};

// The share panel's choices reach the sharing client: the Blipper share
// runs the platform's share action over the screen, a Mingle share the data
// service's share call; a Mingle share without the Mingle handler in the
// program completes as a share that made no request.
TEST_F(SharingClientServiceTest, ThePanelsChoicesGoThroughThePlatformTableAndTheDataService)
{
    registerScreens({ 3, 7 });
    authorise("blipper");
    sharing.setShareContent("http://news/1\n@金融新闻 ", nullptr);
    sharing.shareOnPlatform("blipper", *presenter);
    ASSERT_TRUE(presentedScreen());
    EXPECT_EQ(presentedScreen()->type, 3);
    EXPECT_EQ(CVSocialData::defaultData().shareText(), "http://news/1\n@金融新闻 ");
    presenter->dismissViewController(false);

    sharing.setMingleMessage(SharingService::kMingleMessageWebPage, "金融新闻", "http://news/1", "http://news/1");
    auto config = CVSocialData::defaultData().extConfig();
    ASSERT_TRUE(config);
    EXPECT_EQ(config->mgMessageType, 4);
    EXPECT_EQ(config->mingleSessionData->url, "http://news/1");
    EXPECT_EQ(config->mingleTimelineData->url, "http://news/1");

    int code = 0;
    sharing.postSNS(
        { "mgsession" }, "黄金周评", nullptr, "http://news/1", *presenter, [&](int answer) { code = answer; });
    EXPECT_TRUE(testsupport::waitFor([&] { return code != 0; }));
    EXPECT_EQ(code, 5050);

    // Nothing waits for another application.
    EXPECT_FALSE(sharing.handleOpenURL("blipper://auth?access_token=x"));
}

}  // namespace
