/*
 * Evaluates server certificates against chosen anchors and policies and checks the verdict, the
 * error text and the resulting chain. The fixture makes one authority, a leaf signed by it and a
 * self-signed certificate, which the tests share and do not change. A Trust takes its chain and
 * policy first, then its anchors, and gives its error text and full chain after evaluate.
 * Unspecified is the verdict for an accepted chain, while refusals are split into recoverable and
 * fatal ones.
 */
#include "platform/security/Trust.h"

#include "tests/fakes/TestCertificates.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using sec::Trust;
using sec::testing::Identity;

namespace {

class TrustTest : public ::testing::Test {
protected:
    // Runs once before the suite's tests. The authority must come first, because the leaf is
    // signed with its key.
    static void SetUpTestSuite()
    {
        s_authority = sec::testing::makeAuthority("Brenmoor Test CA");
        s_leaf = sec::testing::makeServer("localhost", "DNS:localhost,IP:127.0.0.1", &*s_authority);
        s_selfSigned = sec::testing::makeServer("localhost", "DNS:localhost", nullptr);
    }

    // Without an anchor the setter is not called at all. Calling it with an empty list would mean
    // something else, namely that nothing is trusted.
    static Trust::Result evaluate(const Identity& server, Trust::Policy policy,
                                  std::optional<sec::Certificate> anchor = std::nullopt)
    {
        Trust trust({ server.certificate }, std::move(policy));
        if (anchor)
            trust.setAnchorCertificates({ *anchor });
        return trust.evaluate();
    }

    static inline std::optional<Identity> s_authority;
    static inline std::optional<Identity> s_leaf;
    static inline std::optional<Identity> s_selfSigned;
};

}  // namespace

TEST_F(TrustTest, LeafSignedByAnchorIsValid)
{
    Trust trust({ s_leaf->certificate }, Trust::Policy::sslServer("localhost"));
    // Before evaluation the count covers just the certificates passed in; afterwards it includes
    // the anchor.
    EXPECT_EQ(trust.certificateCount(), 1u);
    trust.setAnchorCertificates({ s_authority->certificate });
    EXPECT_EQ(trust.evaluate(), Trust::Result::Unspecified);
    EXPECT_EQ(trust.errorText(), "");

    // The evaluated chain runs from the leaf to the anchor.
    ASSERT_EQ(trust.certificateCount(), 2u);
    EXPECT_EQ(trust.certificateAtIndex(0)->der(), s_leaf->certificate.der());
    EXPECT_EQ(trust.certificateAtIndex(1)->der(), s_authority->certificate.der());
    EXPECT_FALSE(trust.certificateAtIndex(2));

    // The system's anchors may come back beside the set ones.
    trust.setAnchorCertificatesOnly(false);
    EXPECT_TRUE(Trust::isValid(trust.evaluate()));
}

TEST_F(TrustTest, UnknownIssuerAndSelfSignedAreRefusedUnlessAnchored)
{
    Trust leafAlone({ s_leaf->certificate }, Trust::Policy::sslServer("localhost"));
    EXPECT_EQ(leafAlone.evaluate(), Trust::Result::RecoverableTrustFailure);
    EXPECT_EQ(leafAlone.errorText(), "unable to get local issuer certificate");

    Trust selfSigned({ s_selfSigned->certificate }, Trust::Policy::basicX509());
    EXPECT_EQ(selfSigned.evaluate(), Trust::Result::RecoverableTrustFailure);
    EXPECT_EQ(selfSigned.errorText(), "self-signed certificate");

    // Pinning sets the server's own certificate as the anchor; a leaf that
    // is not self-signed then ends the chain by itself.
    EXPECT_EQ(evaluate(*s_selfSigned, Trust::Policy::sslServer("localhost"), s_selfSigned->certificate),
              Trust::Result::Unspecified);
    Trust pinnedLeaf({ s_leaf->certificate }, Trust::Policy::sslServer("localhost"));
    pinnedLeaf.setAnchorCertificates({ s_leaf->certificate });
    EXPECT_EQ(pinnedLeaf.evaluate(), Trust::Result::Unspecified);
    EXPECT_EQ(pinnedLeaf.certificateCount(), 1u);

    // Anchors set to nothing trust nothing.
    Trust noAnchors({ s_leaf->certificate, s_authority->certificate }, Trust::Policy::basicX509());
    // The authority is in the chain the caller passed, yet that alone must not make it an anchor.
    noAnchors.setAnchorCertificates({});
    EXPECT_FALSE(Trust::isValid(noAnchors.evaluate()));
}

