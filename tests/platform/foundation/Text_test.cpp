/*
 * Runs the string helpers of ns over fixed inputs and compares exact results, from number parsing,
 * UTF-16 and grapheme slicing and UTF-8 checks to trimming, case mapping, percent escaping and
 * hex. Where there are many inputs, a table of rows goes through one loop that prints the row's
 * text on failure, so a new case is one more row. The tests share no state and need no order.
 * Unusable input has a different outcome in each family: numbers become zero, damaged text gets a
 * substitute character, and the decoders return an empty optional.
 */
#include "platform/foundation/Text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

TEST(Text, NumbersFromText)
{
    struct Case {
        const char* text;
        int i;
        long long ll;
        double d;
        bool b;
    };
    // Leading whitespace is skipped, the longest numeric prefix is read and the rest is ignored.
    // Integers stop at the first non-digit, so "1e3" is 1 as an integer but 1000 as a double, and
    // "1e" is 1 in both because its exponent has no digits. Integers out of range clamp:
    // "2147483648" gives INT_MAX as an int while the long long keeps the exact value.
    const Case cases[] = {
        { "123", 123, 123, 123, true },
        { "  12.5abc", 12, 12, 12.5, true },
        { "\t\n -7 apples", -7, -7, -7, true },
        { "+42", 42, 42, 42, true },
        { "abc", 0, 0, 0, false },
        { "", 0, 0, 0, false },
        { "-", 0, 0, 0, false },
        { ".5", 0, 0, 0.5, false },
        { "5.", 5, 5, 5, true },
        { "1e3", 1, 1, 1000, true },
        { "1e", 1, 1, 1, true },
        { "2.5E-2x", 2, 2, 0.025, true },
        { "-0", 0, 0, -0.0, false },
        { "007", 7, 7, 7, true },
        { "YES", 0, 0, 0, true },
        { "true", 0, 0, 0, true },
        { "NO", 0, 0, 0, false },
        { "0.5", 0, 0, 0.5, false },
        { "-1", -1, -1, -1, true },
        { "\xE3\x80\x80" "8", 8, 8, 8, true },  // ideographic space
        { "2147483647", INT_MAX, 2147483647LL, 2147483647.0, true },
        { "2147483648", INT_MAX, 2147483648LL, 2147483648.0, true },
        { "-2147483649", INT_MIN, -2147483649LL, -2147483649.0, true },
        { "99999999999999999999", INT_MAX, LLONG_MAX, 1e20, true },
        { "-99999999999999999999", INT_MIN, LLONG_MIN, -1e20, true },
        { "1700000000123", INT_MAX, 1700000000123LL, 1700000000123.0, true },
        { "1e999", 1, 1, HUGE_VAL, true },
        { "1e-999", 1, 1, 0, true },
        { "inf", 0, 0, 0, false },
        { "0x1A", 0, 0, 0, false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ns::intValue(c.text), c.i) << '"' << c.text << '"';
        EXPECT_EQ(ns::longLongValue(c.text), c.ll) << '"' << c.text << '"';
        EXPECT_EQ(ns::integerValue(std::string(c.text)), c.ll) << '"' << c.text << '"';
        // This comparison allows a few units in the last place and treats -0.0 and 0.0 as equal;
        // an overflow such as "1e999" must give infinity.
        EXPECT_DOUBLE_EQ(ns::doubleValue(c.text), c.d) << '"' << c.text << '"';
        // The boolean does not follow the double: "0.5" is false although its double is 0.5, and
        // "1e-999" is true although its double is 0.
        EXPECT_EQ(ns::boolValue(c.text), c.b) << '"' << c.text << '"';
    }
    EXPECT_FLOAT_EQ(ns::floatValue("3.25kg"), 3.25f);
}

TEST(Text, Utf16LengthAndSubstring)
{
    const std::string text = "a中😀b";  // 1 + 1 + 2 + 1 UTF-16 units
    EXPECT_EQ(ns::utf16Length(text), 5u);
    EXPECT_EQ(ns::utf16Length(""), 0u);
    EXPECT_EQ(ns::utf16Length("黄金TD"), 4u);

    // The arguments are a start and a length, both in UTF-16 units. Start 1 with length 3 covers
    // units 1 to 3, which are 中 and both halves of the emoji.
    EXPECT_EQ(ns::utf16Substring(text, 0, 2), "a中");
    EXPECT_EQ(ns::utf16Substring(text, 1, 3), "中😀");
    // A boundary inside the emoji's surrogate pair leaves the emoji out.
    EXPECT_EQ(ns::utf16SubstringTo(text, 3), "a中");
    // Unit 3 is the second half of the emoji, so the result begins at the next whole character.
    EXPECT_EQ(ns::utf16SubstringFrom(text, 3), "b");
    // The range holds nothing but half a pair, which leaves an empty string.
    EXPECT_EQ(ns::utf16Substring(text, 3, 1), "");
    // Ranges past the end are clamped.
    EXPECT_EQ(ns::utf16SubstringFrom(text, 4), "b");
    EXPECT_EQ(ns::utf16SubstringFrom(text, 99), "");
    // A start of 2 plus a length of 999 runs far past the 5 units and is cut at the end of the
    // text.
    EXPECT_EQ(ns::utf16Substring(text, 2, 999), "😀b");

    EXPECT_EQ(ns::toUtf16(text).size(), 5u);
    EXPECT_EQ(ns::fromUtf16(ns::toUtf16(text)), text);
    // Half a pair has no UTF-8 form, so it becomes U+FFFD, whose bytes are EF BF BD.
    EXPECT_EQ(ns::fromUtf16(u"\xD83D"), "\xEF\xBF\xBD");  // a lone surrogate
}

