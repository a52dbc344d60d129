/*
 * Checks which TLS servers an operation accepts, by fetching one small body from loopback servers
 * that present different certificates. A locally made authority is written to the file OpenSSL
 * reads its anchors from, and the fixture issues certificates that are valid, made for another
 * host, or self-signed. A fetch returns the error or nothing, so EXPECT_FALSE on its result means
 * that the server was accepted and EXPECT_TRUE that it was refused. A configure function, often
 * built from a policy, changes the operation before it starts.
 */
#include "AFLib/libs/http/QLHTTPRequestOperation.h"
#include "AFLib/libs/http/QLSecurityPolicy.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URLError.h"
#include "tests/fakes/FakeHttpsServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

using sec::testing::Identity;

// The test's authority is the system's only anchor: OpenSSL reads its
// default store from SSL_CERT_FILE, which the suite sets before any of its
// tests evaluates a chain.
const Identity& localAuthority()
{
    // Made once on first use. The anchor file and the issued certificates must come from the same
    // authority, or no chain would end at the anchor.
    static const Identity authority = sec::testing::makeAuthority("Loopback Root");
    return authority;
}

class QLHTTPRequestOperationTLSTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        auto path = ns::AppHome::temporaryDirectory() / "anchors.pem";
        // The stream is a temporary, so the file is written and closed by the end of this
        // statement, before the variable points to it.
        std::ofstream(path) << sec::testing::pem(localAuthority().certificate);
        setenv("SSL_CERT_FILE", path.c_str(), 1);
    }

    Identity server = sec::testing::makeServer("localhost", "DNS:localhost,IP:127.0.0.1", &localAuthority());
    // Has the same names and the same issuer as server, so only a pinned certificate or key can
    // tell the two apart.
    Identity otherServer = sec::testing::makeServer("localhost", "DNS:localhost,IP:127.0.0.1", &localAuthority());
    // Its chain ends at the anchor, but its name does not cover the loopback host.
    Identity wrongHost = sec::testing::makeServer("quotes.example", "DNS:quotes.example", &localAuthority());
    // Its names are right, but without an issuer its chain does not lead to the anchor.
    Identity selfSigned = sec::testing::makeServer("localhost", "DNS:localhost,IP:127.0.0.1", nullptr);

    // The outcome of one GET to a server presenting `identity`: empty when
    // it succeeded, else the error.
    std::optional<ns::Error> fetch(const Identity& identity, const std::function<void(QLHTTPRequestOperation&)>& configure = {})
    {
        fakes::FakeHttpsServer tls(identity);
        return fetchFrom(tls, configure);
    }

    std::optional<ns::Error> fetchFrom(fakes::FakeHttpsServer& tls, const std::function<void(QLHTTPRequestOperation&)>& configure = {})
    {
        tls.on("GET", "/secure", fakes::FakeHttpServer::Reply("sealed"));
        auto operation = QLHTTPRequestOperation::initWithRequest(net::URLRequest(net::URL::fromString(tls.url("/secure"))));
        // The policy or the challenge block has to be in place before start(), since the server's
        // certificate is judged during the handshake.
        if (configure)
            configure(*operation);
        bool done = false;
        std::optional<ns::Error> failure;
        // The blocks write to locals of this function, which is why it waits for one of them
        // before it returns.
        operation->setCompletionBlockWithSuccess(
            [&](QLHTTPRequestOperation& op, const QLResponseObject&) {
                EXPECT_EQ(op.responseString(), "sealed");
                done = true;
            },
            [&](QLHTTPRequestOperation&, const ns::Error& error) {
                failure = error;
                done = true;
            });
        operation->start();
        EXPECT_TRUE(ns::RunLoop::main().runUntil([&] { return done; }, 20));
        // A timeout would leave this empty as well, but the expectation above has then failed the
        // test already.
        return failure;
    }

    static std::function<void(QLHTTPRequestOperation&)> withPolicy(std::function<void(QLSecurityPolicy&)> set)
    {
        // The setter is captured by value, so the returned function can be kept and applied to
        // several operations.
        return [set](QLHTTPRequestOperation& operation) {
            auto policy = QLSecurityPolicy::defaultPolicy();
            set(*policy);
            operation.setSecurityPolicy(policy);
        };
    }
};

