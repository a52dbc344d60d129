/*
 * Runs the Blipper client against a second process that plays the Blipper app for logins and a
 * fake web service for API calls. A login leaves through logIn(), comes back as an opened URL,
 * passes through the router into handleOpenURL() and ends as an event in the recorder. API calls
 * end as results or errors in a request recorder. Answers arrive while the main loop runs, so
 * tests wait for something to be recorded and do not expect it when the call returns. The
 * BlipperURLs tests need none of this and compare built or parsed strings directly.
 */
#include "social/platforms/CVSocialBlipper.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Text.h"
#include "platform/graphics/RasterContext.h"
#include "platform/net/HTTPCookieStorage.h"
#include "platform/net/URLCache.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/URLSchemeExchange.h"
#include "tests/fakes/FakeBlipperApi.h"
#include "tests/social/platforms/BlipperPeerProcess.h"
#include "tests/support/CleanNetStores.h"
#include "tests/support/MainLoopTest.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

constexpr const char* kAppKey = "3108569624";
constexpr const char* kAppSecret = "9ce0c5da89abd79eac3f";
constexpr const char* kRedirect = "http://127.0.0.1:18105/blipper2/callback";
constexpr const char* kScheme = "blipper.brenmoor";

// The tests look only at the PNG signature of the encoded picture, so its size and pixels do not
// matter.
ui::Image tinyImage() { return ui::Image(cg::RasterContext::make({ 4, 4 })->image()); }

// Turns each delegate call into a short text, so that a test can compare outcomes and their order
// as strings. The last error is kept as a copy. A failure that comes without an error leaves the
// old copy in place, which is why logIn() resets it beforehand.
struct Recorder : CVSocialBlipperDelegate {
    std::vector<std::string> events;
    std::optional<ns::Error> error;
    void blipperDidLogIn(CVSocialBlipper&) override { events.push_back("logged in"); }
    void blipperDidLogOut(CVSocialBlipper&) override { events.push_back("logged out"); }
    void blipperLogInDidCancel(CVSocialBlipper&) override { events.push_back("cancelled"); }
    void blipperLogInDidFailWithError(CVSocialBlipper&, const ns::Error* failure) override
    {
        // An error with code 202 becomes "failed 202", and a null error becomes plain "failed", so
        // the two kinds of failure stay distinguishable.
        events.push_back(failure ? "failed " + std::to_string(failure->code()) : "failed");
        if (failure)
            error = *failure;
    }
    void blipperAccessTokenInvalidOrExpired(CVSocialBlipper&, const ns::Error& failure) override
    {
        events.push_back("token invalid " + std::to_string(failure.code()));
    }
};

// Hands the URLs that other programs open to the client, as the app does.
struct Router : ui::ApplicationDelegate {
    std::shared_ptr<CVSocialBlipper> blipper;
    std::vector<std::string> senders;
    bool openURL(ui::Application&, const std::string& url, const std::string& sender) override
    {
        // Noted before the client sees the URL, so an answer that the client refuses still leaves
        // a trace to wait for.
        senders.push_back(sender);
        return blipper && blipper->handleOpenURL(url);
    }
};

struct RequestRecorder : CVSocialBlipperRequestDelegate {
    std::vector<ns::Value> results;
    std::vector<ns::Error> errors;
    // Tells whether the latest error came without a request object, as happens when the client
    // gives up before making one. Each further error overwrites it.
    bool nullRequest { false };
    void requestDidFinishLoadingWithResult(CVSocialBlipperRequest&, const ns::Value& result) override
    {
        results.push_back(result);
    }
    void requestDidFailWithError(CVSocialBlipperRequest* request, const ns::Error& error) override
    {
        nullRequest = request == nullptr;
        errors.push_back(error);
    }
    // Counts successes and failures together, so a wait on it also ends when a request fails
    // unexpectedly.
    std::size_t answers() const { return results.size() + errors.size(); }
};

