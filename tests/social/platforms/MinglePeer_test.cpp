// The hand-over between two programs: this test is the application, the
// fake Mingle app runs as a second process on the same home, and the two
// meet on the pasteboards and each other's URL scheme.

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/JsonSerialization.h"
#include "platform/foundation/Text.h"
#include "platform/net/URL.h"
#include "platform/net/URLRequest.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/URLSchemeExchange.h"
#include "social/platforms/CVSocialQLHTTPClient.h"
#include "tests/fakes/FakeMingleOpenPlatform.h"
#include "tests/social/platforms/MinglePeerProcess.h"
#include "tests/social/platforms/MingleTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using mingletest::kAppId;
using mingletest::RecordingDelegate;

// Mingle's answers reach the application as URLs of its scheme.
class HandBack : public ui::ApplicationDelegate {
public:
    // Keeps a reference, so the delegate passed in must outlive this object.
    explicit HandBack(MGApiDelegate& delegate)
        : m_delegate(delegate)
    {
    }
    // The URL is noted before it is handled, so the list also shows hand-backs that the client
    // refuses.
    bool openURL(ui::Application&, const std::string& url, const std::string&) override
    {
        urls.push_back(url);
        return MGApi::handleOpenURL(url, &m_delegate);
    }
    std::vector<std::string> urls;

private:
    MGApiDelegate& m_delegate;
};

// Sets up the application's end of the exchange: a delegate that receives URLs, a published scheme
// of its own and a registration. A test starts the peer, sends a request and waits until the
// answer has come back through the delegate.
class MinglePeerTest : public testsupport::MainLoopTest {
protected:
    void SetUp() override
    {
        mingletest::resetMingle();
        ui::Application::resetShared();
        handBack = std::make_shared<HandBack>(delegate);
        // The delegate is in place before the scheme is published, so a URL that comes in has a
        // receiver from the start.
        ui::Application::shared().setDelegate(handBack);
        ASSERT_TRUE(ui::Application::shared().publishURLScheme(kAppId));
        ASSERT_TRUE(MGApi::registerApp(kAppId));
    }
    void TearDown() override
    {
        // The peer stops first, so it cannot hand anything back while the scheme and the shared
        // objects are being taken down.
        peer.stop();
        ui::URLSchemeExchange::withdraw(kAppId);
        ui::Application::resetShared();
        mingletest::resetMingle();
        MainLoopTest::TearDown();
    }

    RecordingDelegate delegate;
    std::shared_ptr<HandBack> handBack;
    // Constructing this starts nothing; the process begins when a test calls start(), which lets a
    // test look at the state without a peer first.
    mingletest::MinglePeerProcess peer { ChildProcess::programNamed("BRENMOOR_MINGLE_PEER") };
};

// Builds a web page share with a title, description, thumbnail and link. The caller owns it and
// passes a raw pointer to sendReq, so the same request can be sent more than once.
std::shared_ptr<SendMessageToMGReq> webPageShare()
{
    auto request = std::make_shared<SendMessageToMGReq>();
    request->scene = MGSceneTimeline;
    request->message = MGMediaMessage::message();
    request->message->title = "黄金日评";
    request->message->description = "今日金价";
    request->message->thumbData = mingletest::jpeg(60, 60);
    auto page = MGWebpageObject::object();
    page->webpageUrl = "http://news.example/a/1";
    request->message->mediaObject = page;
    return request;
}

TEST_F(MinglePeerTest, AShareIsAnsweredByTheOtherProgram)
{
    EXPECT_FALSE(MGApi::isMGAppInstalled());  // nobody answers "mingle" yet
    ASSERT_TRUE(peer.start()) << peer.output();
    EXPECT_EQ(MingleApiUtil::getSDKVersion(), "6.0.1");
    auto share = webPageShare();
    ASSERT_TRUE(MGApi::sendReq(share.get()));
    // The answer arrives asynchronously from the other process, so the test waits for the
    // delegate; on a timeout the peer's own output is printed.
    ASSERT_TRUE(testsupport::waitFor([&] { return !delegate.responses.empty(); }, 20)) << peer.output();
    auto answer = std::dynamic_pointer_cast<SendMessageToMGResp>(delegate.responses[0]);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->errCode, 0);
    // Comparing the whole list also proves that the peer handed back exactly once.
    EXPECT_EQ(handBack->urls, std::vector<std::string> { std::string(kAppId) + "://platformId=mingle" });

    std::vector<ns::Value> seen = peer.record();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].contains("refused")) << seen[0].dump();
    // The numbers cross the pasteboard as text: a web page arrives as object type "5" and the
    // timeline scene as "1".
    EXPECT_EQ(seen[0]["message"].value("objectType", ""), "5");
    EXPECT_EQ(seen[0]["message"].value("scene", ""), "1");
    EXPECT_EQ(seen[0]["message"].value("mediaUrl", ""), "http://news.example/a/1");
}

