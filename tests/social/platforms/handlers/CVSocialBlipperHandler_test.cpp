/*
 * Runs the Blipper login from end to end: a child process plays the Blipper app, gives its
 * scripted answers, and the handler's completion and the sharing server show the result. The
 * fixture publishes the application's URL scheme and passes URLs that come back to
 * CVSocialSnsService. A test starts the peer first, then opens the sign-on and waits for the
 * platform information, and only then logs in. Two plain tests at the end need neither peer nor
 * server: one picks the callback scheme from declared URL types, the other checks the redirect
 * address in the settings.
 */
#include "social/platforms/handlers/CVSocialBlipperHandler.h"

#include "platform/foundation/Files.h"
#include "platform/foundation/ResourcesFolder.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/net/URL.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/URLSchemeExchange.h"
#include "social/CVSocialSnsHandler.h"
#include "social/CVSocialSnsPlatformInternal.h"
#include "social/CVSocialSnsPlatformManager.h"
#include "social/CVSocialSnsService.h"
#include "tests/social/SharingTestSupport.h"
#include "tests/social/platforms/BlipperPeerProcess.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

constexpr const char* kDeclaredScheme = "blipper.brenmoor";  // resources/Info.plist

// The application's side of the hand-back: URLs of our schemes go to the
// sharing client.
struct AppDelegate : ui::ApplicationDelegate {
    bool openURL(ui::Application&, const std::string& url, const std::string&) override
    {
        return CVSocialSnsService::handleOpenURL(url);
    }
};

// Owns the peer process and the application delegate for one test. Application, scheme and handler
// are shared by the whole process, so they are reset around each test.
class BlipperHandlerTest : public sharingtest::SharingTest {
protected:
    void SetUp() override
    {
        sharingtest::SharingTest::SetUp();
        ui::Application::resetShared();
        ui::Application::shared().setDelegate(m_appDelegate);
        ASSERT_TRUE(ui::Application::shared().publishURLScheme(kDeclaredScheme));
        // The current handler, the platform table and the Blipper handler itself start anew. A
        // handler kept from an earlier test could already have its blipper(), and openSSO() would
        // then wait for nothing.
        CVSocialSnsHandler::resetSharedInstance();
        CVSocialSnsPlatformManager::resetSharedInstance();
        CVSocialBlipperHandler::resetSharedInstance();
    }
    void TearDown() override
    {
        // The peer goes first, so it cannot open the scheme while that is being withdrawn. The
        // base class, which holds the server, is torn down last.
        m_peer.reset();
        ui::URLSchemeExchange::withdraw(kDeclaredScheme);
        CVSocialBlipperHandler::resetSharedInstance();
        sharingtest::SharingTest::TearDown();
    }

    void startPeer(const std::vector<std::string>& answers)
    {
        m_peer = blippertest::startBlipperPeer({ "--app-key", "blipper-app-key", "--redirect-uri",
                                                   ns::Configuration::shared().string("sharing.blipperRedirectUrl"),
                                                   "--uid", "6021", "--token", "2.00sso-token" },
            answers);
        ASSERT_TRUE(m_peer);
    }

    // The start-up's call, then the platform information from the service.
    std::shared_ptr<CVSocialBlipperHandler> openSSO()
    {
        CVSocialBlipperHandler::openSSOWithRedirectURL(std::nullopt);
        auto handler = CVSocialBlipperHandler::shareInstance();
        // The platform information arrives later, so the handler has no blipper() right after the
        // call. On a timeout the handler is returned all the same, which is why the tests check
        // blipper() again before they use it.
        EXPECT_TRUE(testsupport::waitFor([&] { return handler->blipper() != nullptr; }));
        return handler;
    }

    // The core's login road once it chose the Blipper app.
    std::optional<CVSocialResponseEntity> logIn(CVSocialBlipperHandler& handler)
    {
        // The handler has to be the current one before the login starts. The answer comes back
        // through CVSocialSnsService::handleOpenURL(), which gets only a URL and no handler.
        return respond([&](CVSocialCompletion done) {
            CVSocialSnsHandler::setCurrentSnsHandler(handler.shared_from_this());
            handler.loginWithController(nullptr, std::move(done), "blipper");
        });
    }

    std::shared_ptr<AppDelegate> m_appDelegate = std::make_shared<AppDelegate>();
    std::unique_ptr<ChildProcess> m_peer;
};

