/*
 * Pins the text cipher to fixed Base64 vectors and holds the Base64 decoder to strict rules on
 * padding. A cryptor built from a key and a vector is tested first, then the static functions,
 * which share one key and must give the same cipher text. Bad input has to come back as an empty
 * optional, not as partial text.
 */
#include "social/CVSocialBase64.h"
#include "social/CVSocialCryptor.h"

#include "platform/foundation/Configuration.h"

#include <gtest/gtest.h>

namespace {

// Sixteen characters, one AES block. It must equal the configured sharing.envelopeIV, or the
// vectors would not fit the static functions too.
const std::string kIV = "qtrav.k4/Hx+P591";
const char* kAppKey = "4db60ce198da552ffc774d4d";

TEST(CVSocialCryptor, KnownAnswers)
{
    const CVSocialCryptor cryptor(kAppKey, kIV);
    // Padding adds 1 to 16 bytes, so a full block grows by another: 16 characters give 32 bytes,
    // 44 in Base64, and the empty text still gives one block, 24 in Base64.
    struct { const char* plain; const char* cipher; } vectors[] = {
        { "", "rPki2HAzrTJqydeeFeMzUQ==" },
        { "{\"st\":200}", "Uf/vb2sJdppnHiGrRMgh9w==" },
        { "0123456789abcdef", "qTcpWMv8lxigx/x9FvYNRJIeRVa2diAFdbNubon5uH8=" },
    };
    for (auto v : vectors) {
        EXPECT_EQ(cryptor.encrypt(v.plain), v.cipher) << v.plain;
        // The zero padding does not come back.
        EXPECT_EQ(cryptor.decrypt(v.cipher), v.plain) << v.plain;
    }
    // 15 bytes and one of padding fill a single block, the longest text that does.
    EXPECT_EQ(cryptor.encrypt("0123456789abcde")->size(), 24u);
    EXPECT_EQ(cryptor.decrypt(*cryptor.encrypt("\xE4\xB8\xAD text")), "\xE4\xB8\xAD text");
}

TEST(CVSocialCryptor, SharedInstanceUsesTheConfiguredVectorAndFirstAppKey)
{
    EXPECT_EQ(ns::Configuration::shared().string("sharing.envelopeIV"), kIV);
    CVSocialCryptor::setAppKey(kAppKey);
    EXPECT_EQ(CVSocialCryptor::AES128Encrypt("{\"st\":200}"), "Uf/vb2sJdppnHiGrRMgh9w==");
    // This key must not replace the first: the cipher text below was made under kAppKey and still
    // has to decipher.
    CVSocialCryptor::setAppKey("another");
    EXPECT_EQ(CVSocialCryptor::AES128Decrypt("Uf/vb2sJdppnHiGrRMgh9w=="), "{\"st\":200}");
}

TEST(CVSocialCryptor, BadCipherTextFailsCleanly)
{
    const CVSocialCryptor cryptor(kAppKey, kIV);
    const char* inputs[] = {
        "",                          // nothing
        "not base64 at all!",        // outside the alphabet
        "QUJD",                      // 3 bytes: not a whole block
        "QUJDREVGR0hJSktMTU5PUA",    // padding missing
        "QUJDREVGR0hJSktMTU5PUFE=",  // 17 bytes
        "rPki2HAzrTJqydeeFeMz",      // cut short
    };
    for (const char* input : inputs)
        EXPECT_EQ(cryptor.decrypt(input), std::nullopt) << input;
    // A whole block that does not decipher to UTF-8.
    EXPECT_EQ(cryptor.decrypt("AAAAAAAAAAAAAAAAAAAAAA=="), std::nullopt);
}

ns::Data bytes(std::string_view text) { return ns::Data(text.begin(), text.end()); }

TEST(CVSocialBase64, SkipsPaddingAndStrayBits)
{
    // In "QR==" the R leaves its low bits 0001 unused, so it is refused; "QQ==" leaves 0000 and
    // gives "A". The split literal keeps the F after \xFF from being read as a hex digit.
    struct { std::string input; std::optional<std::string> decoded; } cases[] = {
        { "QQ==", "A" },
        { "QQ=", std::nullopt },     // the second '=' is missing
        { "QQ", std::nullopt },      // padding is required
        { "QR==", std::nullopt },    // stray bits
        { "QUI=", "AB" },
        { "QUJD", "ABC" },
        { "Q", std::nullopt },
        { "=", std::nullopt },
        { "Q===", std::nullopt },
        { "QQ==QQ==", std::nullopt },  // only blanks may follow the padding
        { "QQ= =\r\n ", "A" },
        { " Zm9v\r\nYmFy\t", "foobar" },
        { std::string("Zm9v\xA0Ym\xFF" "Fy", 11), "foobar" },
        { std::string("Zm9v\0garbage", 12), "foo" },  // a zero byte ends the input
        { " \n\t", std::nullopt },   // nothing decoded
        { "Zm9v*", std::nullopt },
        { "Zm9v\x80", std::nullopt },
    };
    for (const auto& c : cases) {
        auto decoded = CVSocialBase64::decodeBytes(c.input.data(), c.input.size());
        if (c.decoded)
            EXPECT_EQ(decoded, bytes(*c.decoded)) << c.input;
        else
            EXPECT_EQ(decoded, std::nullopt) << c.input;
    }
    EXPECT_EQ(CVSocialBase64::decodeString("\xC3\xA9QQ=="), std::nullopt);
    EXPECT_EQ(CVSocialBase64::decodeData(bytes("QUJD")), bytes("ABC"));
}

}  // namespace
