// The Mingle handler on the sharing client's roads: the application's
// share and login go to the fake Mingle app (a second program), come back
// through the open-URL hand-back, and end on the fake sharing service
// (action 5 for a share, 15 for an account) and the fake open platform.

#include "platform/foundation/AppHome.h"
#include "platform/foundation/JsonSerialization.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/URLSchemeExchange.h"
#include "social/CVSocialConfig.h"
#include "social/CVSocialConfigInternal.h"
#include "social/CVSocialData.h"
#include "social/CVSocialDataService.h"
#include "social/CVSocialExtConfig.h"
#include "social/CVSocialHandlerRegistry.h"
#include "social/CVSocialSnsHandler.h"
#include "social/CVSocialSnsPlatform.h"
#include "social/CVSocialSnsPlatformInternal.h"
#include "social/CVSocialSnsPlatformManager.h"
#include "social/CVSocialSnsService.h"
#include "social/platforms/handlers/CVSocialMingleHandler.h"
#include "social/platforms/handlers/CVSocialPlatformHandlers.h"
#include "tests/fakes/FakeMingleOpenPlatform.h"
#include "tests/social/SharingTestSupport.h"
#include "tests/social/platforms/MinglePeerProcess.h"
#include "tests/social/platforms/MingleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace {

using mingletest::kAppId;
// The tests hand this secret with kAppId to setMGAppId, and SetUp gives the same pair to the fake
// open platform, so both ends of the code exchange agree.
constexpr const char* kSecret = "b86555bfd08a99dec182b0d3e093ead9";

// The application's open-URL hand-back.
class AppHandBack : public ui::ApplicationDelegate {
public:
    // The URL is recorded before the service sees it, so a test can read what came back whatever
    // the service answers.
    bool openURL(ui::Application&, const std::string& url, const std::string&) override
    {
        urls.push_back(url);
        return CVSocialSnsService::handleOpenURL(url);
    }
    std::vector<std::string> urls;
};

// Made once for the process: the root written to the anchors file and the one that signs each
// test's server certificate have to be the same, or the TLS check would fail.
const sec::testing::Identity& mingleAuthority()
{
    static const sec::testing::Identity authority = sec::testing::makeAuthority("Mingle Test Root");
    return authority;
}

class CVSocialMingleHandlerTest : public sharingtest::SharingTest {
protected:
    static void SetUpTestSuite()
    {
        // The open platform's authority is the only one trusted here.
        auto anchors = ns::AppHome::temporaryDirectory() / "mingle-anchors.pem";
        // The unnamed stream closes at the end of this statement, so the certificate is fully
        // written before the variable names the file.
        std::ofstream(anchors) << sec::testing::pem(mingleAuthority().certificate);
        setenv("SSL_CERT_FILE", anchors.c_str(), 1);
    }

    void SetUp() override
    {
        // The base set-up comes first, then the singletons are dropped so no app id, platform row
        // or waiting handler passes from one test to the next. The handlers are registered only
        // after that, on fresh objects.
        SharingTest::SetUp();
        mingletest::resetMingle();
        CVSocialMingleHandler::resetSharedInstance();
        CVSocialSnsHandler::resetSharedInstance();
        CVSocialSnsPlatformManager::resetSharedInstance();
        CVSocialConfigInternal::resetSharedInstance();
        CVSocialDataService::resetDefaultDataService();
        ui::Application::resetShared();
        registerSocialPlatformHandlers();
        handBack = std::make_shared<AppHandBack>();
        ui::Application::shared().setDelegate(handBack);
        // The answer comes back as a URL whose scheme is the app id. Unless this process publishes
        // that scheme, a share or login has no way home, so the test stops here.
        ASSERT_TRUE(ui::Application::shared().publishURLScheme(kAppId));
        platform = std::make_unique<fakes::FakeMingleOpenPlatform>(
            sec::testing::makeServer("localhost", "DNS:localhost,IP:127.0.0.1", &mingleAuthority()), kAppId, kSecret);
        ns::Configuration::shared().set("sharing.mingleOpenPlatformUrl", platform->url("/"));
    }

    void TearDown() override
    {
        // Mingle's process stops before the scheme is withdrawn and the singletons are reset, so
        // no late answer lands in a half-dismantled application. Tests that never started it come
        // through here too.
        peer.stop();
        ui::URLSchemeExchange::withdraw(kAppId);
        ui::Application::resetShared();
        CVSocialMingleHandler::resetSharedInstance();
        mingletest::resetMingle();
        SharingTest::TearDown();
    }