// Gives each test a fresh shared application with a router as its delegate, a published URL
// scheme, and a client that reports to the recorder. Tests that need the Blipper app start it
// themselves with startPeer(), since one of them also checks a login without it.
class BlipperTest : public testsupport::MainLoopTest {
protected:
    void SetUp() override
    {
        // The application is shared by the whole process, so it is reset here as well as in
        // TearDown(), and a delegate from an earlier test cannot receive this test's URLs.
        ui::Application::resetShared();
        m_router = std::make_shared<Router>();
        ui::Application::shared().setDelegate(m_router);
        // The peer answers by opening a URL with this scheme from its own process, so the scheme
        // has to be published before any login.
        ASSERT_TRUE(ui::Application::shared().publishURLScheme(kScheme));
        m_recorder = std::make_shared<Recorder>();
        m_blipper = CVSocialBlipper::initWithAppKey(kAppKey, kAppSecret, kRedirect, kScheme, m_recorder);
        m_router->blipper = m_blipper;
    }
    void TearDown() override
    {
        // The peer is let go while the scheme it answers on is still published. The base class
        // cleans up last, after everything that was built on top of it.
        m_peer.reset();
        ui::URLSchemeExchange::withdraw(kScheme);
        ui::Application::resetShared();
        testsupport::MainLoopTest::TearDown();
    }

    // The Blipper app as a second process, answering logins in turn.
    void startPeer(const std::vector<std::string>& answers)
    {
        // The peer is told the key and redirect address it should accept, so a client made with
        // another key is refused.
        m_peer = blippertest::startBlipperPeer({ "--app-key", kAppKey, "--redirect-uri", kRedirect }, answers);
        ASSERT_TRUE(m_peer);
    }

    // Logs in afresh (the handler clears the user id first) and waits for
    // the outcome.
    std::string logIn()
    {
        // The old events must go before the login starts, because front() below has to be the
        // outcome of this login.
        m_recorder->events.clear();
        m_recorder->error.reset();
        m_blipper->setUserID(std::nullopt);
        m_blipper->logIn();
        testsupport::waitFor([&] { return !m_recorder->events.empty(); }, 30);
        // With no event front() would be undefined, so a login that never ends is reported as
        // "nothing" and fails the caller's comparison readably.
        return m_recorder->events.empty() ? "nothing" : m_recorder->events.front();
    }

    std::shared_ptr<Router> m_router;
    std::shared_ptr<Recorder> m_recorder;
    std::shared_ptr<CVSocialBlipper> m_blipper;
    std::unique_ptr<ChildProcess> m_peer;
};