TEST_F(BlipperHandlerTest, SignOnThroughTheBlipperAppUploadsTheAccount)
{
    startPeer({ "success", "success" });
    auto handler = openSSO();
    ASSERT_TRUE(handler->blipper());
    auto platform = CVSocialSnsPlatformManager::getSocialPlatformWithName("blipper");
    ASSERT_TRUE(platform);
    // The platform's row must point to this very handler, since that is where the core sends a
    // login for "blipper".
    EXPECT_EQ(platform->platformInternal()->socialLoginDelegate, handler);
    EXPECT_EQ(handler->blipper()->appKey(), "blipper-app-key");
    EXPECT_EQ(handler->blipper()->ssoCallbackScheme(), "blipper.brenmoor://");
    EXPECT_TRUE(handler->isClientInstall("blipper"));
    EXPECT_TRUE(handler->checkUrlSchema());
    EXPECT_TRUE(handler->needAuthorize());

    // Twice: each login opens the Blipper app again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto response = logIn(*handler);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->responseCode, 200);
        // The server keeps accounts by the sharing user's id, so that id is looked up after the
        // login. The values below are those startPeer() gave the peer.
        std::string uid = CVSUserManager::shareInstance().uid().value_or("");
        auto account = server->accounts(uid)["blipper"];
        EXPECT_EQ(account["usid"], "6021");
        EXPECT_EQ(account["access_token"], "2.00sso-token");
    }
    // Splitting at a marker gives one piece more than there are markers, so three pieces mean two
    // logins answered. The peer's output is printed when the count is wrong.
    EXPECT_EQ(ns::split(m_peer->output(), "answered blippersso://login").size(), 3u) << m_peer->output();
}

TEST_F(BlipperHandlerTest, CancelsAndFailuresReachTheCompletion)
{
    startPeer({ "cancel", "error:21330", "error:21327" });
    auto handler = openSSO();
    ASSERT_TRUE(handler->blipper());
    struct Case {
        int code;
        std::optional<long> errorCode;
    };
    // The cases run in the order of the peer's answers. A cancel and the error 21330 both end as
    // 5052 without an error, while 21327 gives code 0 and keeps its error.
    for (const Case& c : { Case { 5052, std::nullopt }, Case { 5052, std::nullopt }, Case { 0, 21327 } }) {
        auto response = logIn(*handler);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->responseCode, c.code);
        EXPECT_EQ(response->responseType, 9);
        EXPECT_EQ(response->viewControllerType, 7);
        // Even without an account the answer names its platform, with an empty text as the value.
        EXPECT_EQ(response->data, CVJsonValue::object({ { "blipper", "" } }));
        // Turns a missing error into an empty optional, so one comparison covers both whether
        // there is an error and which code it has.
        EXPECT_EQ(response->error ? std::optional<long>(response->error->code()) : std::nullopt, c.errorCode);
    }

    // Without the Blipper app the failure carries no error.
    m_peer.reset();
    EXPECT_FALSE(handler->isClientInstall("blipper"));
    auto response = logIn(*handler);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->responseCode, 0);
    EXPECT_FALSE(response->error);
    // A late answer is no answer: the hand-back has no handler waiting.
    EXPECT_FALSE(CVSocialSnsService::handleOpenURL("blipper.brenmoor://sso?sso_error_user_cancelled=1"));
}

// The Blipper app returns with a "blipper." scheme when the application
// declares one, wherever it stands; else with a plain "blipper" one.
TEST(BlipperHandlerScheme, TheDottedSchemeIsPreferred)
{
    // Builds the list of URL types as an Info.plist declares it: each inner list becomes one type
    // with its "CFBundleURLSchemes".
    const auto types = [](std::vector<std::vector<std::string>> declared) {
        ns::Value all = ns::Value::array();
        for (const auto& schemes : declared)
            all.push_back(ns::Value { { "CFBundleURLSchemes", schemes } });
        return all;
    };
    struct Case {
        const char* what;
        ns::Value types;
        std::optional<std::string> scheme;
    };
    // The dotted scheme wins over a plain one that stands before it, be it in an earlier type or
    // in the same one. Schemes of other applications are passed over, and without a fitting one
    // there is no callback scheme at all.
    const Case cases[] = {
        { "plain type first", types({ { "blipperapp" }, { "blipper.brenmoor" } }), "blipper.brenmoor://" },
        { "plain scheme first", types({ { "blipperapp", "blipper.brenmoor" } }), "blipper.brenmoor://" },
        { "plain alone", types({ { "mg7e3b90a4c51d2f68" }, { "blipperapp" } }), "blipperapp://" },
        { "neither", types({ { "mg7e3b90a4c51d2f68" } }), std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CVSocialBlipperHandler::ssoCallbackScheme(c.types), c.scheme) << c.what;
}

// The default Blipper redirect is an address of the sharing server, the
// one the Blipper app hands the user back to.
TEST(BlipperSettings, TheDefaultRedirectIsOnTheSharingServer)
{
    // Reads the settings file itself and not the shared configuration, so the test sees the
    // defaults the application comes with.
    std::optional<std::string> text =
        ns::Files::read(std::filesystem::path(ns::resourcesFolder()) / "config" / "settings.json");
    ASSERT_TRUE(text);
    const ns::Value sharing = ns::Value::parse(*text).at("sharing");
    auto redirect = net::URL::fromString(sharing.at("blipperRedirectUrl").get<std::string>());
    auto server = net::URL::fromString(sharing.at("baseUrl").get<std::string>());
    ASSERT_TRUE(redirect && server);
    // Only host and port have to agree; the paths of the two addresses may differ.
    EXPECT_EQ(redirect->host(), server->host());
    EXPECT_EQ(redirect->port(), server->port());
}

}  // namespace