    // The application's share of an article to one Mingle platform.
    std::optional<CVSocialResponseEntity> share(
        const std::string& platformName, std::optional<std::string> text = "金价走高")
    {
        return respond([&](CVSocialCompletion completion) {
            // Text and image are given but no kind of Mingle message, so the handler has to choose
            // the kind itself.
            CVSocialDataService::defaultDataService()->postSNSWithTypes({ platformName }, text,
                CVSocialImage(mingletest::jpeg(400, 300)), std::nullopt, nullptr, nullptr, std::move(completion));
        });
    }

    // Picks the requests of one action in the order the server lists them. It takes a new copy at
    // each call, so a wait must call it again at every poll rather than keep one result.
    std::vector<fakes::FakeSharingServer::Exchange> exchanges(int action) const
    {
        std::vector<fakes::FakeSharingServer::Exchange> found;
        for (const auto& exchange : server->exchanges())
            if (exchange.action == action)
                found.push_back(exchange);
        return found;
    }

    // Held by the fixture as well as given to the application, so that tests can read the URLs it
    // collected.
    std::shared_ptr<AppHandBack> handBack;
    std::unique_ptr<fakes::FakeMingleOpenPlatform> platform;
    // Only names the program to run; nothing starts until a test calls start() with the answers it
    // wants from Mingle.
    mingletest::MinglePeerProcess peer { ChildProcess::programNamed("BRENMOOR_MINGLE_PEER") };
};

TEST_F(CVSocialMingleHandlerTest, StartUpAddsThePlatformsAndRegistersTheApp)
{
    CVSocialConfig::showNotInstallPlatforms({ "mgsession" });
    // No link is given here, which is why mgUrl is expected to be the default one below.
    CVSocialMingleHandler::setMGAppId(kAppId, kSecret, std::nullopt);
    auto handler = CVSocialMingleHandler::shareInstance();
    EXPECT_EQ(handler->mgUrl, CVSocialMingleHandler::kDefaultLink);
    EXPECT_EQ(MGApi::registeredAppId(), kAppId);
    struct Row {
        const char* name;
        int type;
        bool hidden;  // Mingle is not running: only the row asked for shows
    };
    for (Row expected :
        { Row { "mgsession", 15, false }, Row { "mgtimeline", 16, true }, Row { "mgfavorite", 17, true } }) {
        auto row = CVSocialSnsPlatformManager::getSocialPlatformWithName(expected.name);
        ASSERT_TRUE(row) << expected.name;
        EXPECT_EQ(row->shareToType, expected.type);
        EXPECT_EQ(row->platformInternal()->isHidden, expected.hidden) << expected.name;
    }
    EXPECT_EQ(CVSocialSnsPlatformManager::getSocialPlatformWithName("mgtimeline")->displayName, "觅聊朋友圈");
    // A name outside the Mingle platforms gives an empty result, not a row made up for it.
    EXPECT_FALSE(handler->getMinglePlatform("mgother"));
    // The id and secret go to the service, which does not know them yet.
    ASSERT_TRUE(testsupport::waitFor([&] { return !exchanges(19).empty(); }));
    EXPECT_EQ(exchanges(19)[0].fields.value("mgsession_key", ""), kAppId);
}

TEST_F(CVSocialMingleHandlerTest, AShareToMomentsGoesThroughMingleAndIsRecorded)
{
    ASSERT_TRUE(peer.start({ "--answer-command", "2010" })) << peer.output();
    CVSocialMingleHandler::setMGAppId(kAppId, kSecret, std::string("http://news.example/a/1"));
    std::optional<CVSocialResponseEntity> result = share("mgtimeline");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->responseCode, CVSocialResponseEntity::kSuccess);
    // Comparing the whole list also shows that the answer came back exactly once.
    EXPECT_EQ(handBack->urls, std::vector<std::string> { std::string(kAppId) + "://platformId=mingle" });
    // The completion may be heard before the service has received the share, so the record is
    // polled for.
    ASSERT_TRUE(testsupport::waitFor([&] { return !exchanges(5).empty(); }));
    EXPECT_EQ(exchanges(5)[0].fields.value("sns", ""), R"({"mgtimeline":""})");
    EXPECT_EQ(exchanges(5)[0].fields.value("ct", ""), "金价走高");

    std::vector<ns::Value> seen = peer.record();
    ASSERT_EQ(seen.size(), 1u);
    // Refers into `seen`, which has to stay alive and unchanged while the message is read.
    const ns::Value& message = seen[0]["message"];
    EXPECT_FALSE(seen[0].contains("refused")) << seen[0].dump();
    EXPECT_EQ(message.value("scene", ""), "1");
    EXPECT_EQ(message.value("objectType", ""), "5");  // an image and no kind: a web page
    EXPECT_EQ(message.value("mediaUrl", ""), "http://news.example/a/1");
    EXPECT_EQ(message.value("title", ""), "金价走高");
    EXPECT_LE(message["thumbData"].value("dataBytes", 0), 32768);
}

