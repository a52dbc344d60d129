/*
 * Checks the blocking and asynchronous HTTP calls against fake servers, down to the exact form
 * bodies that arrive. The fixture gives the product site one known account and clears the stored
 * phone, and the tests read both the reply and what the server received. A blocking call answers
 * with the reply's text, with "-100" when the request failed or its status was not accepted, or
 * with no value when the body is not UTF-8 or a needed phone is absent. The asynchronous call
 * hands a body or an error to a callback on the main loop instead.
 */
#include "AFLib/AFNetManager.h"

#include "AFLib/libs/http/QLHTTPResponseSerializer.h"

#include "platform/foundation/Configuration.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/Keychain.h"
#include "tests/fakes/FakeProductSite.h"

#include <gtest/gtest.h>

using fakes::FakeHttpServer;
using fakes::FakePeer;
using fakes::FakeProductSite;

namespace {

class ProductSiteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ns::Configuration::shared().set("productSite.baseUrl", m_site.url(""));
        // User defaults outlive a test. A phone left by the password-change test would break its
        // opening check, which needs none to be stored.
        ns::UserDefaults::standard().removeObjectForKey("myMobilePhone");
        m_site.addAccount("13800138000", "old&pw");
    }
    void TearDown() override { ns::Configuration::shared().reload(); }

    // An empty string stands for no request as well as for an empty body.
    std::string lastBody(const std::string& path)
    {
        auto requests = m_site.requests("/varnpost/" + path);
        return requests.empty() ? std::string() : requests.back().body;
    }

    FakeProductSite m_site;
    AFNetManager m_net;
};

}  // namespace

TEST_F(ProductSiteTest, AccountPostsReachTheSiteAsFormsWithEncodedValues)
{
    struct Case {
        // A function, so that each request is sent inside the loop and not while the table is
        // being built.
        std::function<std::optional<std::string>()> send;
        std::string path;
        // Values are percent-encoded as UTF-8 bytes. A space becomes %20 and not a plus sign, and
        // a typed plus becomes %2B, so "1+1=2" travels as "1%2B1%3D2".
        std::string body;  // exactly as it goes on the wire
        // The last row alone replaces this, because the ad request is judged by its frame list and
        // not by a code.
        std::string success = "\"code\":200";
    };
    // The order of the rows matters: the registration sets a password for the new phone and the
    // later retrieve call changes it to "new", which the check after the loop expects.
    const Case cases[] = {
        { [&] { return m_net.httpPostLoginWithName("13800138000", "old&pw"); }, "login",
          "username=13800138000&password=old%26pw" },
        { [&] { return m_net.httpPostCodeVelidaWithPhone("13900139000"); }, "send_sms", "act=reg&phone=13900139000" },
        { [&] { return m_net.httpPostRegWithName("名字", "13900139000", "123456", "密码 1+1=2", "never sent"); }, "reg",
          "act=reg&module=app&phone=13900139000&check_code=1&code=123456&password=%E5%AF%86%E7%A0%81%201%2B1%3D2&gid=1" },
        { [&] { return m_net.httpPostFindCodeVelidaWithPhone("13900139000"); }, "send_sms", "phone=13900139000&tid=1" },
        { [&] { return m_net.httpPostFindWithName("名字", "13900139000", "123456", "new", "x"); }, "retrieve",
          "phone=13900139000&code=123456&password=new" },
        { [&] { return m_net.httpPost(); }, "getAdmanage", "platform=ios", "\"frame\":[{" },
    };
    for (const Case& c : cases) {
        auto reply = c.send();
        ASSERT_TRUE(reply) << c.path;
        EXPECT_NE(reply->find(c.success), std::string::npos) << c.path << ": " << *reply;
        EXPECT_EQ(lastBody(c.path), c.body);
        auto request = m_site.requests("/varnpost/" + c.path).back();
        EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    }
    // The registration kept the password exactly as typed; the name and the
    // repeated password never travel.
    EXPECT_EQ(m_site.passwordOf("13900139000"), "new");
    // By now the account's password is "new", so the one from the registration is read from the
    // request that carried it.
    EXPECT_EQ(m_site.lastFields("reg")->value("password", ""), "密码 1+1=2");
    // Looks for a word of "never sent", the repeated password given to the registration above.
    for (const auto& request : m_site.requests())
        EXPECT_EQ(request.body.find("never"), std::string::npos);
}