TEST(BlipperURLs, TheSignOnURLAndItsEscapes)
{
    auto blipper = CVSocialBlipper::initWithAppKey(kAppKey, kAppSecret, kRedirect, kScheme, {});
    EXPECT_EQ(blipper->ssoURL(CVSocialBlipper::kPhoneSSOBase),
        "blippersso://login?client_id=3108569624&redirect_uri=http%3A%2F%2F127.0.0.1%3A18105%2Fblipper2%2Fcallback"
        "&callback_uri=blipper.brenmoor");

    struct Case {
        const char* base;
        CVSocialBlipperRequest::Params params;
        const char* url;
    };
    // Only values are escaped: the name "a&b" goes out as it is, while "1&2/3 中" becomes
    // 1%262%2F3%20%E4%B8%AD. A base that already has a query is continued with "&". Binary
    // parameters are left out because they cannot travel in a URL, and an empty set still adds the
    // "?".
    const Case cases[] = {
        { "blippersso://login", { { "client_id", "k" } }, "blippersso://login?client_id=k" },
        { "http://h/p?x=1", { { "a", "b" } }, "http://h/p?x=1&a=b" },
        { "http://h/p", { { "a&b", "1&2/3 中" } }, "http://h/p?a&b=1%262%2F3%20%E4%B8%AD" },
        { "http://h/p", { { "v", "!*'();:@&=+$,/?%#[]" } },
            "http://h/p?v=%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D" },
        { "http://h/p", { { "pic", ns::Data { 1, 2 } }, { "a", "b" } }, "http://h/p?a=b" },
        { "http://h/p", {}, "http://h/p?" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CVSocialBlipperRequest::serializeURL(c.base, c.params, "GET"), c.url) << c.url;
}

TEST(BlipperURLs, ReadingTheReturnURL)
{
    struct Case {
        const char* url;
        const char* name;
        std::optional<std::string> value;
    };
    // The name may be given with or without its "=". A match counts at the start of the text or
    // after "?", "&" or "#". In "fuid=1&uid=2" the first "uid=" sits inside "fuid=", so the search
    // gives up without reaching the second. An empty value is a found value, whereas a broken
    // escape such as %zz counts as none.
    const Case cases[] = {
        { "blipper.x://sso?access_token=a%2Fb&uid=42", "uid", "42" },
        { "blipper.x://sso?access_token=a%2Fb&uid=42", "access_token=", "a/b" },
        { "blipper.x://sso#uid=7", "uid", "7" },
        { "uid=9&x=1", "uid", "9" },
        { "blipper.x://sso?fuid=1&uid=2", "uid", std::nullopt },  // only the first "uid=" is tried
        { "blipper.x://sso?uid=", "uid", "" },
        { "blipper.x://sso?other=1", "uid", std::nullopt },
        { "blipper.x://sso?uid=%E4%B8%AD", "uid", "中" },
        { "blipper.x://sso?uid=%zz", "uid", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CVSocialBlipperRequest::getParamValueFromUrl(c.url, c.name), c.value) << c.url << " " << c.name;
}

TEST(BlipperURLs, MultipartBodies)
{
    // A text part brings its own line break at the end, but a data part does not. The closing
    // delimiter therefore starts with one, and so does the delimiter between two data parts.
    const std::string open = "--026uxfewbkxmzbtlupsr67zpxgto791e76hpcreijxwf8yy\r\n";
    const std::string close = "\r\n--026uxfewbkxmzbtlupsr67zpxgto791e76hpcreijxwf8yy--\r\n";
    const std::string textPart = "Content-Disposition: form-data; name=\"status\"\r\n\r\n你好\r\n";
    auto dataPart = [](const char* name, const char* bytes) {
        return std::string("Content-Disposition: form-data; name=\"") + name
            + "\"; filename=\"file\"\r\nContent-Type: content/unknown\r\nContent-Transfer-Encoding: binary\r\n\r\n"
            + bytes;
    };
    // Asks a request for its body without sending it. The raw flag is passed through so that the
    // caller can see whether the body held binary data.
    auto body = [](CVSocialBlipperRequest::Params params, bool& raw) {
        auto request = CVSocialBlipperRequest::requestWithURL("http://h/p", "POST", std::move(params), {});
        ns::Data bytes = request->postBodyHasRawData(raw);
        return std::string(bytes.begin(), bytes.end());
    };
    bool raw = false;
    // The picture is listed first among the parameters, yet the text part comes first in the body:
    // texts are written before data.
    EXPECT_EQ(body({ { "pic", ns::Data { 'A', 'B' } }, { "status", "你好" } }, raw),
        open + textPart + open + dataPart("pic", "AB") + close);
    EXPECT_TRUE(raw);
    EXPECT_EQ(body({ { "a", ns::Data { 'A' } }, { "b", ns::Data { 'B' } } }, raw),
        open + dataPart("a", "A") + "\r\n--026uxfewbkxmzbtlupsr67zpxgto791e76hpcreijxwf8yy\r\n" + dataPart("b", "B")
            + close);
    EXPECT_EQ(body({ { "status", "你好" } }, raw), open + textPart + open);
    // The flag was still true from the bodies above, so this also shows that a text-only body sets
    // it back to false.
    EXPECT_FALSE(raw);

    // An image parameter is encoded as PNG and carries image/png, where plain data is labelled
    // content/unknown.
    std::string picture = body({ { "pic", tinyImage() } }, raw);
    EXPECT_NE(
        picture.find("Content-Type: image/png\r\nContent-Transfer-Encoding: binary\r\n\r\n\x89PNG"), std::string::npos);
}

TEST_F(BlipperTest, TheBlipperAppsAnswersThroughASecondProcess)
{
    // The answers are used up in order, one for each logIn() below, so adding, removing or moving
    // a login means changing this list at the same place.
    startPeer({ "success", "success-never-expires", "success-without-remind", "success-without-uid", "cancel",
        "invalid-params", "error:21330", "error:21327" });
    ASSERT_TRUE(m_blipper->canLogIn());

    // The expiry is counted from some moment during the login. Reading the clock on both sides
    // gives the earliest and latest value it may have.
    double before = ns::Clock::current().now();
    EXPECT_EQ(logIn(), "logged in");
    double after = ns::Clock::current().now();
    EXPECT_EQ(m_blipper->accessToken(), "2.00blipper-token");
    EXPECT_EQ(m_blipper->userID(), "2718281828");
    EXPECT_EQ(m_blipper->refreshToken(), "2.00blipper-refresh");
    ASSERT_TRUE(m_blipper->expirationDate());
    EXPECT_GE(*m_blipper->expirationDate(), before + 157679999);
    EXPECT_LE(*m_blipper->expirationDate(), after + 157679999);
    EXPECT_TRUE(m_blipper->isAuthValid());

    EXPECT_EQ(logIn(), "logged in");  // remind_in 0
    EXPECT_EQ(m_blipper->expirationDate(), CVSocialBlipper::kDistantFuture);
    EXPECT_EQ(logIn(), "logged in");  // no remind_in: no expiry, so not logged in
    EXPECT_FALSE(m_blipper->expirationDate());
    EXPECT_FALSE(m_blipper->isLoggedIn());
    EXPECT_EQ(logIn(), "cancelled");  // no uid
    EXPECT_EQ(logIn(), "cancelled");
    EXPECT_EQ(logIn(), "failed 202");
    EXPECT_EQ(m_recorder->error->localizedDescription(), "Invalid sso params");
    EXPECT_EQ(logIn(), "cancelled");  // 21330
    EXPECT_EQ(logIn(), "failed 21327");
    EXPECT_EQ(m_recorder->error->localizedDescription(), "用户拒绝了授权");
    // The app's own error reply stays available under "error" in the user info, next to the code
    // and the readable message.
    EXPECT_EQ(m_recorder->error->userInfo()["error"]["error"], "user_refused");
    EXPECT_FALSE(m_blipper->ssoLoggingIn());

    // Another key: the app refuses the request's parameters.
    auto stranger = CVSocialBlipper::initWithAppKey("other-key", kAppSecret, kRedirect, kScheme, m_recorder);
    // Opened URLs go to whichever client the router holds, so it has to be switched before the
    // login. The stranger reports to the same recorder.
    m_router->blipper = stranger;
    m_recorder->events.clear();
    stranger->logIn();
    ASSERT_TRUE(testsupport::waitFor([&] { return !m_recorder->events.empty(); }, 30));
    EXPECT_EQ(m_recorder->events.front(), "failed 202");
}

TEST_F(BlipperTest, OnlyAnAnswerToOurPendingHandOverIsTaken)
{
    const std::string cancel = std::string(kScheme) + "://sso?sso_error_user_cancelled=1";
    EXPECT_FALSE(m_blipper->handleOpenURL(cancel));  // nothing pending
    EXPECT_TRUE(m_recorder->events.empty());

    // No Blipper app: the login fails without an error and nothing waits.
    EXPECT_FALSE(m_blipper->canLogIn());
    EXPECT_EQ(logIn(), "failed");
    EXPECT_FALSE(m_recorder->error);
    EXPECT_FALSE(m_blipper->ssoLoggingIn());

    startPeer({ "success" });
    // The logIn() helper would wait for the outcome. Calling the client directly stops at the
    // point where the hand-over is still pending.
    m_recorder->events.clear();
    m_blipper->setUserID(std::nullopt);
    m_blipper->logIn();
    ASSERT_TRUE(m_blipper->ssoLoggingIn());
    // A foreign scheme is refused even with a token and a pending login. The refusal leaves that
    // login pending, as the next line needs.
    EXPECT_FALSE(m_blipper->handleOpenURL("blipper.other://sso?access_token=x&uid=y&remind_in=0"));
    EXPECT_TRUE(m_blipper->handleOpenURL(cancel));  // taken before the app's own answer
    EXPECT_EQ(m_recorder->events, std::vector<std::string> { "cancelled" });
    // The first answer ended the hand-over, so the very same URL is no longer accepted.
    EXPECT_FALSE(m_blipper->handleOpenURL(cancel));
    // The app's answer comes late and is refused.
    ASSERT_TRUE(testsupport::waitFor([&] { return !m_router->senders.empty(); }, 30));
    // The calls above went straight to the client and not through the router, so the sender just
    // seen belongs to the app's own answer. It must add no event and store no token.
    EXPECT_EQ(m_recorder->events, std::vector<std::string> { "cancelled" });
    EXPECT_FALSE(m_blipper->accessToken());

    // Coming back without an answer counts as a cancel.
    m_recorder->events.clear();
    m_blipper->setUserID(std::nullopt);
    ui::Application::shared().resignActive();
    m_blipper->logIn();
    // No URL has come back since the hand-over, so becoming active must end the pending login and
    // tell the delegate at once.
    m_blipper->applicationDidBecomeActive();
    EXPECT_EQ(m_recorder->events, std::vector<std::string> { "cancelled" });
}

// Logging out forgets the token and the open API's cookies (a session
// there would sign the next user in as this one); other sites keep theirs.
TEST_F(BlipperTest, LoggingOutDeletesTheOpenApisCookiesOnly)
{
    testsupport::CleanNetStores clean;
    // Logging out finds the cookies to delete by the host of this address, so it has to match the
    // address the first two cookies are stored for.
    ns::Configuration::shared().set("blipper.apiBaseUrl", "https://api.blipper.test");
    auto& storage = net::HTTPCookieStorage::sharedHTTPCookieStorage();
    // The first cookie belongs to the API host alone, the second to the whole parent domain. Both
    // would be sent to the API, so both have to go.
    storage.setCookiesFromResponse({ "SUB=s1; Path=/", "SUBP=s2; Domain=blipper.test; Path=/" },
        *net::URL::fromString("https://api.blipper.test/2/oauth2/access_token"));
    storage.setCookiesFromResponse({ "sid=q1; Path=/" }, *net::URL::fromString("https://quotes.example/"));
    m_blipper->setUserID(std::string("u1"));
    m_blipper->logOut();
    EXPECT_EQ(m_recorder->events, std::vector<std::string> { "logged out" });
    EXPECT_FALSE(m_blipper->userID());
    auto left = storage.cookies();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].domain, "quotes.example");
}