TEST_F(CVSocialMingleHandlerTest, ACancelledShareAndOneMingleCannotTake)
{
    // The peer answers every share with -2, which the handler has to report as a cancellation by
    // the user, not as a failure.
    ASSERT_TRUE(peer.start({ "--share-result", "-2" })) << peer.output();
    CVSocialMingleHandler::setMGAppId(kAppId, kSecret, std::nullopt);
    std::optional<CVSocialResponseEntity> result = share("mgsession");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->responseCode, CVSocialResponseEntity::kCancelled);
    EXPECT_EQ(result->message, "user cancel the operation");

    // A description longer than Mingle takes is cut to fit, not refused.
    result = share("mgsession", std::string(3000, 'x'));
    ASSERT_TRUE(result);
    // Cancelled again means the long share did reach the peer and got its -2; a message refused on
    // the way would have ended differently.
    EXPECT_EQ(result->responseCode, CVSocialResponseEntity::kCancelled);
    // The last record is the second share. Each 'x' is one byte, so 3000 bytes come down to 1024.
    EXPECT_EQ(peer.record().back()["message"].value("description", "").size(), 1024u);
    // Neither of the two cancelled shares may be recorded with the sharing service.
    EXPECT_TRUE(exchanges(5).empty());
}

TEST_F(CVSocialMingleHandlerTest, ALinkOpenedWhileMingleHasTheMessageLeavesTheShareWaiting)
{
    ASSERT_TRUE(peer.start({ "--answer-command", "2010" })) << peer.output();
    CVSocialMingleHandler::setMGAppId(kAppId, kSecret, std::nullopt);
    // Posts directly instead of through share(), because the foreign link has to be opened after
    // the post and before Mingle's reply is handled. If that link cleared the waiting handler, the
    // reply would find nobody and the success below could not come.
    std::optional<CVSocialResponseEntity> result = respond([&](CVSocialCompletion completion) {
        CVSocialDataService::defaultDataService()->postSNSWithTypes({ "mgsession" }, std::string("金价走高"),
            CVSocialImage(mingletest::jpeg(40, 30)), std::nullopt, nullptr, nullptr, std::move(completion));
        // Not Mingle's reply: the application keeps it.
        EXPECT_FALSE(CVSocialSnsService::handleOpenURL("brenmoor://quote/AUTD"));
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->responseCode, CVSocialResponseEntity::kSuccess);
    // Mingle's reply ended the wait.
    EXPECT_FALSE(CVSocialSnsHandler::currentSnsHandler());
}

TEST_F(CVSocialMingleHandlerTest, AForgedAnswerIsIgnored)
{
    CVSocialMingleHandler::setMGAppId(kAppId, kSecret, std::nullopt);
    // No hand-over of ours waits: a 2020 with result 0 records nothing.
    mingletest::putOnGeneralPasteboard({ { kAppId, { { "command", "2020" }, { "result", "0" } } } });
    // With this, the answer looks complete: right app id, result 0, right URL and a current
    // handler. Just the hand-over that should have come before it is lacking, so that alone must
    // make the handler decline.
    CVSocialSnsHandler::setCurrentSnsHandler(CVSocialMingleHandler::shareInstance());
    EXPECT_FALSE(CVSocialSnsService::handleOpenURL(std::string(kAppId) + "://platformId=mingle"));
    // Runs whatever the call may have queued, so a wrongly recorded share would show up in the
    // check that follows.
    testsupport::drainMainQueue();
    EXPECT_TRUE(exchanges(5).empty());
}

TEST_F(CVSocialMingleHandlerTest, LoginExchangesTheCodeAndUploadsTheAccount)
{
    // The platform grants a token only for a code it was told of. The peer answers with this same
    // code, the handler trades it for a token, and the token goes on to the sharing service.
    platform->acceptCode("code-7");
    ASSERT_TRUE(peer.start({ "--auth-code", "code-7" })) << peer.output();
    CVSocialMingleHandler::setMGAppId(kAppId, kSecret, std::nullopt);
    auto row = CVSocialSnsPlatformManager::getSocialPlatformWithName("mgsession");
    ASSERT_TRUE(row);
    std::optional<CVSocialResponseEntity> result = respond(
        [&](CVSocialCompletion completion) { row->loginClickHandler(nullptr, nullptr, true, std::move(completion)); });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->responseCode, CVSocialResponseEntity::kSuccess) << result->message.value_or("");
    ASSERT_EQ(platform->grants().size(), 1u);
    // Read without polling, unlike the share's record: a login's completion is expected only after
    // the account has been uploaded.
    auto accounts = exchanges(15);
    ASSERT_EQ(accounts.size(), 1u);
    // Searches the whole dump, so the check holds wherever among the fields the token is placed.
    EXPECT_EQ(accounts[0].fields.dump().find(platform->grants()[0].accessToken) != std::string::npos, true)
        << accounts[0].fields.dump();
    // The login carried a state of ours, and the answer brought it back.
    std::vector<ns::Value> seen = peer.record();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["message"].value("state", "").size(), 32u);
}

