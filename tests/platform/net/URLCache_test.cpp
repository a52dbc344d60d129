/*
 * Loads URLs through the real connection code from a local fake server and judges the cache mainly
 * by how many requests reach that server: one request for two loads means the second was answered
 * from the cache. Each test starts from the fixture's clean stores, so entries of earlier tests do
 * not disturb the counts. Most loads are synchronous and come back as a string holding the body or
 * an error code; the last test uses a delegate on the main loop to watch how a kept body is
 * delivered. Virtual clocks move time without waiting.
 */
#include "platform/net/URLCache.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URLConnection.h"
#include "platform/net/URLError.h"
#include "tests/fakes/FakeHttpServer.h"
#include "tests/support/CleanNetStores.h"
#include "tests/support/MainLoopTest.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using fakes::FakeHttpServer;

// The clean stores are declared before the server, so they are set up first and outlive it when
// the fixture is torn down.
class URLCacheTest : public testsupport::MainLoopTest {
protected:
    net::URLRequest requestFor(const std::string& path) const
    {
        return net::URLRequest(net::URL::fromString(server.url(path)));
    }
    // The body, or "error <code>".
    std::string load(const net::URLRequest& request, std::optional<net::HTTPURLResponse>* response = nullptr)
    {
        // An error is told from a body by the missing optional, not by the error object, so an
        // empty body comes back as an empty string.
        ns::Error error;
        auto body = net::URLConnection::sendSynchronousRequest(request, response, &error);
        if (!body)
            return "error " + std::to_string(error.code());
        return std::string(body->begin(), body->end());
    }
    std::string load(const std::string& path) { return load(requestFor(path)); }

    testsupport::CleanNetStores clean;
    FakeHttpServer server;
};

TEST_F(URLCacheTest, AFreshReplyIsServedWithoutTheServerUntilItsAgeIsUp)
{
    ns::ScopedVirtualClock clock;
    server.on("GET", "/quotes", FakeHttpServer::Reply("[1]").header("Cache-Control", "max-age=600"));
    EXPECT_EQ(load("/quotes"), "[1]");
    std::optional<net::HTTPURLResponse> response;
    EXPECT_EQ(load(requestFor("/quotes"), &response), "[1]");
    ASSERT_TRUE(response);
    // The caller sees an ordinary 200 although this second load never reached the server, as the
    // count of one below shows.
    EXPECT_EQ(response->statusCode(), 200);
    EXPECT_EQ(server.requests("/quotes").size(), 1u);

    // One second past the max-age of 600, so the entry is stale. The reply had no ETag or
    // Last-Modified to ask about, which leaves a full load as the way to renew it.
    clock.clock().advance(601);
    EXPECT_EQ(load("/quotes"), "[1]");
    EXPECT_EQ(server.requests("/quotes").size(), 2u) << "stale without a validator: loaded again";
}

// Each reply is asked for twice: the second reaches the server unless the
// first was kept.
TEST_F(URLCacheTest, OnlyWhatHTTPLetsAPrivateCacheKeepIsKept)
{
    struct Case {
        const char* name;
        FakeHttpServer::Reply reply;
        std::function<void(net::URLRequest&)> shape;
        bool kept;
    };
    // Ten minutes of freshness make a reply worth keeping, so when such a case is not kept, the
    // cause is its status, its other header or its request.
    auto fresh = [](std::string body = "x", int status = 200) {
        return FakeHttpServer::Reply(std::move(body), status).header("Cache-Control", "max-age=600");
    };
    auto authorised = [](net::URLRequest& r) { r.setValue("Basic dTpw", "Authorization"); };
    std::vector<Case> cases;
    cases.push_back({ "plain", fresh(), nullptr, true });
    cases.push_back(
        { "no-store", FakeHttpServer::Reply("x").header("Cache-Control", "no-store, max-age=600"), nullptr, false });
    cases.push_back({ "404", fresh("gone", 404), nullptr, false });
    cases.push_back({ "vary-star", fresh().header("Vary", "*"), nullptr, false });
    cases.push_back({ "authorised", fresh(), authorised, false });
    // Same request as the case above, but "public" in the reply permits a cache to keep an answer
    // to an authorised request.
    cases.push_back({ "authorised-public", FakeHttpServer::Reply("x").header("Cache-Control", "public, max-age=600"),
        authorised, true });
    cases.push_back({ "range", fresh(), [](net::URLRequest& r) { r.setValue("bytes=0-", "Range"); }, false });
    cases.push_back({ "post", fresh(), [](net::URLRequest& r) { r.setHTTPMethod("POST"); }, false });
    // This policy passes over the local cache, so the second load goes to the server whatever the
    // first left behind.
    cases.push_back({ "reload", fresh(),
        [](net::URLRequest& r) { r.setCachePolicy(net::URLRequest::ReloadIgnoringLocalCacheData); }, false });
    for (Case& c : cases) {
        const std::string path = std::string("/") + c.name;
        // The server registers replies by method, so the POST case needs its own. Wrapping the
        // literal in std::string makes this compare the text and not two pointers.
        const std::string method = c.name == std::string("post") ? "POST" : "GET";
        server.on(method, path, c.reply);
        for (int i = 0; i < 2; ++i) {
            net::URLRequest request = requestFor(path);
            if (c.shape)
                c.shape(request);
            load(request);
        }
        // Two loads were made: one request means the second came from the cache, two mean it did
        // not.
        EXPECT_EQ(server.requests(path).size(), c.kept ? 1u : 2u) << c.name;
    }
}