TEST_F(ProductSiteTest, AnAmpersandInAValueCannotAddAField)
{
    // Formatted raw, "x&gid=2" would add a second gid; encoded it stays the password.
    auto reply = m_net.httpPostRegWithName("n", "13700137000", "123456", "x&gid=2", "x&gid=2");
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->find("\"code\":200"), std::string::npos);
    EXPECT_EQ(m_site.passwordOf("13700137000"), "x&gid=2");
}

TEST_F(ProductSiteTest, PasswordChangeUsesTheStoredPhoneAndNeedsOne)
{
    // Without a stored phone the call gives no value and sends nothing. That differs from "-100",
    // which stands for a request that was tried and failed.
    EXPECT_EQ(m_net.httpPostPassChangeWithOldPass("old&pw", "n", "n"), std::nullopt);
    EXPECT_TRUE(m_site.requests("/varnpost/edit").empty());

    ns::UserDefaults::standard().setObject("13800138000", "myMobilePhone");
    auto reply = m_net.httpPostPassChangeWithOldPass("old&pw", "新", "新");
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->find("\"code\":200"), std::string::npos);
    // The new password goes out twice, and the phone comes from user defaults since the caller
    // does not pass one.
    EXPECT_EQ(lastBody("edit"), "phone=13800138000&oldpassword=old%26pw&password=%E6%96%B0&repassword=%E6%96%B0");
    EXPECT_EQ(m_site.passwordOf("13800138000"), "新");
}

TEST_F(ProductSiteTest, RefusalsComeBackAsTextAndFailuresAsMinus100)
{
    // A refusal is still an answer: its text comes back whole, and the caller has to read the code
    // in it.
    auto refused = m_net.httpPostLoginWithName("13800138000", "wrong");
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->find("\"code\":400"), std::string::npos);

    // A success body under an error status is no success.
    m_site.on("POST", "/varnpost/login", FakeHttpServer::Reply(R"({"code":200,"info":"ok"})", 503));
    EXPECT_EQ(m_net.httpPostLoginWithName("13800138000", "old&pw"), "-100");
    m_site.setFault(FakePeer::Fault::Fail);
    EXPECT_EQ(m_net.httpPost(), "-100");
    m_site.setFault(FakePeer::Fault::Cut);
    EXPECT_EQ(m_net.httpPost(), "-100");
    m_site.setFault(FakePeer::Fault::Garbage);
    EXPECT_EQ(m_net.httpPost(), std::nullopt);  // not UTF-8 text
    // Comes last, because a stopped server can answer nothing after this point.
    m_site.stop();
    EXPECT_EQ(m_net.httpPostLoginWithName("a", "b"), "-100");
}

TEST(AFNetManager, ProductSitePasswordLivesInTheKeychain)
{
    ns::UserDefaults& defaults = ns::UserDefaults::standard();
    defaults.setObject("left over", "MYPASSWORD");  // as an older version stored it
    // One read returns the old value and also deletes it from user defaults, which the next line
    // checks.
    EXPECT_EQ(AFNetManager::productSitePassword(), "left over");
    EXPECT_TRUE(defaults.objectForKey("MYPASSWORD").is_null());

    ASSERT_TRUE(AFNetManager::setProductSitePassword("p&w 中"));
    EXPECT_EQ(AFNetManager::productSitePassword(), "p&w 中");
    // Asks the keychain directly, so a password kept in some other place would not pass.
    EXPECT_EQ(sec::Keychain().secret("product-site", "MYPASSWORD"), "p&w 中");
    // Passing no value removes the password, which also leaves nothing behind for later tests.
    ASSERT_TRUE(AFNetManager::setProductSitePassword(std::nullopt));
    EXPECT_EQ(AFNetManager::productSitePassword(), std::nullopt);
}