TEST_F(CVSocialMingleHandlerTest, ATokenReplyWithoutATokenIsALoginFailure)
{
    // The platform refuses the code: its error reply is no account.
    ASSERT_TRUE(peer.start({ "--auth-code", "unknown-code" })) << peer.output();
    CVSocialMingleHandler::setMGAppId(kAppId, kSecret, std::nullopt);
    auto row = CVSocialSnsPlatformManager::getSocialPlatformWithName("mgtimeline");
    std::optional<CVSocialResponseEntity> result = respond(
        [&](CVSocialCompletion completion) { row->loginClickHandler(nullptr, nullptr, true, std::move(completion)); });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->responseCode, CVSocialResponseEntity::kHandOverFailure);
    // Shows that the failure came from the code exchange: the code did reach the platform and was
    // turned down there.
    EXPECT_EQ(platform->refusals(), std::vector<std::string> { "invalid code" });
    EXPECT_TRUE(exchanges(15).empty());

    // Refused by the user in Mingle: 5051, the completion still hears once.
    peer.stop();
    // The answers are fixed when the peer starts, so it is restarted to deny. The same row then
    // logs in again, which also shows that the first failure left nothing blocking a second try.
    ASSERT_TRUE(peer.start({ "--deny-login" })) << peer.output();
    result = respond(
        [&](CVSocialCompletion completion) { row->loginClickHandler(nullptr, nullptr, true, std::move(completion)); });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->responseCode, CVSocialResponseEntity::kHandOverFailure);
}

// A game's share calls the set-up again with its own link: the Mingle
// platforms stay in the share list once each.
TEST_F(CVSocialMingleHandlerTest, SettingUpAgainOffersEachMinglePlatformOnce)
{
    CVSocialMingleHandler::setMGAppId(kAppId, kSecret, std::nullopt);
    // Taken after a single set-up, as the measure for the later ones.
    const std::vector<std::string> first = CVSocialSnsPlatformManager::sharedInstance().allSnsValuesArray();
    CVSocialMingleHandler::setMGAppId(kAppId, kSecret, std::string("http://game.example/result/1"));
    CVSocialMingleHandler::setMGAppId(kAppId, kSecret, std::string("http://game.example/result/2"));
    const std::vector<std::string> names = CVSocialSnsPlatformManager::sharedInstance().allSnsValuesArray();
    // Equality covers order and length for all platforms, but would miss a duplicate already
    // present in `first`; the counts below catch that.
    EXPECT_EQ(names, first);
    for (const char* name : { "mgsession", "mgtimeline", "mgfavorite" })
        EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
    // The platforms stay as they were, yet the link follows the latest call.
    EXPECT_EQ(CVSocialMingleHandler::shareInstance()->mgUrl, "http://game.example/result/2");
}

}  // namespace
