/*
 * These tests check AES-128 in CBC mode against known vectors, by round trips and with malformed
 * input. Both directions return an optional: on failure it is empty and the error argument, if
 * passed, tells why. Padding is PKCS#7 unless the caller asks for none, and then the input must
 * already fill whole blocks of 16 bytes.
 */
#include "platform/security/Aes128Cbc.h"

#include "platform/foundation/Text.h"

#include <gtest/gtest.h>

#include <string>

using sec::Aes128Cbc;
using Padding = sec::Aes128Cbc::Padding;

namespace {

// For valid hex constants only: value() throws when decoding fails.
ns::Data bytes(const std::string& hex)
{
    std::string raw = ns::hexDecode(hex).value();
    return ns::Data(raw.begin(), raw.end());
}

// The text for a failure can't equal any hex string, so a failed call shows up as a mismatch
// instead of an access to an empty optional.
std::string hex(const std::optional<ns::Data>& data) { return data ? ns::hexEncode(data->data(), data->size()) : "(failed)"; }

const ns::Data kNistKey = bytes("2b7e151628aed2a6abf7158809cf4f3c");
const ns::Data kNistIV = bytes("000102030405060708090a0b0c0d0e0f");
const std::string kNistPlain = "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                               "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
const std::string kNistCipher = "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                                "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7";

}  // namespace

// NIST SP 800-38A F.2.1 and F.2.2. With PKCS#7 the same blocks come out,
// followed by one block of padding.
TEST(Aes128Cbc, NistVector)
{
    EXPECT_EQ(hex(Aes128Cbc::encrypt(kNistKey, kNistIV, bytes(kNistPlain), Padding::None)), kNistCipher);
    EXPECT_EQ(hex(Aes128Cbc::decrypt(kNistKey, kNistIV, bytes(kNistCipher), Padding::None)), kNistPlain);

    auto padded = Aes128Cbc::encrypt(kNistKey, kNistIV, bytes(kNistPlain));
    ASSERT_TRUE(padded);
    // The 64 bytes of plaintext already fill four blocks, so padding adds a fifth: 80 bytes. The
    // 128 hex digits compared next are the first 64 bytes.
    EXPECT_EQ(padded->size(), 80u);
    EXPECT_EQ(hex(padded).substr(0, 128), kNistCipher);
    EXPECT_EQ(hex(Aes128Cbc::decrypt(kNistKey, kNistIV, *padded)), kNistPlain);
}

// The sharing service's envelope: the caller pads with zero bytes and the
// cipher adds nothing; deciphering keeps the zeros.
TEST(Aes128Cbc, UnpaddedEnvelopeKeepsZeroBytes)
{
    const std::string key = "1EC36DFDEC727114";
    const std::string iv = "qtrav.k4/Hx+P591";
    // The length is given because the text holds zero bytes, at which a plain C string would end:
    // 10 characters and 6 zeros make one block.
    const std::string message("{\"st\":200}\0\0\0\0\0\0", 16);
    auto sealed = Aes128Cbc::encrypt(key, iv, message, Padding::None);
    EXPECT_EQ(hex(sealed), "51ffef6f6b09769a671e21ab44c821f7");
    EXPECT_EQ(hex(Aes128Cbc::encrypt(key, iv, std::string(16, '\0'), Padding::None)), "acf922d87033ad326ac9d79e15e33351");
    auto opened = Aes128Cbc::decrypt(key, iv, *sealed, Padding::None);
    ASSERT_TRUE(opened);
    EXPECT_EQ(std::string(opened->begin(), opened->end()), message);
}

TEST(Aes128Cbc, PaddedRoundTrips)
{
    // The lengths lie around the block boundary. 0 and 15 bytes seal to 16, while 16 and 17 seal
    // to 32, since a full block still gains a padding block.
    for (std::size_t length : { 0u, 15u, 16u, 17u }) {
        SCOPED_TRACE(length);
        ns::Data plain(length);
        for (std::size_t i = 0; i < length; ++i)
            plain[i] = static_cast<std::uint8_t>(i * 7);
        auto sealed = Aes128Cbc::encrypt(kNistKey, kNistIV, plain);
        ASSERT_TRUE(sealed);
        EXPECT_EQ(sealed->size(), (length / 16 + 1) * 16);
        auto opened = Aes128Cbc::decrypt(kNistKey, kNistIV, *sealed);
        ASSERT_TRUE(opened);
        EXPECT_EQ(*opened, plain);
    }
}

TEST(Aes128Cbc, BadInputIsAnErrorValue)
{
    const ns::Data block(16, 0);
    // Deciphers to a block of zeros, and 0 is no valid padding length.
    const ns::Data badPadding = *Aes128Cbc::encrypt(kNistKey, kNistIV, block, Padding::None);
    // 20 bytes are padded to 32, and dropping one leaves 31, no longer a multiple of 16.
    ns::Data truncated = *Aes128Cbc::encrypt(kNistKey, kNistIV, ns::Data(20, 1));
    truncated.pop_back();
    struct Case {
        const char* name;
        bool encrypting;
        ns::Data key, iv, input;
        Padding padding;
        long code;
    };
    // Key and IV must be exactly 16 bytes. Empty ciphertext counts as misaligned under PKCS#7, as
    // even an empty message seals to one block.
    const Case cases[] = {
        { "short key", true, ns::Data(15), kNistIV, block, Padding::PKCS7, Aes128Cbc::kParamError },
        { "long key", false, ns::Data(17), kNistIV, block, Padding::PKCS7, Aes128Cbc::kParamError },
        { "short IV", true, kNistKey, ns::Data(15), block, Padding::PKCS7, Aes128Cbc::kParamError },
        { "no IV", false, kNistKey, ns::Data(), block, Padding::None, Aes128Cbc::kParamError },
        { "partial block unpadded", true, kNistKey, kNistIV, ns::Data(17), Padding::None, Aes128Cbc::kAlignmentError },
        { "truncated ciphertext", false, kNistKey, kNistIV, truncated, Padding::PKCS7, Aes128Cbc::kAlignmentError },
        { "truncated unpadded", false, kNistKey, kNistIV, ns::Data(15), Padding::None, Aes128Cbc::kAlignmentError },
        { "empty ciphertext", false, kNistKey, kNistIV, ns::Data(), Padding::PKCS7, Aes128Cbc::kAlignmentError },
        { "bad padding", false, kNistKey, kNistIV, badPadding, Padding::PKCS7, Aes128Cbc::kDecodeError },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh error for each case keeps the code of an earlier one from satisfying the checks.
        ns::Error error;
        auto result = c.encrypting ? Aes128Cbc::encrypt(c.key, c.iv, c.input, c.padding, &error)
                                   : Aes128Cbc::decrypt(c.key, c.iv, c.input, c.padding, &error);
        EXPECT_FALSE(result);
        EXPECT_EQ(error.domain(), Aes128Cbc::kErrorDomain);
        EXPECT_EQ(error.code(), c.code);
        EXPECT_FALSE(error.localizedDescription().empty());
    }
}