TEST(AFNetManager, BlockingGetAnswersMinus100ForEveryFailure)
{
    FakeHttpServer server;
    FakeHttpServer::Reply ok;
    ok.body = "体";
    server.on("GET", "/ok", ok);
    // An empty body under status 200 is a valid answer and comes back as an empty string, not as
    // "-100".
    server.on("GET", "/empty", FakeHttpServer::Reply {});
    FakeHttpServer::Reply binary;
    binary.body = FakeHttpServer::garbage(16);
    server.on("GET", "/binary", binary);
    FakeHttpServer::Reply cut;
    cut.body = "0123456789";
    // The connection ends after 4 of the 10 bytes. The part that did arrive must not be returned
    // as if it were the whole text.
    cut.cutAfter = 4;
    server.on("GET", "/cut", cut);

    AFNetManager net;
    EXPECT_EQ(net.httpRequest(server.url("/ok")), "体");
    EXPECT_EQ(server.requests("/ok").back().header("Content-Type"), "text/html");
    EXPECT_EQ(net.httpRequest(server.url("/empty")), "");
    EXPECT_EQ(net.httpRequest(server.url("/missing")), "-100");  // 404
    EXPECT_EQ(net.httpRequest(server.url("/cut")), "-100");
    EXPECT_EQ(net.httpRequest(server.url("/binary")), std::nullopt);
    EXPECT_EQ(net.httpRequest("not a url"), "-100");

    // Only a 200 counts: a 204 is no answer; a redirect is followed to its
    // reply, and one that leads nowhere is no answer either.
    server.on("GET", "/nothing", FakeHttpServer::Reply("", 204));
    server.on("GET", "/moved", FakeHttpServer::Reply("", 302).header("Location", "/ok"));
    server.on("GET", "/lost", FakeHttpServer::Reply("see elsewhere", 302));
    EXPECT_EQ(net.httpRequest(server.url("/nothing")), "-100");
    EXPECT_EQ(net.httpRequest(server.url("/moved")), "体");
    EXPECT_EQ(net.httpRequest(server.url("/lost")), "-100");

    server.on("POST", "/post", ok);
    EXPECT_EQ(net.httpRequestPost(server.url("/post"), "a=中"), "体");
    EXPECT_EQ(server.requests("/post").back().body, "a=中");
    // The length counts bytes and not characters: "a=" takes two and 中 takes three in UTF-8, which
    // makes 5.
    EXPECT_EQ(server.requests("/post").back().header("Content-Length"), "5");
    server.stop();
    EXPECT_EQ(net.httpRequest(server.url("/ok")), "-100");
}

TEST(AFNetManager, AsyncGetRepliesOnTheMainLoop)
{
    FakeHttpServer server;
    FakeHttpServer::Reply ok;
    ok.body = "hello";
    server.on("GET", "/ok", ok);

    struct Result {
        std::optional<std::string> body;
        std::optional<ns::Error> error;
        // Starts as false, so a callback that never came cannot pass for one on the main thread.
        bool mainThread { false };
    };
    // Turns the asynchronous call into a waiting one by running the main loop until the callback
    // has filled the result. A timeout is a non-fatal failure and gives a result with neither body
    // nor error.
    auto fetch = [](const std::string& url) {
        std::optional<Result> result;
        AFNetManager::httpRequestAsync(url, [&](std::optional<std::string> body, std::optional<ns::Error> error) {
            result = Result { std::move(body), std::move(error), ns::RunLoop::isMainThread() };
        });
        EXPECT_TRUE(ns::RunLoop::main().runUntil([&] { return result.has_value(); }, 20));
        return result.value_or(Result {});
    };

    Result good = fetch(server.url("/ok"));
    EXPECT_EQ(good.body, "hello");
    EXPECT_FALSE(good.error);
    EXPECT_TRUE(good.mainThread);

    Result missing = fetch(server.url("/missing"));
    EXPECT_FALSE(missing.body);
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(missing.error->code(), -1011);
    // The server did answer here, so the error comes from checking the response. A server that
    // cannot be reached gives an error of the URL domain, as the last case shows.
    EXPECT_EQ(missing.error->domain(), QLHTTPResponseSerializer::kErrorDomain);

    server.stop();
    Result refused = fetch(server.url("/ok"));
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->domain(), ns::Error::kURLDomain);
}
