/*
 * Checks the base-N encoder and decoder with known pairs of bytes and text, from binary up to
 * base64, and the CVStringEncoding interface that offers the same with optional results. Presets
 * are run in both directions, then the decoder's refusals and leniencies are tried one by one, and
 * last the rules for custom alphabets and padding. A refused alphabet or text shows as an empty
 * result.
 */
#include "social/platforms/BaseNEncoding.h"
#include "social/platforms/CVStringEncoding.h"

#include <gtest/gtest.h>

namespace {

ns::Data bytes(std::string_view text) { return ns::Data(text.begin(), text.end()); }

TEST(BaseNEncoding, Rfc4648VectorsForEveryPreset)
{
    // The growing prefixes reach every remainder of a group: base64 works on 3 bytes and base32 on
    // 5, so lengths 0 to 6 meet each amount of padding.
    const std::string_view inputs[] = { "", "f", "fo", "foo", "foob", "fooba", "foobar" };
    struct Preset {
        const char* name;
        BaseNEncoding encoding;
        // Runs parallel to inputs: the entry at i is the encoding of inputs[i].
        std::vector<std::string> expected;
    };
    const Preset presets[] = {
        { "base64", BaseNEncoding::rfc4648Base64(), { "", "Zg==", "Zm8=", "Zm9v", "Zm9vYg==", "Zm9vYmE=", "Zm9vYmFy" } },
        { "base32", BaseNEncoding::rfc4648Base32(),
          { "", "MY======", "MZXQ====", "MZXW6===", "MZXW6YQ=", "MZXW6YTB", "MZXW6YTBOI======" } },
        { "base32hex", BaseNEncoding::rfc4648Base32Hex(),
          { "", "CO======", "CPNG====", "CPNMU===", "CPNMUOG=", "CPNMUOJ1", "CPNMUOJ1E8======" } },
        { "base16", BaseNEncoding::hex(), { "", "66", "666F", "666F6F", "666F6F62", "666F6F6261", "666F6F626172" } },
        { "websafe", BaseNEncoding::rfc4648Base64Websafe(),
          { "", "Zg==", "Zm8=", "Zm9v", "Zm9vYg==", "Zm9vYmE=", "Zm9vYmFy" } },
    };
    for (const Preset& preset : presets) {
        for (std::size_t i = 0; i < std::size(inputs); ++i) {
            EXPECT_EQ(preset.encoding.encodeString(inputs[i]), preset.expected[i]) << preset.name << " " << inputs[i];
            EXPECT_EQ(preset.encoding.decode(preset.expected[i]), bytes(inputs[i])) << preset.name << " " << inputs[i];
        }
    }
    // Split into six bits these bytes are 62, 63, 62, 63, the only two values on which the
    // standard and the web-safe alphabet differ.
    const ns::Data high = { 0xFB, 0xFF, 0xBF };
    EXPECT_EQ(BaseNEncoding::rfc4648Base64().encode(high), "+/+/");
    EXPECT_EQ(BaseNEncoding::rfc4648Base64Websafe().encode(high), "-_-_");
    EXPECT_EQ(BaseNEncoding::binary().encode(ns::Data { 0xA5 }), "10100101");
    // 48 bits make ten characters of five bits each, and this preset adds no padding to reach
    // sixteen.
    EXPECT_EQ(BaseNEncoding::crockfordBase32().encodeString("foobar"), "CSQPYRK1E8");
}

TEST(BaseNEncoding, DecoderRules)
{
    const BaseNEncoding hex = BaseNEncoding::hex();
    EXPECT_EQ(hex.decode("aB"), hex.decode("AB"));
    EXPECT_EQ(hex.decode("ab"), (ns::Data { 0xAB }));
    EXPECT_FALSE(hex.decode("AG"));
    EXPECT_FALSE(hex.decode("A"));  // four leftover bits that are not zero

    const BaseNEncoding base64 = BaseNEncoding::rfc4648Base64();
    EXPECT_EQ(base64.decode("QQ=="), (ns::Data { 'A' }));
    EXPECT_FALSE(base64.decode("QQ=A"));  // an alphabet character after padding
    // 'R' is 17, binary 010001. One byte uses only its first two bits, and the remaining 0001 is
    // not zero; 'Q', 010000, leaves zeros and passes.
    EXPECT_FALSE(base64.decode("QR=="));  // stray bits
    EXPECT_FALSE(base64.decode("Q Q=="));
    EXPECT_FALSE(base64.decode("\xC3\xA9"));
    EXPECT_EQ(base64.stringByDecoding("5Lit"), "\xE4\xB8\xAD");
    EXPECT_FALSE(base64.stringByDecoding("/w=="));  // 0xFF is not UTF-8

    BaseNEncoding lenient = BaseNEncoding::rfc4648Base64();
    // The listed characters are skipped wherever they stand; without this call a space makes
    // decoding fail, as above.
    lenient.ignoreCharacters(" \n");
    EXPECT_EQ(lenient.decode("Zm9v\nYmFy "), bytes("foobar"));

    const BaseNEncoding crockford = BaseNEncoding::crockfordBase32();
    EXPECT_EQ(crockford.decode("csqpyrk1e8"), bytes("foobar"));
    // Letters easily misread count as digits: O as 0, and i and l as 1.
    EXPECT_EQ(crockford.decode("O1"), crockford.decode("01"));
    EXPECT_EQ(crockford.decode("il"), crockford.decode("11"));
}

TEST(BaseNEncoding, AlphabetsAndPadding)
{
    // Three symbols don't match a whole number of bits. The next ones fail for a repeated symbol,
    // for having just one, and for a character outside ASCII.
    EXPECT_FALSE(BaseNEncoding::withAlphabet("abc"));
    EXPECT_FALSE(BaseNEncoding::withAlphabet("abca"));
    EXPECT_FALSE(BaseNEncoding::withAlphabet("a"));
    EXPECT_FALSE(BaseNEncoding::withAlphabet("\xC3\xA9xyz"));
    EXPECT_FALSE(CVStringEncoding::stringEncodingWithString("aab"));

    auto base32 = CVStringEncoding::stringEncodingWithString("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567");
    ASSERT_TRUE(base32);
    EXPECT_FALSE(base32->doPad());
    // Eight bits need two characters of five bits. With padding on, the same text is filled up to
    // the full group of eight.
    EXPECT_EQ(base32->encodeString("f"), "MY");
    base32->setPaddingChar('=');
    base32->setDoPad(true);
    EXPECT_EQ(base32->encodeString("f"), "MY======");
    EXPECT_EQ(base32->encodeString(""), "");
    EXPECT_EQ(CVStringEncoding::rfc4648Base64StringEncoding().encodeString("fo"), "Zm8=");
    EXPECT_EQ(BaseNEncoding::hex().description(), "<Base16 StringEncoder: <30313233 34353637 38394142 43444546>>");
}

}  // namespace
