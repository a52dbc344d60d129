/*
 * Covers the table of platforms and the settings that decide which are offered. The table starts
 * with the server platforms, takes in those brought by registered handlers when it is built, and
 * accepts further ones from the caller. Names, type numbers and positions are looked up through
 * it, while the configured name list alone fixes what is offered and in what order. The last test
 * turns to settings for visibility, orientation, theme and toasts.
 */
#include "social/CVSocialSnsPlatformManager.h"

#include "social/CVSocialConfig.h"
#include "social/CVSocialSnsPlatformInternal.h"
#include "tests/social/SharingCoreTestSupport.h"

#include <gtest/gtest.h>

namespace {

using sharingtest::SharingCoreTest;
using Manager = CVSocialSnsPlatformManager;

class CVSocialSnsPlatformManagerTest : public SharingCoreTest { };

// A handler that offers descriptors of its own platforms.
class PlatformsHandler : public CVSocialSnsHandler {
public:
    std::shared_ptr<CVSocialSnsPlatform> socialSnsPlatform(const std::string& name) override
    {
        auto platform = std::make_shared<CVSocialSnsPlatform>(name);
        // Any name outside the first three gets 22, which is how twitter receives its number.
        platform->shareToType = name == "email" ? 18 : name == "sms" ? 19 : name == "facebook" ? 21 : 22;
        return platform;
    }
};

// A descriptor with no type number of its own, so that adding it makes the manager assign one.
std::shared_ptr<CVSocialSnsPlatform> untyped(const std::string& name)
{
    return std::make_shared<CVSocialSnsPlatform>(name);
}

TEST_F(CVSocialSnsPlatformManagerTest, TheTableHasTheServerPlatformsInTheirConfiguredOrder)
{
    struct Row {
        const char* name;
        int type;
        bool needLogin;
        const char* callback;
    };
    // The rows follow the type numbers, not the order of the configured list, which is checked
    // separately below.
    const Row rows[] = {
        { "qzone", 10, false, "/qzone/main" },
        { "blipper", 11, true, "/blipper2/main" },
        { "tencent", 12, true, "/tenc2/main" },
        { "renren", 13, true, "/renr2/main" },
        { "douban", 14, true, "/douban/main" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto platform = Manager::getSocialPlatformWithName(row.name);
        ASSERT_TRUE(platform);
        EXPECT_EQ(platform->shareToType, row.type);
        // The lookup must work both ways: name to descriptor and type number back to name.
        EXPECT_EQ(Manager::getSnsPlatformString(row.type), row.name);
        EXPECT_EQ(platform->needLogin, row.needLogin);
        EXPECT_TRUE(platform->haveWebViewAuth);
        EXPECT_EQ(platform->oauthBaseURLString, "share/auth");
        EXPECT_EQ(platform->oauthCallBackPath, row.callback);
        EXPECT_TRUE(platform->snsClickHandler && platform->loginClickHandler);
        EXPECT_EQ(platform->smallImageOffName,
            std::string("CVSocialSDKResourcesNew.bundle/SnsPlatform/CVS_")
                + (row.name == std::string("qzone") ? "qzone" : row.name) + "_off");
    }
    EXPECT_EQ(Manager::getSocialPlatformWithName("qzone")->displayName, "QQ空间");
    EXPECT_EQ(Manager::getSocialPlatformWithName("qzone")->loginName, "QQ账号");
    EXPECT_EQ(Manager::getSocialPlatformWithName("tencent")->displayName, "腾讯微博");

    Manager& table = Manager::sharedInstance();
    // This list holds only server platforms, while the full one below also names platforms whose
    // handlers are absent. A name in the full list is therefore no proof of a descriptor in the
    // table.
    EXPECT_EQ(table.socialSnsArray(), (std::vector<std::string> { "blipper", "tencent", "qzone", "renren", "douban" }));
    EXPECT_EQ(table.allSnsValuesArray(),
        (std::vector<std::string> {
            "blipper", "tencent", "qzone", "renren", "douban", "email", "sms", "facebook", "twitter" }));
    EXPECT_EQ(Manager::getSnsPlatformStringFromIndex(2), "qzone");
    // Indexes count within the server platforms here: five names, so 5 is just past the end and
    // gives an empty string.
    EXPECT_EQ(Manager::getSnsPlatformStringFromIndex(5), "");
    EXPECT_EQ(table.getSnsPlatformWithIndex(0)->platformName, "blipper");
    // The full list has nine names, so index 9 is the first without a platform and gives null.
    EXPECT_FALSE(table.getSnsPlatformWithIndex(9));

    // Unknown names and types, and the name looked up without a platform.
    EXPECT_EQ(Manager::getSnsPlatformType("mgsession"), 0);
    EXPECT_EQ(Manager::getSnsPlatformString(15), "");
    EXPECT_FALSE(Manager::getSocialPlatformWithName("loginAccount"));
    // Without their handlers the client platforms are not in the table.
    EXPECT_FALSE(Manager::getSocialPlatformWithName("email"));

    // A group in the configured list is flattened one level.
    CVSocialConfig::setSnsPlatformNames({ "douban", std::vector<std::string> { "sms", "blipper" } });
    // Both lists follow the configuration at once, without rebuilding the table. The server list
    // leaves out sms but keeps the order of the rest.
    EXPECT_EQ(table.allSnsValuesArray(), (std::vector<std::string> { "douban", "sms", "blipper" }));
    EXPECT_EQ(table.socialSnsArray(), (std::vector<std::string> { "douban", "blipper" }));
}

TEST_F(CVSocialSnsPlatformManagerTest, HandlersBringTheirPlatformsWhenTheTableIsBuilt)
{
    auto handler = std::make_shared<PlatformsHandler>();
    // Registration has to come before the first lookup, since the handlers are asked for their
    // platforms when the table is built.
    CVSocialHandlerRegistry::shared().registerHandler("CVSocialMailHandler", [handler] { return handler; });
    CVSocialHandlerRegistry::shared().registerHandler("CVSocialFacebookSnsHandler", [handler] { return handler; });
    EXPECT_EQ(Manager::getSnsPlatformType("email"), 18);
    EXPECT_EQ(Manager::getSnsPlatformType("twitter"), 22);
    // Only the server platforms are in the second dictionary.
    EXPECT_FALSE(Manager::sharedInstance().socialSnsPlatformDictionary().contains("sms"));
    // The registry is shared by the whole process, so handlers left in it would add their
    // platforms to later tests' tables.
    CVSocialHandlerRegistry::shared().unregisterHandler("CVSocialMailHandler");
    CVSocialHandlerRegistry::shared().unregisterHandler("CVSocialFacebookSnsHandler");
}

// Added platforms take numbers above every one in use, across calls too.
TEST_F(CVSocialSnsPlatformManagerTest, AddedPlatformsNeverShareATypeNumber)
{
    auto session = untyped("mgsession");
    session->shareToType = 15;
    // A number set by the caller is kept, and the null entry is skipped without using one up:
    // custom-a gets 34 and custom-b 35.
    CVSocialConfig::addSocialSnsPlatform({ session, untyped("custom-a"), nullptr, untyped("custom-b") });
    EXPECT_EQ(Manager::getSnsPlatformType("mgsession"), 15);
    EXPECT_EQ(Manager::getSnsPlatformType("custom-a"), 34);
    EXPECT_EQ(Manager::getSnsPlatformType("custom-b"), 35);

    // A second call goes on from the highest number in use, 35, so custom-c gets 36. Starting over
    // would give two platforms one number and make the lookup by type ambiguous.
    CVSocialConfig::addSocialSnsPlatform({ untyped("custom-c") });
    EXPECT_EQ(Manager::getSnsPlatformType("custom-c"), 36);
    EXPECT_EQ(Manager::getSnsPlatformString(36), "custom-c");

    // A name already in the table keeps its descriptor.
    auto again = untyped("blipper");
    CVSocialConfig::addSocialSnsPlatform({ again });
    EXPECT_NE(Manager::getSocialPlatformWithName("blipper"), again);
    EXPECT_EQ(Manager::getSnsPlatformType("blipper"), 11);
    // The names are not offered until the caller places them.
    EXPECT_EQ(Manager::sharedInstance().allSnsValuesArray().size(), 9u);
}

TEST_F(CVSocialSnsPlatformManagerTest, SettingsAnswerWhatIsOfferedAndHowTheScreensTurn)
{
    CVSocialConfigInternal& settings = CVSocialConfigInternal::shareInstance();
    EXPECT_FALSE(settings.showSnsPlatforms);
    // Until a list is given, every platform that is not installed may be shown. An empty list is
    // different from none: it shows no such platform.
    EXPECT_TRUE(CVSocialConfigInternal::showTheNotInstalledPlatform("mgsession"));
    CVSocialConfig::showNotInstallPlatforms({});
    EXPECT_FALSE(CVSocialConfigInternal::showTheNotInstalledPlatform("mgsession"));
    // Hidden by hand first, to prove that naming a platform in the list also clears its hidden
    // flag.
    Manager::getSocialPlatformWithName("douban")->platformInternal()->isHidden = true;
    CVSocialConfig::showNotInstallPlatforms({ "douban" });
    EXPECT_TRUE(CVSocialConfigInternal::showTheNotInstalledPlatform("douban"));
    EXPECT_FALSE(Manager::getSocialPlatformWithName("douban")->platformInternal()->isHidden);

    // A phone turns to portrait only.
    EXPECT_EQ(settings.socialInterfaceOrientations, 2u);
    // The mask has one bit for each orientation: 1 maps to 1 << 1 = 2 and is allowed, 4 maps to 16
    // and is not. A value such as 40 lies beyond the mask's bits and must be refused before any
    // shift.
    EXPECT_TRUE(settings.shouldAutorotateToInterfaceOrientation(1));
    EXPECT_FALSE(settings.shouldAutorotateToInterfaceOrientation(4));
    EXPECT_FALSE(settings.shouldAutorotateToInterfaceOrientation(40));

    // Only one of the two configurations exists at a time: theme 1 has the table cells, theme 0
    // the grid, and changing the theme swaps them.
    EXPECT_EQ(settings.socialTheme(), 1);
    EXPECT_TRUE(settings.tableViewCellConfig && !settings.gridViewConfig);
    CVSocialConfig::setTheme(0);
    EXPECT_TRUE(settings.gridViewConfig && !settings.tableViewCellConfig);

    // The toasts go to the top once the settings are made.
    CVSocialConfig::shareInstance();
    CVSocialConfig::setFinishToastIsHidden(true, CVSocialToastSettings::kGravityTop);
    EXPECT_TRUE(CVSocialToastSettings::getSharedSettings().isHidden);
    EXPECT_EQ(CVSocialToastSettings::getSharedSettings().gravity, CVSocialToastSettings::kGravityTop);

    // Each change is counted.
    CVSocialConfig::setShouldShareSynchronous(true);
    EXPECT_TRUE(settings.shouldShareSynchronous);
    // The operation is posted without a platform, so its key is the bare number.
    EXPECT_EQ(CVSocialOpAnalytics::shareInstance().opDictionary().at("35"), "1");
}

}  // namespace
