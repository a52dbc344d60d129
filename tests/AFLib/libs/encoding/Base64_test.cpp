/*
 * Checks Base64 in both directions, for text and for raw bytes. Encoding is held against known
 * results with and without line wrapping; decoding is held against clean, noisy and malformed
 * input. A refusal is expressed as nullopt throughout, which the tests keep apart from an empty
 * result.
 */
#include "AFLib/libs/encoding/Base64.h"

#include <gtest/gtest.h>

namespace {

ns::Data bytes(std::string_view text) { return ns::Data(text.begin(), text.end()); }

TEST(Base64, EncodesKnownVectorsAndWrapsLines)
{
    struct Case {
        const char* plain;
        unsigned width;
        const char* encoded;
    };
    // Widths count encoded characters, four per group. The twelve bytes of "foobarbazqux" make 16
    // characters, so width 4 gives four lines with three breaks and none at the end.
    const Case cases[] = {
        { "f", 0, "Zg==" },
        { "fo", 0, "Zm8=" },
        { "foo", 0, "Zm9v" },
        { "foob", 0, "Zm9vYg==" },
        { "fooba", 0, "Zm9vYmE=" },
        { "foobar", 0, "Zm9vYmFy" },
        { "abc", 0, "YWJj" },
        { "foobarbaz", 8, "Zm9vYmFy\r\nYmF6" },    // 12 characters at width 8
        { "foobarbaz", 10, "Zm9vYmFy\r\nYmF6" },   // widths round down to whole groups
        { "foobarbaz", 12, "Zm9vYmFyYmF6" },       // not longer than the width: one line
        { "foobarbazqux", 4, "Zm9v\r\nYmFy\r\nYmF6\r\ncXV4" },
        { "foobarbaz", 3, "Zm9vYmFyYmF6" },        // below one group: no wrapping, no endless loop
        { "foobarbaz", 1, "Zm9vYmFyYmF6" },
    };
    for (const Case& c : cases) {
        // The text and the byte overload must agree on each case.
        EXPECT_EQ(Base64::base64EncodedStringWithWrapWidth(c.plain, c.width), c.encoded) << c.plain << "/" << c.width;
        EXPECT_EQ(Base64::base64EncodedStringWithWrapWidth(bytes(c.plain), c.width), c.encoded);
    }
    // 171 bytes encode to 228 characters, exactly three lines of 76. With two breaks of two
    // characters the size is 232, so a trailing break would be noticed.
    const ns::Data long76(57 * 3, 0xfb);
    const std::string wrapped = *Base64::base64EncodedStringWithWrapWidth(long76, 76);
    EXPECT_EQ(wrapped.size(), 76 * 3 + 2 * 2u);
    EXPECT_EQ(wrapped.substr(76, 2), "\r\n");
    // Empty input encodes to nullopt, not to an empty string.
    EXPECT_EQ(Base64::base64EncodedString(""), std::nullopt);
    EXPECT_EQ(Base64::base64EncodedString(ns::Data()), std::nullopt);
}

TEST(Base64, DecodingIgnoresForeignCharactersAndRefusesBadPadding)
{
    struct Case {
        const char* encoded;
        std::optional<std::string> plain;
    };
    // Foreign characters are dropped before the padding is judged: "Zm*9v!Yg=\n=" becomes
    // "Zm9vYg==" and decodes to "foob". Text of foreign characters alone gives an empty result,
    // while empty text gives nullopt.
    const Case cases[] = {
        { "Zm9vYmFy", "foobar" },
        { "Zm9v\r\nYmFy", "foobar" },
        { " Zm9v YmE= ", "fooba" },
        { "Zm*9v!Yg=\n=", "foob" },
        { "Zm9vYmFyYmF6\r\n", "foobarbaz" },
        { "!!!", "" },
        { "", std::nullopt },
        { "Zm9vYg", std::nullopt },       // unpadded
        { "Zm9vY", std::nullopt },
        { "YQ==YQ==", std::nullopt },     // padding inside
        { "Y===", std::nullopt },
        { "====", std::nullopt },
    };
    for (const Case& c : cases) {
        std::optional<ns::Data> data = Base64::dataWithBase64EncodedString(c.encoded);
        // An empty expectation means both the data and the text decoder must refuse.
        if (c.plain)
            EXPECT_EQ(data, bytes(*c.plain)) << c.encoded;
        else
            EXPECT_EQ(data, std::nullopt) << c.encoded;
        EXPECT_EQ(Base64::base64DecodedString(c.encoded), c.plain) << c.encoded;
    }
    // Bytes that are not UTF-8 decode as data but not as text.
    EXPECT_EQ(Base64::dataWithBase64EncodedString("/w=="), ns::Data { 0xff });
    EXPECT_EQ(Base64::stringWithBase64EncodedString("/w=="), std::nullopt);
    EXPECT_EQ(Base64::base64DecodedString(*Base64::base64EncodedString("中文 text")), "中文 text");
}

}  // namespace
