/*
 * Checks the digest and HMAC functions against published answers, then the forms their input and
 * output can take. The table test sends each row either to the plain digest or to the HMAC,
 * depending on whether the row has a key, and compares lower-case hex. The second test covers the
 * upper-case form, byte and string input, the raw length and text with a NUL inside.
 */
#include "platform/security/Digest.h"
#include "platform/security/Hmac.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using sec::DigestAlgorithm;

namespace {

// Parentheses ask for count copies of the byte; braces, as in the 'J', 'e', 'f', 'e' keys, would
// list the contents instead.
ns::Data repeated(std::uint8_t byte, std::size_t count) { return ns::Data(count, byte); }

}  // namespace

// Known answers from RFC 1321, FIPS 180 and RFC 2202 / 4231. A case with a
// key is an HMAC; keys longer than a block must be hashed first.
TEST(Digest, KnownAnswers)
{
    // These 56 bytes leave no room in a 64-byte block for the padding byte and the eight-byte
    // length (56 + 1 + 8 = 65), so SHA-1 and SHA-256 have to run a second block.
    const std::string million = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    const std::string longKeyText = "Test Using Larger Than Block-Size Key - Hash Key First";
    struct Case {
        DigestAlgorithm algorithm;
        // An absent key and an empty one differ: with MD5 and an empty message, no key gives
        // d41d... and a key of zero bytes gives 74e6...
        std::optional<ns::Data> key;
        std::string message;
        std::string hex;
    };
    const Case cases[] = {
        { DigestAlgorithm::MD5, {}, "", "d41d8cd98f00b204e9800998ecf8427e" },
        { DigestAlgorithm::MD5, {}, "abc", "900150983cd24fb0d6963f7d28e17f72" },
        { DigestAlgorithm::MD5, {}, "message digest", "f96b697d7cb7938d525a2f31aaf161d0" },
        { DigestAlgorithm::MD5, {},
          "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
          "57edf4a22be3c955ac49da2e2107b67a" },
        { DigestAlgorithm::SHA1, {}, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709" },
        { DigestAlgorithm::SHA1, {}, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d" },
        { DigestAlgorithm::SHA1, {}, million, "84983e441c3bd26ebaae4aa1f95129e5e54670f1" },
        { DigestAlgorithm::SHA256, {}, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
        { DigestAlgorithm::SHA256, {}, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
        { DigestAlgorithm::SHA256, {}, million, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
        { DigestAlgorithm::MD5, repeated(0x0b, 16), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d" },
        { DigestAlgorithm::MD5, ns::Data { 'J', 'e', 'f', 'e' }, "what do ya want for nothing?",
          "750c783e6ab0b503eaa86e310a5db738" },
        { DigestAlgorithm::MD5, repeated(0xaa, 80), longKeyText, "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd" },
        { DigestAlgorithm::MD5, ns::Data {}, "", "74e6f7298a9c2d168935f58c001bad88" },
        { DigestAlgorithm::SHA1, repeated(0x0b, 20), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00" },
        { DigestAlgorithm::SHA1, ns::Data { 'J', 'e', 'f', 'e' }, "what do ya want for nothing?",
          "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79" },
        { DigestAlgorithm::SHA256, repeated(0x0b, 20), "Hi There",
          "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7" },
        { DigestAlgorithm::SHA256, ns::Data { 'J', 'e', 'f', 'e' }, "what do ya want for nothing?",
          "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843" },
        { DigestAlgorithm::SHA256, repeated(0xaa, 131), longKeyText,
          "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(sec::Digest::name(c.algorithm)) + (c.key ? " HMAC " : " ") + c.message);
        // The choice rests on the key being present, not on its length, so the row with an empty
        // key still goes through the HMAC.
        ns::Data raw = c.key ? sec::Hmac::compute(c.algorithm, *c.key, c.message) : sec::Digest::compute(c.algorithm, c.message);
        EXPECT_EQ(sec::Digest::hex(raw), c.hex);
    }
}

// Requests are signed with the upper-case form; data and text of the same
// bytes give the same digest.
TEST(Digest, HexCaseAndInputForms)
{
    EXPECT_EQ(sec::Digest::md5Hex("abc", sec::HexCase::Upper), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(sec::Digest::md5Hex(std::string("abc")), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(sec::Digest::md5(ns::Data { 'a', 'b', 'c' }), sec::Digest::md5("abc"));
    EXPECT_EQ(sec::Digest::sha1("abc").size(), 20u);
    // Text with a NUL byte is hashed whole.
    EXPECT_NE(sec::Digest::sha256(std::string("a\0b", 3)), sec::Digest::sha256("a"));
}