TEST_F(BlipperTest, TheOpenApiTakesTheParametersInTheURLAndMultipartBodies)
{
    // The cache is shared by the process. Emptying it first makes the check for zero usage at the
    // end speak for this test's replies alone.
    net::URLCache::sharedURLCache().removeAllCachedResponses();
    fakes::FakeBlipperApp::Account account;
    fakes::FakeBlipperApi api({ kAppKey, kAppSecret, kRedirect }, account);
    ns::Configuration::shared().set("blipper.apiBaseUrl", api.url(""));
    auto requests = std::make_shared<RequestRecorder>();

    // No token yet: both delegates hear 21315, after the call returns.
    EXPECT_FALSE(m_blipper->requestWithURL("statuses/update.json", {}, "POST", requests));
    // Still empty here: the error must not reach the delegate from inside requestWithURL(), before
    // the caller has its return value.
    EXPECT_TRUE(requests->errors.empty());
    ASSERT_TRUE(testsupport::waitFor([&] { return requests->answers() == 1; }));
    EXPECT_EQ(requests->errors[0].code(), 21315);
    EXPECT_EQ(requests->errors[0].localizedDescription(), "Token expired");
    EXPECT_TRUE(requests->nullRequest);
    EXPECT_EQ(m_recorder->events, std::vector<std::string> { "token invalid 21315" });

    // A code that was never issued, then a good one.
    m_recorder->events.clear();
    m_blipper->requestAccessTokenWithAuthorizationCode("forged");
    ASSERT_TRUE(testsupport::waitFor([&] { return !m_recorder->events.empty(); }));
    EXPECT_EQ(m_recorder->events.front(), "cancelled");  // the error reply has no token
    m_recorder->events.clear();
    m_blipper->requestAccessTokenWithAuthorizationCode(api.issueCode());
    ASSERT_TRUE(testsupport::waitFor([&] { return !m_recorder->events.empty(); }));
    EXPECT_EQ(m_recorder->events.front(), "logged in");
    EXPECT_TRUE(m_blipper->isAuthValid());

    // The space, "&", "+" and "%" would each change a query string if left unescaped, so the
    // service receives the same text only when escaping is right.
    m_blipper->requestWithURL("statuses/update.json", { { "status", "黄金 & 白银 +1%" } }, "POST", requests);
    m_blipper->requestWithURL(
        "statuses/upload.json", { { "status", "看图" }, { "pic", tinyImage() } }, "POST", requests);
    m_blipper->requestWithURL("users/show.json", { { "uid", account.uid } }, "GET", requests);
    m_blipper->requestWithURL("no/such.json", {}, "GET", requests);
    // Five answers are the token error from the start plus the four requests just made. Of these,
    // the two posts and the user query succeed, which gives the three results checked below.
    ASSERT_TRUE(testsupport::waitFor([&] { return requests->answers() == 5; }));
    EXPECT_TRUE(api.refusals().empty()) << api.refusals().front();
    // The two posts go out together: the service may take either first.
    auto statuses = api.statuses();
    ASSERT_EQ(statuses.size(), 2u);
    // Puts the post without a picture first, so that the checks below do not depend on the order
    // of arrival.
    if (statuses[0].picture)
        std::swap(statuses[0], statuses[1]);
    EXPECT_EQ(statuses[0].text, "黄金 & 白银 +1%");
    EXPECT_FALSE(statuses[0].picture);
    EXPECT_EQ(statuses[1].text, "看图");
    ASSERT_TRUE(statuses[1].picture);
    EXPECT_TRUE(ns::hasPrefix(*statuses[1].picture, "\x89PNG"));
    EXPECT_EQ(requests->results.size(), 3u);
    // The unknown path's reply is no JSON.
    EXPECT_EQ(requests->errors.back().code(), 200);
    EXPECT_EQ(requests->errors.back().localizedDescription(), "Data parse error");
    EXPECT_EQ(m_blipper->runningRequests(), 0u);
    // A text-only POST sends the multipart body as built, without its
    // header; the parameters travel in the URL.
    const std::string opening = "--" + std::string(CVSocialBlipperRequest::kBoundary) + "\r\n";
    // The list holds the token requests too, so the path is checked before anything is expected of
    // the query or the body.
    for (const auto& request : api.requests()) {
        if (request.method == "POST" && ns::contains(request.path, "/statuses/")) {
            EXPECT_NE(request.query.find("access_token="), std::string::npos) << request.path;
        }
        if (ns::hasSuffix(request.path, "update.json")) {
            EXPECT_FALSE(ns::hasPrefix(request.header("Content-Type").value_or(""), "multipart/"));
            EXPECT_TRUE(ns::hasPrefix(request.body, opening) && ns::hasSuffix(request.body, opening)) << request.body;
        }
    }
    // The replies carry the user's data: none is kept in the response cache.
    EXPECT_EQ(net::URLCache::sharedURLCache().currentMemoryUsage(), 0u);
}

}  // namespace