TEST_F(URLCacheTest, AStaleEntryIsRevalidatedAndA304ServesItsBody)
{
    server.on("GET", "/news", [](const FakeHttpServer::Request& request) {
        // The 304 is given only if both validators come back. If either were missing, the full
        // reply would be sent and X-Seen would be absent below.
        if (request.header("If-None-Match") == "\"v1\"" && request.header("If-Modified-Since"))
            return FakeHttpServer::Reply("", 304).header("ETag", "\"v1\"").header("X-Seen", "again");
        return FakeHttpServer::Reply("<news/>")
            .type("text/xml")
            .header("ETag", "\"v1\"")
            .header("Last-Modified", "Wed, 21 Oct 2015 07:28:00 GMT");
    });
    EXPECT_EQ(load("/news"), "<news/>");
    std::optional<net::HTTPURLResponse> response;
    EXPECT_EQ(load(requestFor("/news"), &response), "<news/>");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->statusCode(), 200) << "the caller sees the kept reply";
    EXPECT_EQ(response->MIMEType(), "text/xml");
    EXPECT_EQ(response->valueForHTTPHeaderField("X-Seen"), "again") << "the 304's fields are merged in";
    auto requests = server.requests("/news");
    ASSERT_EQ(requests.size(), 2u);
    // The first load had no entry to check, so it must go out without a condition.
    EXPECT_EQ(requests[0].header("If-None-Match"), std::nullopt);
}

TEST_F(URLCacheTest, TheRequestsCachePolicyDecidesWhetherTheEntryIsUsed)
{
    server.on("GET", "/stale", FakeHttpServer::Reply("kept"));  // no freshness, no validator
    EXPECT_EQ(load("/stale"), "kept");

    net::URLRequest elseLoad = requestFor("/stale");
    elseLoad.setCachePolicy(net::URLRequest::ReturnCacheDataElseLoad);
    EXPECT_EQ(load(elseLoad), "kept");
    EXPECT_EQ(server.requests("/stale").size(), 1u) << "any age will do";

    // This path was never loaded and has no reply registered; the policy has to fail the load on
    // its own, without asking the server.
    net::URLRequest dontLoad = requestFor("/never-loaded");
    dontLoad.setCachePolicy(net::URLRequest::ReturnCacheDataDontLoad);
    EXPECT_EQ(load(dontLoad), "error " + std::to_string(net::URLError::ResourceUnavailable));
    EXPECT_TRUE(server.requests("/never-loaded").empty());

    ns::ScopedVirtualClock setBack;  // before the entry was kept: it is no younger for that
    // With the clock behind the time of storing, the entry's age would come out negative. That
    // must not pass for fresh, so this load makes the second request; the ElseLoad one made none.
    EXPECT_EQ(load("/stale"), "kept");
    EXPECT_EQ(server.requests("/stale").size(), 2u) << "the protocol's policy loads a stale entry again";
}

// The kept body reaches a delegate the way a network body does: a sink
// that takes only part of it pauses the delivery until it asks for more,
// and a delegate's replacement is what the next request gets.
TEST_F(URLCacheTest, AKeptBodyHonoursAPausingSinkAndTheDelegatesAnswerIsKept)
{
    // Takes at most room bytes in all and offers its own replacement for the cache, so the
    // server's text and the kept text can be told apart.
    struct Sink final : net::URLConnectionDelegate {
        std::optional<net::CachedURLResponse> willCacheResponse(
            net::URLConnection&, const net::CachedURLResponse& proposed) override
        {
            ++offered;
            net::CachedURLResponse replaced = proposed;
            replaced.data.assign(replacement.begin(), replacement.end());
            return replaced;
        }
        std::size_t didReceiveData(net::URLConnection&, std::span<const std::uint8_t> data) override
        {
            // Returning less than was offered is the signal to pause. With room 4 and ten bytes
            // offered it takes "0123", and room falls to zero.
            std::size_t taken = std::min(data.size(), room);
            body.append(reinterpret_cast<const char*>(data.data()), taken);
            room -= taken;
            return taken;
        }
        void didFinishLoading(net::URLConnection&) override { finished = true; }
        void didFailWithError(net::URLConnection&, const ns::Error&) override { finished = true; }

        std::string replacement { "0123456789" };
        std::size_t room { SIZE_MAX };
        std::string body;
        std::atomic<int> offered { 0 };
        bool finished { false };
    };
    server.on("GET", "/chart", FakeHttpServer::Reply("from the server").header("Cache-Control", "max-age=600"));
    auto run = [&](std::size_t room) {
        auto sink = std::make_shared<Sink>();
        // The room must be set before start, as data may be delivered once the loop runs.
        sink->room = room;
        auto connection = net::URLConnection::create(requestFor("/chart"), sink);
        connection->scheduleInRunLoop(ns::RunLoop::main());
        connection->start();
        return std::make_pair(sink, connection);
    };
    auto [first, firstConnection] = run(SIZE_MAX);
    ASSERT_TRUE(testsupport::waitFor([&] { return first->finished; }));
    EXPECT_EQ(first->body, "from the server");
    EXPECT_EQ(first->offered, 1);

    auto [second, connection] = run(4);
    ASSERT_TRUE(testsupport::waitFor([&] { return second->body.size() == 4; }));
    // Gives a delivery that failed to pause the chance to show itself before finished is checked.
    testsupport::drainMainQueue();
    EXPECT_FALSE(second->finished) << "paused with the rest of the kept body";
    // Room comes before the resume: with room still at zero the sink would take nothing and pause
    // again.
    second->room = SIZE_MAX;
    connection->resumeReceiving();
    ASSERT_TRUE(testsupport::waitFor([&] { return second->finished; }));
    EXPECT_EQ(second->body, "0123456789");
    EXPECT_EQ(second->offered, 0) << "a reply from the cache is not offered again";
    EXPECT_EQ(server.requests("/chart").size(), 1u);
}

}  // namespace
