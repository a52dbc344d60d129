/*
 * Builds short certificate chains and checks whether a security policy accepts them for a given
 * host. In each test a policy is configured and passed to evaluate() with one of the fixture's
 * servers; evaluate() assembles the trust object and returns the policy's verdict. The cases go
 * from the default checks of chain and host, through switching off one check at a time, to pinning
 * by certificate or by public key. The last test covers the pinned keys, which are derived from
 * the pinned certificates.
 */
#include "AFLib/libs/http/QLSecurityPolicy.h"

#include "tests/fakes/TestCertificates.h"

#include <gtest/gtest.h>

namespace {

using sec::testing::Identity;

// A root, an intermediate under it, and servers: two for "localhost" under
// the intermediate, one for another host, one that signs itself.
class QLSecurityPolicyTest : public ::testing::Test {
protected:
    // The authorities must stay above the servers. Members are initialised in declaration order,
    // and each issuer is passed by address to the certificates made under it.
    Identity root = sec::testing::makeAuthority("Policy Root");
    Identity intermediate = sec::testing::makeAuthority("Policy Intermediate", &root);
    Identity leaf = sec::testing::makeServer("localhost", "DNS:localhost", &intermediate);
    // Same name, host and issuer as leaf but a separate identity, so a pin that tells the two
    // apart must go by the certificate or key itself.
    Identity otherLeaf = sec::testing::makeServer("localhost", "DNS:localhost", &intermediate);
    Identity wrongHost = sec::testing::makeServer("wrong.example", "DNS:wrong.example", &intermediate);
    Identity selfSigned = sec::testing::makeServer("localhost", "DNS:localhost", nullptr);

    std::vector<sec::Certificate> chainOf(const Identity& server) const
    {
        // Compares addresses, not contents: callers must pass the fixture's own member, as a copy
        // of it would be given the intermediate too.
        if (&server == &selfSigned)
            return { server.certificate };
        // The root is not presented by the server; it enters only as the anchor.
        return { server.certificate, intermediate.certificate };
    }