TEST(Text, GraphemeClustersAreCountedAndKeptWhole)
{
    struct Row {
        const char* text;
        std::size_t count;
        std::size_t keep;
        const char* prefix;
    };
    // Here count is the number of clusters in the whole text, and keep is how many the prefix may
    // hold. A keep of 0 gives an empty string, and a keep above the count, such as 9 for "ab",
    // gives the whole text.
    const Row rows[] = {
        { "", 0, 3, "" },
        { "a中b", 3, 2, "a中" },
        { "e\u0301x", 2, 1, "e\u0301" },                  // a letter with its combining accent
        { "👨‍👩‍👧x", 2, 1, "👨‍👩‍👧" },                        // a family joined from five code points
        { "🇨🇳🇯🇵", 2, 1, "🇨🇳" },                           // flags: regional-indicator pairs
        { "👍🏽👍", 2, 1, "👍🏽" },                             // an emoji with its skin tone
        { "ab", 2, 0, "" },
        { "ab", 2, 9, "ab" },
        { "a\xff\xfe" "b", 4, 2, "a\xff" },                  // each invalid byte stands alone
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ns::graphemeCount(row.text), row.count) << row.text;
        EXPECT_EQ(ns::graphemePrefix(row.text, row.keep), row.prefix) << row.text;
    }
}

