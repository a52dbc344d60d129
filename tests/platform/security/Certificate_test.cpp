/*
 * Makes certificates with the test helpers and puts them through the DER and PEM parsers. The
 * first test compares the results byte for byte with the source and checks names and public keys.
 * The second damages the same encodings and expects both parsers to return nothing.
 */
#include "platform/security/Certificate.h"

#include "tests/fakes/TestCertificates.h"

#include <gtest/gtest.h>

using sec::Certificate;

TEST(Certificate, RoundTripsThroughDerAndPem)
{
    auto authority = sec::testing::makeAuthority("Brenmoor Test CA");
    auto leaf = sec::testing::makeServer("localhost", "DNS:localhost", &authority);

    auto fromDer = Certificate::fromDER(leaf.certificate.der());
    auto fromPem = Certificate::fromPEM(sec::testing::pem(leaf.certificate));
    ASSERT_TRUE(fromDer && fromPem);
    EXPECT_EQ(fromDer->der(), leaf.certificate.der());
    EXPECT_EQ(fromPem->der(), leaf.certificate.der());
    EXPECT_EQ(fromDer->subjectSummary(), "localhost");
    EXPECT_EQ(authority.certificate.subjectSummary(), "Brenmoor Test CA");

    // Keys compare by their encoding, not by the object that holds them.
    auto key = leaf.certificate.publicKey();
    ASSERT_TRUE(key);
    EXPECT_EQ(fromDer->publicKey(), key);
    EXPECT_NE(authority.certificate.publicKey(), key);
    EXPECT_EQ(key->der().front(), 0x30);  // a DER SEQUENCE
}

TEST(Certificate, RefusesBytesThatAreNotOneCertificate)
{
    auto leaf = sec::testing::makeServer("localhost", "DNS:localhost", nullptr);
    ns::Data der = leaf.certificate.der();
    // Without its last byte, the certificate is one byte shorter than its outer length field says.
    ns::Data truncated(der.begin(), der.end() - 1);
    ns::Data trailing = der;
    // Here the certificate itself is complete, so a parser that stops at its end would miss the
    // extra byte.
    trailing.push_back(0);
    std::string pem = sec::testing::pem(leaf.certificate);

    for (const ns::Data& bytes : { ns::Data(), ns::Data { 0x30, 0x82, 0xff, 0xff }, truncated, trailing })
        EXPECT_FALSE(Certificate::fromDER(bytes)) << bytes.size() << " bytes";
    for (const std::string& text : { std::string(), std::string("not a certificate"), pem.substr(0, pem.size() / 2) })
        EXPECT_FALSE(Certificate::fromPEM(text)) << text;
}