TEST_F(TrustTest, HostNames)
{
    // The star stands for exactly one label: quotes.brenmoor.test matches, brenmoor.test has none
    // to match and a.quotes.brenmoor.test has one too many.
    const Identity wildcard = sec::testing::makeServer("wildcard", "DNS:*.brenmoor.test", &*s_authority);
    const Identity nameOnlyInSubject = sec::testing::makeServer("quotes.brenmoor.test", "", &*s_authority);
    struct Case {
        const Identity* server;
        std::optional<std::string> host;
        bool valid;
    };
    const Case cases[] = {
        { &*s_leaf, "localhost", true },
        { &*s_leaf, "LOCALHOST", true },
        { &*s_leaf, "127.0.0.1", true },
        { &*s_leaf, std::nullopt, true },  // an SSL policy without a name checks none
        { &*s_leaf, "example.com", false },
        { &*s_leaf, "127.0.0.2", false },
        { &*s_leaf, "", false },  // the library would skip an empty name
        { &*s_leaf, std::string("127.0.0.1\0.evil", 15), false },
        { &wildcard, "quotes.brenmoor.test", true },
        { &wildcard, "brenmoor.test", false },
        { &wildcard, "a.quotes.brenmoor.test", false },
        { &nameOnlyInSubject, "quotes.brenmoor.test", false },  // the common name is never a host name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host.value_or("(no host)"));
        // The right anchor is given each time, so the name alone decides the result.
        Trust::Result result = evaluate(*c.server, Trust::Policy::sslServer(c.host), s_authority->certificate);
        EXPECT_EQ(result, c.valid ? Trust::Result::Unspecified : Trust::Result::RecoverableTrustFailure);
    }

    // The basic policy checks the chain only.
    EXPECT_TRUE(Trust::isValid(evaluate(*s_leaf, Trust::Policy::basicX509(), s_authority->certificate)));
}

TEST_F(TrustTest, ExpiredAndForgedCertificatesAreRefused)
{
    // Both ends of the validity range lie in the past, and the issuer is anchored, so the date is
    // the one thing wrong.
    const Identity expired = sec::testing::makeServer("localhost", "DNS:localhost", &*s_authority, { -30, -1 });
    Trust trust({ expired.certificate }, Trust::Policy::basicX509());
    trust.setAnchorCertificates({ s_authority->certificate });
    EXPECT_EQ(trust.evaluate(), Trust::Result::RecoverableTrustFailure);
    EXPECT_EQ(trust.errorText(), "certificate has expired");

    // Names the authority as issuer but is signed by another key.
    const Identity impostor { s_authority->certificate, s_selfSigned->key };
    // The impostor pairs the authority's certificate with the self-signed server's key, so the
    // issuer name fits but the signature does not verify with the authority's public key. That is
    // fatal, unlike an expired date.
    const Identity forged = sec::testing::makeServer("localhost", "DNS:localhost", &impostor);
    EXPECT_EQ(evaluate(forged, Trust::Policy::basicX509(), s_authority->certificate), Trust::Result::FatalTrustFailure);
}

TEST_F(TrustTest, EmptyChainIsAnError)
{
    Trust trust({}, Trust::Policy::sslServer("localhost"));
    // Having nothing to evaluate is told apart from a chain that was refused.
    EXPECT_EQ(trust.evaluate(), Trust::Result::OtherError);
    EXPECT_FALSE(trust.errorText().empty());
    EXPECT_EQ(trust.certificateCount(), 0u);
}