TEST(Text, Utf8Validation)
{
    EXPECT_TRUE(ns::isValidUtf8("plain 中文 😀"));
    EXPECT_FALSE(ns::isValidUtf8("\xC0\xAF"));          // overlong '/'
    EXPECT_FALSE(ns::isValidUtf8("\xED\xA0\x80"));      // a surrogate
    EXPECT_FALSE(ns::isValidUtf8("\xF4\x90\x80\x80"));  // above U+10FFFF
    EXPECT_FALSE(ns::isValidUtf8("ab\xE4\xB8"));        // cut short
    // The literal is split because a hex escape takes every hex digit that follows, and "b" is
    // one. The single bad byte turns into one U+FFFD and its neighbours stay.
    EXPECT_EQ(ns::sanitizedUtf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    // Invalid bytes never make a substring invalid.
    EXPECT_TRUE(ns::isValidUtf8(ns::utf16Substring("中\xE4\xB8", 0, 1)));
}

TEST(Text, TrimSplitJoinReplace)
{
    // Newlines are not in this set, so the final one stops the trimming and also protects the
    // space before it.
    EXPECT_EQ(ns::trimWhitespace("  \tabc \n"), "abc \n");
    EXPECT_EQ(ns::trimWhitespaceAndNewlines("\r\n\x20 abc\xE3\x80\x80\n"), "abc");
    EXPECT_EQ(ns::trimWhitespaceAndNewlines(" \n "), "");
    EXPECT_EQ(ns::trimCharacters("--a-b--", "-"), "a-b");

    EXPECT_EQ(ns::split("SGE|AU9999,SGE|AG", ","), (std::vector<std::string> { "SGE|AU9999", "SGE|AG" }));
    // Empty fields are kept, so three separators give four pieces; by the same rule an empty text
    // gives one empty piece, not an empty list.
    EXPECT_EQ(ns::split("a,,b,", ","), (std::vector<std::string> { "a", "", "b", "" }));
    EXPECT_EQ(ns::split("", ","), (std::vector<std::string> { "" }));
    EXPECT_EQ(ns::join({ "A", "B", "C" }, "|"), "A|B|C");
    EXPECT_EQ(ns::join({}, "|"), "");

    EXPECT_EQ(ns::replaceAll("Tue Jun Jun", "Jun", "06"), "Tue 06 06");
    // The search goes on after the inserted text. Scanning the replacement again would find a new
    // "a" each time and never end.
    EXPECT_EQ(ns::replaceAll("aaa", "a", "aa"), "aaaaaa");
    // An empty search string matches nowhere, so the text comes back unchanged.
    EXPECT_EQ(ns::replaceAll("abc", "", "x"), "abc");
    EXPECT_TRUE(ns::hasPrefix("list.php?x", "list.php"));
    EXPECT_TRUE(ns::hasSuffix("icon.png", ".png"));
    EXPECT_FALSE(ns::hasSuffix("a", "abc"));
    EXPECT_TRUE(ns::contains("黄金延期", "延期"));
}

TEST(Text, Case)
{
    EXPECT_EQ(ns::asciiLowercase("ABCdef中"), "abcdef中");
    EXPECT_EQ(ns::asciiUppercase("abc"), "ABC");
    EXPECT_EQ(ns::lowercase("ÄÖÜ ABC"), "äöü abc");
    // Full case mapping can change the number of characters: six letters become seven here, so
    // callers cannot convert in place.
    EXPECT_EQ(ns::uppercase("straße"), "STRASSE");
    EXPECT_TRUE(ns::equalsIgnoringCase("Content-Type", "content-type"));
    EXPECT_TRUE(ns::equalsIgnoringCase("ÄB", "äb"));
    EXPECT_FALSE(ns::equalsIgnoringCase("abc", "abd"));
    // Plain byte order would put "Banana" first, since 'B' is 0x42 and 'a' is 0x61.
    EXPECT_LT(ns::compareIgnoringCase("apple", "Banana"), 0);
}

TEST(Text, Ascii)
{
    EXPECT_TRUE(ns::isAscii("abc 123"));
    EXPECT_FALSE(ns::isAscii("café"));
    EXPECT_EQ(ns::asciiLossy("café"), "cafe");
    // A character without an ASCII base letter costs one '?' however many bytes it has: two
    // characters of three bytes each give two marks.
    EXPECT_EQ(ns::asciiLossy("pw中文"), "pw??");
    EXPECT_EQ(ns::asciiLossy("a\xFF"), "a?");
    auto latin = ns::transliterateToAscii("Brenmoor/1.0 (中文; iOS 6.1)");
    ASSERT_TRUE(latin.has_value());
    EXPECT_TRUE(ns::isAscii(*latin));
    EXPECT_EQ(*latin, "Brenmoor/1.0 (zhong wen; iOS 6.1)");
}

TEST(Text, PercentEscaping)
{
    struct Case {
        const char* text;
        const char* leave;
        const char* force;
        const char* want;
    };
    // Escaping works on UTF-8 bytes and writes upper-case hex, so 中, stored as E4 B8 AD, becomes
    // three escapes. The second column lists characters to leave alone, the third lists legal
    // characters to escape anyway.
    const Case cases[] = {
        // Only characters that are not legal in a URL are escaped by default.
        { "custom.php?excode=custom&code=SGE|AU,SGE|AG", "", "", "custom.php?excode=custom&code=SGE%7CAU,SGE%7CAG" },
        { "a b\"<>\\^`{|}", "", "", "a%20b%22%3C%3E%5C%5E%60%7B%7C%7D" },
        { "中", "", "", "%E4%B8%AD" },
        { "😀", "", "", "%F0%9F%98%80" },
        { "100%", "", "", "100%" },  // '%' is legal: not escaped again
        { "\x7F\t", "", "", "%7F%09" },
        // Query values of the request serializer: reserved characters forced.
        { "a b&c=d/é", "", ":/?&=;+!@#$()',*", "a%20b%26c%3Dd%2F%C3%A9" },
        { "a[b].c", "[].", ":/?&=;+!@#$()',*", "a[b].c" },
        // leaveUnescaped exempts illegal characters (here the space and '|').
        { "a b|c", " |", "", "a b|c" },
        // forceEscape only matters for legal characters; leave wins nothing over it.
        { "~-_.", "", "~", "%7E-_." },
        { "\xFF", "", "", "%FF" },  // invalid UTF-8 byte by byte
    };
    for (const Case& c : cases)
        EXPECT_EQ(ns::percentEscape(c.text, c.leave, c.force), c.want) << c.text;

    // Both cases of hex digits are accepted, and '+' stays a plus sign instead of turning into a
    // space.
    EXPECT_EQ(ns::percentUnescape("a%20b%2fc%E4%B8%AD+"), "a b/c中+");
    EXPECT_EQ(ns::percentUnescape("plain"), "plain");
    EXPECT_EQ(ns::percentUnescape("bad%2"), std::nullopt);
    EXPECT_EQ(ns::percentUnescape("bad%zz"), std::nullopt);
    EXPECT_EQ(ns::percentUnescape("%FF"), std::nullopt);  // not UTF-8
    const std::string round = "价格 & change=+1.5%";
    // The force list has to include '%', which is left alone by default. Without it the text would
    // end in a bare '%', and unescaping would return an empty optional.
    EXPECT_EQ(ns::percentUnescape(ns::percentEscape(round, "", ":/?&=;+!@#$()',*%")), round);
}

TEST(Text, Hex)
{
    const unsigned char bytes[] = { 0x00, 0x9F, 0xAB, 0xFF };
    EXPECT_EQ(ns::hexEncode(bytes, sizeof bytes), "009fabff");
    EXPECT_EQ(ns::hexEncode(bytes, sizeof bytes, true), "009FABFF");
    EXPECT_EQ(ns::hexEncode(std::string_view("AB")), "4142");
    // The length is given because the first byte is zero; a string built from the pointer alone
    // would be empty.
    EXPECT_EQ(ns::hexDecode("009fABff"), std::string("\x00\x9F\xAB\xFF", 4));
    // Two digits make one byte, so an odd number of digits is refused as a whole.
    EXPECT_EQ(ns::hexDecode("abc"), std::nullopt);
    EXPECT_EQ(ns::hexDecode("zz"), std::nullopt);
}