TEST_F(QLHTTPRequestOperationTLSTest, TheDefaultPolicyWantsAnAnchoredChainForTheHost)
{
    EXPECT_FALSE(fetch(server));
    // One certificate fails by its name and the other by its chain. A caller sees the same error
    // for both, and it is the one a cancelled challenge gives in the last test.
    for (const Identity* refused : { &wrongHost, &selfSigned }) {
        auto error = fetch(*refused);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), "NSURLErrorDomain");
        EXPECT_EQ(error->code(), net::URLError::Cancelled);
    }
}

TEST_F(QLHTTPRequestOperationTLSTest, RelaxedChecksHoldOnlyWhereACallerAsksForThem)
{
    // Each switch relaxes one check only. Dropping the name check admits the certificate for
    // another host but not the self-signed one, whose chain is still judged. Allowing invalid
    // certificates admits the self-signed one, whose names match.
    EXPECT_FALSE(fetch(wrongHost, withPolicy([](QLSecurityPolicy& p) { p.setValidatesDomainName(false); })));
    EXPECT_TRUE(fetch(selfSigned, withPolicy([](QLSecurityPolicy& p) { p.setValidatesDomainName(false); })));
    EXPECT_FALSE(fetch(selfSigned, withPolicy([](QLSecurityPolicy& p) { p.setAllowInvalidCertificates(true); })));
}

TEST_F(QLHTTPRequestOperationTLSTest, AConnectionIsReusedOnlyUnderTheSamePolicy)
{
    fakes::FakeHttpsServer tls(selfSigned);
    // Without this the server would not offer its connections for reuse, and the comparison of
    // ports at the end would have nothing to show.
    tls.keepConnectionsAlive();
    auto relaxed = withPolicy([](QLSecurityPolicy& p) { p.setAllowInvalidCertificates(true); });
    EXPECT_FALSE(fetchFrom(tls, relaxed));
    // The relaxed policy's open connection is no use to the default one,
    // which still refuses the server.
    auto refused = fetchFrom(tls);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code(), net::URLError::Cancelled);
    EXPECT_FALSE(fetchFrom(tls, relaxed));

    auto seen = tls.requests("/secure");
    // Three fetches leave two requests, because the refused one never got as far as sending its
    // GET. The equal client ports show that the third fetch took up the first one's connection,
    // which the refusal in between had left open.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].remotePort, seen[1].remotePort);
}

TEST_F(QLHTTPRequestOperationTLSTest, PinningAcceptsOnlyThePinnedServer)
{
    for (unsigned mode : { QLSecurityPolicy::Certificate, QLSecurityPolicy::PublicKey }) {
        auto pinned = withPolicy([&](QLSecurityPolicy& p) {
            p.setSSLPinningMode(mode);
            p.setValidatesCertificateChain(false);
            p.setPinnedCertificates(std::vector<ns::Data> { server.certificate.der() });
        });
        EXPECT_FALSE(fetch(server, pinned)) << mode;
        // This certificate has the right names and an anchored chain and passes the default
        // policy's criteria, so its refusal is due to the pin alone.
        EXPECT_TRUE(fetch(otherServer, pinned)) << mode;
    }
}

TEST_F(QLHTTPRequestOperationTLSTest, AChallengeBlockDecidesInsteadOfThePolicy)
{
    // No policy is set here. The default one refuses this server in the first test, so success
    // shows that the block's answer counts instead.
    auto trustAnything = [](QLHTTPRequestOperation& operation) {
        operation.setWillSendRequestForAuthenticationChallengeBlock(
            [](net::URLConnection&, net::AuthenticationChallenge& challenge) { challenge.useCredentialForTrust(); });
    };
    EXPECT_FALSE(fetch(selfSigned, trustAnything));

    // The opposite case: the default policy accepts this server, and the block still ends the
    // connection.
    auto refuseEverything = [](QLHTTPRequestOperation& operation) {
        operation.setWillSendRequestForAuthenticationChallengeBlock(
            [](net::URLConnection&, net::AuthenticationChallenge& challenge) { challenge.cancel(); });
    };
    auto error = fetch(server, refuseEverything);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), net::URLError::Cancelled);
}

}  // namespace