    // The chain as a connection presents it, with the test root as the one
    // trusted anchor (standing in for the system's).
    bool evaluate(const QLSecurityPolicy& policy, const Identity& server, std::optional<std::string> host = "localhost") const
    {
        // The basic X.509 policy looks at the chain alone. The host goes separately to the policy
        // under test, which decides whether to check it.
        sec::Trust trust(chainOf(server), sec::Trust::Policy::basicX509());
        trust.setAnchorCertificates({ root.certificate });
        return policy.evaluateServerTrust(trust, host);
    }
};

TEST_F(QLSecurityPolicyTest, TheDefaultPolicyChecksChainAndHost)
{
    auto policy = QLSecurityPolicy::defaultPolicy();
    EXPECT_EQ(policy->SSLPinningMode(), QLSecurityPolicy::None);
    EXPECT_TRUE(policy->validatesDomainName());
    EXPECT_FALSE(policy->allowInvalidCertificates());

    EXPECT_TRUE(evaluate(*policy, leaf));
    EXPECT_FALSE(evaluate(*policy, wrongHost));
    // The host name matches here, so the refusal is due to the chain; for wrongHost it is the
    // other way round.
    EXPECT_FALSE(evaluate(*policy, selfSigned));
    // Without a host to check, any valid chain passes.
    EXPECT_TRUE(evaluate(*policy, wrongHost, std::nullopt));
}

TEST_F(QLSecurityPolicyTest, RelaxedChecksOnlyWhenAskedFor)
{
    QLSecurityPolicy anyHost;
    anyHost.setValidatesDomainName(false);
    EXPECT_TRUE(evaluate(anyHost, wrongHost));
    // Dropping the host check does not loosen the chain check.
    EXPECT_FALSE(evaluate(anyHost, selfSigned));

    QLSecurityPolicy anyChain;
    anyChain.setAllowInvalidCertificates(true);
    // The certificate names localhost, so this shows only that the chain check is relaxed, not the
    // host check.
    EXPECT_TRUE(evaluate(anyChain, selfSigned));

    QLSecurityPolicy unknownMode;
    unknownMode.setSSLPinningMode(3);
    // This leaf passes the default policy, so the refusal comes from the mode alone.
    EXPECT_FALSE(evaluate(unknownMode, leaf));
}

TEST_F(QLSecurityPolicyTest, PinningCertificatesAndPublicKeys)
{
    auto ders = [](std::initializer_list<const Identity*> identities) {
        std::vector<ns::Data> list;
        for (const Identity* identity : identities)
            list.push_back(identity->certificate.der());
        return list;
    };
    struct Case {
        const char* what;
        unsigned mode;
        // True asks that every certificate of the chain match a pin; false lets a single match do.
        bool wholeChain;
        std::vector<ns::Data> pins;
        const Identity* server;
        bool trusted;
    };
    // The evaluated chain has three members, as the anchor joins the two that the server presents,
    // so whole-chain rows pass only with the root pinned too. In key mode without the whole chain,
    // the intermediate's key is not enough: the leaf's must match. In the last row the pin matches
    // but the host still fails.
    const Case cases[] = {
        { "no certificates pinned", QLSecurityPolicy::Certificate, true, {}, &leaf, false },
        { "the leaf pinned, one match enough", QLSecurityPolicy::Certificate, false, ders({ &leaf }), &leaf, true },
        { "another server's leaf pinned", QLSecurityPolicy::Certificate, false, ders({ &otherLeaf }), &leaf, false },
        { "the leaf pinned, whole chain asked", QLSecurityPolicy::Certificate, true, ders({ &leaf }), &leaf, false },
        { "the whole chain pinned", QLSecurityPolicy::Certificate, true, ders({ &leaf, &intermediate, &root }), &leaf, true },
        { "no keys pinned", QLSecurityPolicy::PublicKey, false, {}, &leaf, false },
        { "the leaf's key pinned", QLSecurityPolicy::PublicKey, false, ders({ &leaf }), &leaf, true },
        { "another server's key pinned", QLSecurityPolicy::PublicKey, false, ders({ &otherLeaf }), &leaf, false },
        { "only the intermediate's key pinned", QLSecurityPolicy::PublicKey, false, ders({ &intermediate }), &leaf, false },
        { "the leaf's key of a chain of three", QLSecurityPolicy::PublicKey, true, ders({ &leaf }), &leaf, false },
        { "every key of the chain", QLSecurityPolicy::PublicKey, true, ders({ &leaf, &intermediate, &root }), &leaf, true },
        { "pinned, but for another host", QLSecurityPolicy::PublicKey, false, ders({ &wrongHost }), &wrongHost, false },
    };
    for (const Case& c : cases) {
        QLSecurityPolicy policy;
        policy.setSSLPinningMode(c.mode);
        policy.setValidatesCertificateChain(c.wholeChain);
        policy.setPinnedCertificates(c.pins);
        EXPECT_EQ(evaluate(policy, *c.server), c.trusted) << c.what;
    }
}

TEST_F(QLSecurityPolicyTest, PinnedKeysFollowThePinnedCertificates)
{
    QLSecurityPolicy policy;
    policy.setPinnedCertificates(std::vector<ns::Data> { leaf.certificate.der(), ns::Data { 1, 2, 3 } });
    ASSERT_TRUE(policy.pinnedPublicKeys());
    // ASSERT, because front() on an empty list is undefined.
    ASSERT_EQ(policy.pinnedPublicKeys()->size(), 1u);  // the bytes that are no certificate give no key
    EXPECT_EQ(policy.pinnedPublicKeys()->front(), *leaf.certificate.publicKey());
    // Clearing the certificates clears the derived keys as well, giving no list instead of an
    // empty one.
    policy.setPinnedCertificates(std::nullopt);
    EXPECT_FALSE(policy.pinnedPublicKeys());

    // The bundle holds no "*.cer" resource: a pinning policy from it trusts
    // nothing.
    auto pinned = QLSecurityPolicy::policyWithPinningMode(QLSecurityPolicy::Certificate);
    EXPECT_TRUE(pinned->validatesDomainName());
    // An empty list, not an absent one, which in certificate mode refuses even a valid leaf.
    EXPECT_EQ(pinned->pinnedCertificates(), std::vector<ns::Data> {});
    EXPECT_FALSE(evaluate(*pinned, leaf));
}

}  // namespace
