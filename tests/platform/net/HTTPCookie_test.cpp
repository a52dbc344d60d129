/*
 * Checks how cookies are read from Set-Cookie values, matched to URLs, stored, and sent with
 * requests. The first two tests work on single cookies and pass the time in, so expiry dates can
 * be compared exactly. The other two use the shared storage, which outlives a test, so each starts
 * by creating a CleanNetStores. One of them moves a virtual clock to make a cookie expire; the
 * other runs real loads against a local server and looks at the Cookie headers that arrived.
 */
#include "platform/net/HTTPCookie.h"
#include "platform/net/HTTPCookieStorage.h"

#include "platform/foundation/Clock.h"
#include "platform/net/URLConnection.h"
#include "tests/fakes/FakeHttpServer.h"
#include "tests/support/CleanNetStores.h"

#include <gtest/gtest.h>

namespace {

using fakes::FakeHttpServer;

// The present, in seconds since 1970, as the tests see it. Max-Age counts from here, so 60 gives
// kNow + 60.
constexpr double kNow = 1'700'000'000;

// The text must be a valid URL, since the result is dereferenced unchecked.
net::URL urlOf(const char* text) { return *net::URL::fromString(text); }

// How one Set-Cookie value from a page is kept: nullopt when refused.
struct ParseCase {
    const char* header;
    const char* from;
    // A leading dot marks a cookie that subdomains get too; without one it is the exact host.
    std::optional<std::string> domain;  // as kept; nullopt: refused
    std::string path;
    // nullopt when the value sets no usable lifetime. Max-Age=0 gives 0.0, a time long past.
    std::optional<double> expires;
    bool hostOnly;
};

TEST(HTTPCookieTest, SetCookieValuesAreKeptByTheCookieRules)
{
    // The default path is this one up to its last slash, so /account/login gives /account.
    const char* page = "http://www.quotes.example/account/login";
    // Max-Age wins over Expires, and a Max-Age that is not a number or a Path without a leading
    // slash is ignored rather than refusing the cookie. A Domain is put in lower case and given
    // its leading dot. In refused rows the fields after the domain are fillers that nothing reads.
    for (const ParseCase& c :
        std::initializer_list<ParseCase> { { "sid=abc", page, "www.quotes.example", "/account", std::nullopt, true },
            { "sid=abc; Domain=.Quotes.Example; Path=/", page, ".quotes.example", "/", std::nullopt, false },
            { "sid=abc; Domain=www.quotes.example", page, ".www.quotes.example", "/account", std::nullopt, false },
            { "sid=abc; Path=relative", page, "www.quotes.example", "/account", std::nullopt, true },
            { "sid=abc; Max-Age=60; Expires=Wed, 09 Jun 2100 10:18:14 GMT", page, "www.quotes.example", "/account",
                kNow + 60, true },
            { "sid=abc; Expires=Wed, 09 Jun 2100 10:18:14 GMT", page, "www.quotes.example", "/account", 4116219494.0,
                true },
            { "sid=abc; Max-Age=0", page, "www.quotes.example", "/account", 0.0, true },
            { "sid=abc; Max-Age=soon", page, "www.quotes.example", "/account", std::nullopt, true },
            { "sid=abc", "http://127.0.0.1:8080/", "127.0.0.1", "/", std::nullopt, true },
            // Another site's domain, a bare top-level name, a sibling of an IP.
            { "sid=abc; Domain=evil.example", page, std::nullopt, "", std::nullopt, true },
            { "sid=abc; Domain=example", page, std::nullopt, "", std::nullopt, true },
            { "sid=abc; Domain=0.0.1", "http://127.0.0.1/", std::nullopt, "", std::nullopt, true },
            // No name, no "=", a line break that would forge a header.
            { "=abc", page, std::nullopt, "", std::nullopt, true },
            { "sid", page, std::nullopt, "", std::nullopt, true },
            { "sid=abc\r\nX-Forged: 1", page, std::nullopt, "", std::nullopt, true } }) {
        auto cookie = net::HTTPCookie::fromSetCookie(c.header, urlOf(c.from), kNow);
        // Must stop the test on a mismatch, because the lines below dereference both optionals.
        ASSERT_EQ(cookie.has_value(), c.domain.has_value()) << c.header;
        if (!cookie)
            continue;
        EXPECT_EQ(cookie->name, "sid") << c.header;
        EXPECT_EQ(cookie->value, "abc") << c.header;
        EXPECT_EQ(cookie->domain, *c.domain) << c.header;
        EXPECT_EQ(cookie->path, c.path) << c.header;
        EXPECT_EQ(cookie->expiresDate, c.expires) << c.header;
        EXPECT_EQ(cookie->hostOnly, c.hostOnly) << c.header;
    }
}

TEST(HTTPCookieTest, ACookieGoesOnlyWhereItsDomainPathAndSecureFlagAllow)
{
    // The page is /x, outside /account: a cookie may name a path that does not cover the page that
    // set it.
    auto hostOnly = *net::HTTPCookie::fromSetCookie("a=1; Path=/account", urlOf("http://quotes.example/x"), kNow);
    auto domain =
        *net::HTTPCookie::fromSetCookie("b=2; Domain=quotes.example; Secure", urlOf("https://quotes.example/"), kNow);
    struct Case {
        const char* url;
        bool hostOnly, domain;
    };
    // Paths match by whole segments, so /account covers /account/list but not /accounts. Domains
    // match by whole labels, so otherquotes.example is not under quotes.example. The first URLs
    // fail for the domain cookie only because they are http and it is Secure.
    for (const Case& c : std::initializer_list<Case> { { "http://quotes.example/account", true, false },
             { "http://quotes.example/account/list?x=1", true, false },
             { "http://quotes.example/accounts", false, false }, { "https://m.quotes.example/account", false, true },
             { "https://quotes.example/", false, true }, { "https://otherquotes.example/", false, false },
             { "https://quotes.example.evil/", false, false } }) {
        EXPECT_EQ(hostOnly.matches(urlOf(c.url)), c.hostOnly) << c.url;
        EXPECT_EQ(domain.matches(urlOf(c.url)), c.domain) << c.url;
    }
}

TEST(HTTPCookieStorageTest, ACookieReplacesItsNamesakeAndAnExpiredOneDeletesIt)
{
    testsupport::CleanNetStores clean;
    // Makes the storage's idea of now start at kNow, so the test can pass the 60 seconds without
    // waiting.
    ns::ScopedVirtualClock clock(kNow);
    auto& storage = net::HTTPCookieStorage::sharedHTTPCookieStorage();
    const net::URL page = urlOf("http://quotes.example/account/login");
    storage.setCookiesFromResponse(
        { "sid=one; Path=/", "lang=zh; Path=/account; Max-Age=60", "theme=dark; Path=/" }, page);
    // A cookie is replaced by one with the same name, domain and path, so both lines repeat
    // Path=/. Without it they would get the default path /account and be stored beside the old
    // ones.
    storage.setCookiesFromResponse({ "sid=two; Path=/", "theme=; Max-Age=0; Path=/" }, page);
    EXPECT_EQ(storage.cookieHeaderForURL(urlOf("http://quotes.example/account/list")), "lang=zh; sid=two")
        << "longest path first, the replaced value, the deleted one gone";
    EXPECT_EQ(storage.cookieHeaderForURL(urlOf("http://quotes.example/")), "sid=two");
    // One second past the Max-Age of lang, which leaves only sid.
    clock.clock().advance(61);
    EXPECT_EQ(storage.cookies().size(), 1u) << "an expired cookie is no longer listed";
    // With no matching cookie the result is nullopt, not an empty header.
    EXPECT_EQ(storage.cookieHeaderForURL(urlOf("http://other.example/")), std::nullopt);
}

// A login's redirect sets the cookies; later requests to that host carry
// those their paths match, unless the request handles no cookies.
TEST(HTTPCookieStorageTest, URLLoadsKeepAndSendCookies)
{
    testsupport::CleanNetStores clean;
    FakeHttpServer server;
    // The cookies come with the 302 itself, so they have to be stored before the redirect is
    // followed.
    server.on("GET", "/login",
        FakeHttpServer::Reply("", 302)
            .header("Location", "/account/home")
            .header("Set-Cookie", "sid=s1; Path=/; HttpOnly")
            .header("Set-Cookie", "pref=zh; Path=/account; Expires=Wed, 09 Jun 2100 10:18:14 GMT"));
    server.on("GET", "/account/home", FakeHttpServer::Reply("home"));
    server.on("GET", "/news", FakeHttpServer::Reply("news"));
    // Each load finishes before the next begins, so the order of the recorded requests is known:
    // news[0] is the plain one, news[1] the one without cookies.
    ASSERT_TRUE(
        net::URLConnection::sendSynchronousRequest(net::URLRequest(net::URL::fromString(server.url("/login")))));
    ASSERT_TRUE(net::URLConnection::sendSynchronousRequest(net::URLRequest(net::URL::fromString(server.url("/news")))));
    net::URLRequest withoutCookies(net::URL::fromString(server.url("/news")));
    withoutCookies.setHTTPShouldHandleCookies(false);
    ASSERT_TRUE(net::URLConnection::sendSynchronousRequest(withoutCookies));

    auto home = server.requests("/account/home");
    ASSERT_EQ(home.size(), 1u);
    EXPECT_EQ(home[0].header("Cookie"), "pref=zh; sid=s1") << "the redirect's own cookies go to its target";
    auto news = server.requests("/news");
    ASSERT_EQ(news.size(), 2u);
    // pref is missing because its path /account does not cover /news.
    EXPECT_EQ(news[0].header("Cookie"), "sid=s1");
    EXPECT_EQ(news[1].header("Cookie"), std::nullopt);
}

}  // namespace