TEST_F(MinglePeerTest, ACancelledShareAndAMessageThePeerRefuses)
{
    // Has the peer answer with result -2 under command 2010, so the cancel path and the second
    // share command are checked in one exchange.
    ASSERT_TRUE(peer.start({ "--share-result", "-2", "--answer-command", "2010" })) << peer.output();
    auto share = webPageShare();
    ASSERT_TRUE(MGApi::sendReq(share.get()));
    ASSERT_TRUE(testsupport::waitFor([&] { return !delegate.responses.empty(); }, 20)) << peer.output();
    auto answer = std::dynamic_pointer_cast<SendMessageToMGResp>(delegate.responses[0]);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->errCode, MGErrCodeUserCancel);
    EXPECT_EQ(answer->lang, "zh_CN");

    // Mingle checks the registration: an app it does not know is refused.
    ui::Pasteboard::removePasteboardWithName("mingle_register");
    // Without this the wait below would end at once on the answer from the first share.
    delegate.responses.clear();
    // Sending still succeeds, because the registration is checked by the peer and not by the
    // client; the refusal comes back as result -3.
    ASSERT_TRUE(MGApi::sendReq(share.get()));
    ASSERT_TRUE(testsupport::waitFor([&] { return !delegate.responses.empty(); }, 20));
    // The newest hand-over is the last line of the peer's record, and it holds the reason next to
    // the code the application sees.
    EXPECT_EQ(delegate.responses[0]->errCode, -3);
    EXPECT_EQ(peer.record().back().value("refused", ""), "the app is not registered");
}

TEST_F(MinglePeerTest, ALoginCodeIsExchangedForATokenOverHttps)
{
    // The open platform's certificate chains to a test authority that is
    // the only one trusted here.
    static const sec::testing::Identity authority = sec::testing::makeAuthority("Mingle Test Root");
    auto anchors = ns::AppHome::temporaryDirectory() / "mingle-anchors.pem";
    std::ofstream(anchors) << sec::testing::pem(authority.certificate);
    // OpenSSL takes its default trust file from this variable, so it is set before the client
    // opens its connection and removed again at the end of the test.
    setenv("SSL_CERT_FILE", anchors.c_str(), 1);
    fakes::FakeMingleOpenPlatform platform(
        sec::testing::makeServer("localhost", "DNS:localhost,IP:127.0.0.1", &authority), kAppId,
        "0123456789abcdef0123456789abcdef");
    // The code contains a plus and a slash on purpose: it has to survive the trip back in the URL
    // and then the query of the token request.
    platform.acceptCode("code+1/a");

    ASSERT_TRUE(peer.start({ "--auth-code", "code+1/a" })) << peer.output();
    SendAuthReq login;
    login.scope = "snsapi_userinfo";
    login.state = "st-8f2c";
    ASSERT_TRUE(MGApi::sendReq(&login));
    ASSERT_TRUE(testsupport::waitFor([&] { return !delegate.responses.empty(); }, 20)) << peer.output();
    auto auth = std::dynamic_pointer_cast<SendAuthResp>(delegate.responses[0]);
    ASSERT_TRUE(auth);
    ASSERT_EQ(auth->errCode, 0);
    // The platform accepts this exact text, so a plus turned into a space on the way back would
    // already show here.
    ASSERT_EQ(auth->code, "code+1/a");

    // The exchange as the handler makes it: GET, the four fields.
    auto client = CVSocialQLHTTPClient::clientWithBaseURL(net::URL::fromString(platform.url("/")));
    // The leading slash is cut from the token path because the base URL already ends in one. The
    // code is escaped once more, since a bare plus in a query is commonly read as a space and the
    // platform would not recognise it.
    std::string path = std::string(fakes::FakeMingleOpenPlatform::kTokenPath).substr(1) + "?appid=" + kAppId
        + "&secret=0123456789abcdef0123456789abcdef&code=" + ns::percentEscape(*auth->code, {}, "+/&=")
        + "&grant_type=authorization_code";
    std::optional<std::string> body;
    auto operation = CVSocialQLHTTPRequestOperation::initWithRequest(client->requestWithMethod("GET", path, nullptr));
    // Both callbacks fill the body, so the wait below ends on failure too; the "failed:" text is
    // then no JSON object, and the assertion prints it.
    operation->setCompletionBlockWithSuccess(
        [&](CVSocialQLHTTPRequestOperation&, const ns::Data& data) { body = std::string(data.begin(), data.end()); },
        [&](CVSocialQLHTTPRequestOperation&, const ns::Error& error) {
            body = "failed: " + error.localizedDescription();
        });
    client->enqueueHTTPRequestOperation(operation);
    ASSERT_TRUE(testsupport::waitFor([&] { return body.has_value(); }, 20));
    std::optional<ns::Value> token = ns::JsonSerialization::JSONObjectWithData(*body);
    ASSERT_TRUE(token && token->is_object()) << *body;
    EXPECT_EQ(token->value("openid", ""), "oMingleUser1");
    EXPECT_EQ(token->value("expires_in", 0), 7200);
    // One grant on the platform's side means that the code was exchanged exactly once.
    ASSERT_EQ(platform.grants().size(), 1u);
    unsetenv("SSL_CERT_FILE");
}

TEST_F(MinglePeerTest, TheOtherProgramsSchemeGoesWhenItEnds)
{
    ASSERT_TRUE(peer.start()) << peer.output();
    EXPECT_TRUE(ui::Application::shared().canOpenURL("mingle://"));
    EXPECT_FALSE(ui::Application::shared().publishURLScheme("mingle"));  // the other program holds it
    // No wait follows: the scheme has to count as unanswered as soon as stop() returns.
    peer.stop();
    EXPECT_FALSE(ui::Application::shared().canOpenURL("mingle://"));
    EXPECT_FALSE(ui::Application::shared().openURL("mingle://app/x/"));
    // A program that ended leaves its socket; the next one takes the scheme.
    ASSERT_TRUE(peer.start()) << peer.output();
    EXPECT_TRUE(MGApi::isMGAppInstalled());
}

}  // namespace
