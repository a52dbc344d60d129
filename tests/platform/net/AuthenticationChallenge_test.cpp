// HTTP authentication: the realm read from a 401 reply, and a credential
// given for one server that never travels to another.
#include "platform/net/AuthenticationChallenge.h"

#include "platform/foundation/RunLoop.h"
#include "platform/net/URLConnection.h"
#include "tests/fakes/FakeHttpServer.h"

#include <gtest/gtest.h>

namespace {

using fakes::FakeHttpServer;
using Reply = FakeHttpServer::Reply;

// Builds a 401 reply. Without an offer the header is left out altogether, which is not the same as
// a header that names no realm.
net::HTTPURLResponse replyOffering(std::optional<std::string> offer)
{
    net::HTTPHeaderFields fields;
    if (offer)
        fields.add("WWW-Authenticate", *offer);
    return net::HTTPURLResponse(*net::URL::fromString("http://127.0.0.1/"), 401, fields);
}

// An empty realm and no realm are different answers: "Basic" alone is an offer whose realm is
// empty, while nullopt means that Basic was not offered at all.
TEST(AuthenticationChallenge, BasicRealmComesFromTheReplysOffer)
{
    struct Case {
        std::optional<std::string> offer;
        std::optional<std::string> realm;
    };
    // Scheme and parameter names match in any case, Basic may follow another scheme's offer, and
    // an unclosed quote runs to the end. The scheme must match as a whole word, so "Basically"
    // does not count.
    const Case cases[] = {
        { "Basic realm=\"行情\"", "行情" },
        { "basic REALM=\"Quotes\"", "Quotes" },
        { "Basic", "" },
        { "Digest realm=\"d\", nonce=\"n\", Basic realm=\"b\"", "b" },
        { "Basic realm=\"never closed", "never closed" },
        { "Digest realm=\"d\"", std::nullopt },
        { "Basically realm=\"x\"", std::nullopt },
        { std::nullopt, std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(net::AuthenticationChallenge::basicRealm(replyOffering(c.offer)), c.realm) << c.offer.value_or("(none)");
}

// Answers every HTTP challenge with the same credential.
struct Answering final : net::URLConnectionDelegate {
    void willSendRequestForAuthenticationChallenge(net::URLConnection&, net::AuthenticationChallenge& challenge) override
    {
        // Noted before answering, so the list also shows how many times a credential was asked
        // for.
        challenges.push_back(challenge.realm());
        challenge.useCredential(net::URLCredential::credentialWithUser("user", "secret", net::URLCredential::Persistence::None));
    }
    void didReceiveResponse(net::URLConnection&, const net::HTTPURLResponse& response) override { status = response.statusCode(); }
    void didFinishLoading(net::URLConnection&) override { done = true; }
    // A failure ends the wait too; otherwise the test would sit out the full time limit.
    void didFailWithError(net::URLConnection&, const ns::Error&) override { done = true; }

    std::vector<std::string> challenges;
    long status { 0 };
    bool done { false };
};

// The load goes from a 401 to the credential, then a 302, then the second server.
TEST(AuthenticationChallenge, ACredentialGoesOnlyToTheServerThatAskedForIt)
{
    FakeHttpServer asking, elsewhere;
    asking.on("GET", "/private", [&](const FakeHttpServer::Request& request) {
        // The first request carries no credential and is challenged; the repeated one does and is
        // redirected.
        if (!request.header("Authorization"))
            return Reply("", 401).header("WWW-Authenticate", "Basic realm=\"here\"");
        return Reply("", 302).header("Location", elsewhere.url("/next"));
    });
    elsewhere.on("GET", "/next", Reply("arrived"));

    auto delegate = std::make_shared<Answering>();
    auto connection = net::URLConnection::create(net::URLRequest(net::URL::fromString(asking.url("/private"))), delegate);
    connection->scheduleInRunLoop(ns::RunLoop::main());
    connection->start();
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return delegate->done; }, 20));
    // Only the second server can give a 200, as the first answers with 401 or 302.
    EXPECT_EQ(delegate->status, 200);
    EXPECT_EQ(delegate->challenges, std::vector<std::string> { "here" });
    // Stops the test before the second request is indexed.
    ASSERT_EQ(asking.requests("/private").size(), 2u);
    EXPECT_EQ(asking.requests("/private")[1].header("Authorization"), "Basic dXNlcjpzZWNyZXQ=");
    ASSERT_EQ(elsewhere.requests("/next").size(), 1u);
    EXPECT_FALSE(elsewhere.requests("/next")[0].header("Authorization")) << "the password went to another server";
}

}  // namespace
