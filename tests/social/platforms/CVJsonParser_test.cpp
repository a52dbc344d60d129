/*
 * Checks what CVJsonParser accepts, which values it yields and how it reports errors. Most tests
 * hand text to objectWithString, which wants an array or object at the top, while
 * fragmentWithString also takes a bare value. After a failure the result is empty and errorTrace
 * holds the cause first, followed by one error for each enclosing level; the next call starts the
 * trace afresh.
 */
#include "social/platforms/CVJsonParser.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct FailureCase {
    std::string input;
    long code;               // of the innermost error
    std::string description; // of the innermost error
    // Needed for input with no array or object around it, so that the error of the value itself is
    // the one reported.
    bool fragment { false };  // read with fragmentWithString
};

TEST(CVJsonParser, RefusesBrokenTextWithTheInnermostCause)
{
    // The code groups causes while the description tells them apart. Text that ends inside a
    // string is reported in two ways: after a plain character the end counts as control character
    // 0x0 with code 5, but after an escape it is an unexpected end with code 11.
    const FailureCase cases[] = {
        { "[1,]", 9, "Trailing comma disallowed in array" },
        { "{\"a\":1,}", 9, "Trailing comma disallowed in object" },
        { "[01]", 2, "Leading 0 disallowed in number" },
        { "+1", 2, "Leading + disallowed in number", true },
        { "[-]", 2, "No digits after initial minus" },
        { "[1.]", 2, "No digits after decimal point" },
        { "[1e+]", 2, "No digits after exponent" },
        { "[1e999]", 2, "Failed creating decimal instance" },
        { "[1]x", 10, "Garbage after JSON" },
        { "3", 4, "Valid fragment, but not JSON" },
        { "[\"abc", 5, "Unescaped control character '0x0'" },
        { "[\"a\tb\"]", 5, "Unescaped control character '0x9'" },
        { "[\"abc\\n", 11, "Unexpected EOF while parsing string" },
        { "[\"\\x\"]", 8, "Illegal escape sequence '0x78'" },
        { "[\"\\uDC00\"]", 6, "Invalid high character in surrogate pair" },
        { "[\"\\uD800x\"]", 6, "Missing low character in surrogate pair" },
        { "[\"\\uD800\\u0041\"]", 6, "Invalid low surrogate char" },
        { "[\"\\u12G4\"]", 6, "Missing hex digit in quad" },
        { "[\"\xC3\x28\"]", 6, "Broken unicode character" },
        { "[tru]", 3, "Expected 'true'" },
        { "[fals]", 3, "Expected 'false'" },
        { "[nul]", 3, "Expected 'null'" },
        { "[#]", 3, "Unrecognised leading character" },
        { "{1:2}", 3, "Object key string expected" },
        { "{\"a\" 2}", 3, "Expected ':' separating key and value" },
        { "[1 2]", 3, "Expected ',' or ']' after array element" },
        { "{\"a\":1 \"b\":2}", 3, "Expected ',' or '}' after object member" },
        { "[", 11, "End of input while parsing array" },
        { "[1,", 11, "End of input while parsing array" },
        { "{\"a\":1", 11, "End of input while parsing object" },
        { "", 11, "Unexpected end of string", true },
    };
    for (const FailureCase& c : cases) {
        CVJsonParser parser;
        const auto value = c.fragment ? parser.fragmentWithString(c.input) : parser.objectWithString(c.input);
        EXPECT_FALSE(value) << c.input;
        ASSERT_FALSE(parser.errorTrace().empty()) << c.input;
        // The front of the trace is the innermost error, so the outer errors added by enclosing
        // arrays and objects don't matter here.
        EXPECT_EQ(parser.errorTrace().front().code(), c.code) << c.input;
        EXPECT_EQ(parser.errorTrace().front().localizedDescription(), c.description) << c.input;
        EXPECT_EQ(parser.errorTrace().front().domain(), CVJsonBase::kErrorDomain);
    }
}

TEST(CVJsonParser, ErrorsStackFromTheCauseOutwards)
{
    CVJsonParser parser;
    EXPECT_FALSE(parser.objectWithString(R"({"list":[1,{"k":tx}]})"));
    std::vector<std::string> trace;
    for (const ns::Error& error : parser.errorTrace())
        trace.push_back(error.localizedDescription());
    // Four errors for one bad value: the word itself, then the member k, the array and the member
    // list, each added as the parser backs out.
    EXPECT_EQ(trace, (std::vector<std::string> { "Expected 'true'", "Object value expected for key: k",
                                                 "Expected value while parsing array", "Object value expected for key: list" }));
    // Each error carries the one before it.
    ASSERT_NE(parser.errorTrace()[1].underlyingError(), nullptr);
    EXPECT_EQ(parser.errorTrace()[1].underlyingError()->localizedDescription(), "Expected 'true'");

    EXPECT_FALSE(parser.objectWithString(std::nullopt));
    // Absent text gives a single error, and the four from the call before are gone.
    ASSERT_EQ(parser.errorTrace().size(), 1u);
    EXPECT_EQ(parser.errorTrace()[0].code(), 12);

    // A new call starts a new trace.
    EXPECT_TRUE(parser.objectWithString("[]"));
    EXPECT_TRUE(parser.errorTrace().empty());
}

TEST(CVJsonParser, ReadsValuesStringsAndNumbers)
{
    CVJsonParser parser;
    auto value = parser.objectWithString(
        " {\"s\":\"a\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\uD83D\\uDE00\xE4\xB8\xAD\", \"t\":true, \"f\":false, \"n\":null,"
        " \"a\":[], \"o\":{}, \"k\":1, \"k\":2} ");
    ASSERT_TRUE(value) << parser.errorTraceDescription();
    // The escaped pair D83D DE00 joins to U+1F600, four bytes in UTF-8, while the raw bytes at the
    // end are copied as they are.
    EXPECT_EQ((*value)["s"], "a\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80\xE4\xB8\xAD");
    EXPECT_EQ((*value)["t"], true);
    EXPECT_EQ((*value)["f"], false);
    EXPECT_TRUE((*value)["n"].is_null());
    EXPECT_TRUE((*value)["a"].is_array() && (*value)["a"].empty());
    EXPECT_TRUE((*value)["o"].is_object() && (*value)["o"].empty());
    // A later equal key replaces the earlier value in its place.
    EXPECT_EQ((*value)["k"], 2);
    // Eight members were written, but "k" came twice, which leaves seven.
    EXPECT_EQ(value->size(), 7u);
    EXPECT_EQ(value->begin().key(), "s");

    // Also in a large object.
    std::string large = "{";
    // Keys repeat after 30, so k0 to k9 are written twice: k5 gets 5 and then 35. k3 gets 3, 33
    // and finally 99, yet keeps its place as the fourth key.
    for (int i = 0; i < 40; ++i)
        large += "\"k" + std::to_string(i % 30) + "\":" + std::to_string(i) + ",";
    large += "\"k3\":99}";
    auto merged = parser.objectWithString(large);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->size(), 30u);
    EXPECT_EQ((*merged)["k3"], 99);
    EXPECT_EQ((*merged)["k5"], 35);
    EXPECT_EQ(std::next(merged->begin(), 3).key(), "k3");

    // The last scalar surrogate pair the escape allows.
    auto edge = parser.objectWithString(R"(["\uD800\uDFFF"])");
    ASSERT_TRUE(edge);
    // The pair gives 0x10000 + 0x3FF, which is U+103FF.
    EXPECT_EQ((*edge)[0], "\xF0\x90\x8F\xBF");

    auto numbers = parser.objectWithString(
        "[0, -0, 9223372036854775807, -9223372036854775808, 18446744073709551615, 18446744073709551616,"
        " 0.1, 1.5e3, -2E-2, 1e-400]");
    ASSERT_TRUE(numbers) << parser.errorTraceDescription();
    EXPECT_EQ((*numbers)[0].get<std::int64_t>(), 0);
    EXPECT_EQ((*numbers)[2].get<std::int64_t>(), INT64_MAX);
    EXPECT_EQ((*numbers)[3].get<std::int64_t>(), INT64_MIN);
    // Too large for a signed integer but still exact as an unsigned one. The next number is larger
    // by one, fits neither, and becomes a double.
    EXPECT_EQ((*numbers)[4].get<std::uint64_t>(), UINT64_MAX);
    EXPECT_DOUBLE_EQ((*numbers)[5].get<double>(), 18446744073709551616.0);
    EXPECT_DOUBLE_EQ((*numbers)[6].get<double>(), 0.1);
    EXPECT_DOUBLE_EQ((*numbers)[7].get<double>(), 1500);
    EXPECT_DOUBLE_EQ((*numbers)[8].get<double>(), -0.02);
    // Too small for a double, so it reads as zero, whereas the overflowing 1e999 is refused above.
    EXPECT_DOUBLE_EQ((*numbers)[9].get<double>(), 0);
}

TEST(CVJsonParser, InputEndsAtTheFirstZeroByte)
{
    CVJsonParser parser;
    // The length is given because a plain literal would end at the first zero: 10 characters of
    // JSON and 6 zero bytes.
    const std::string padded("{\"st\":200}\0\0\0\0\0\0", 16);
    auto value = parser.objectWithString(padded);
    ASSERT_TRUE(value);
    EXPECT_EQ((*value)["st"], 200);
    // Without the stop at the zero byte, the rest would count as garbage after the value.
    EXPECT_TRUE(parser.fragmentWithString(std::string("1\0garbage", 9)));
}

TEST(CVJsonParser, NestingIsLimitedAndNeverExhaustsTheStack)
{
    auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    CVJsonParser parser;
    EXPECT_TRUE(parser.objectWithString(nested(512)));
    EXPECT_FALSE(parser.objectWithString(nested(513)));
    EXPECT_EQ(parser.errorTrace().front().code(), 7);
    // One error for the limit and 512 for the arrays around it.
    EXPECT_EQ(parser.errorTrace().size(), 513u);  // the limit, then each enclosing array

    // Without the limit, depth is bounded by memory only.
    parser.setMaxDepth(0);
    // Zero switches the limit off, so the depth refused above now passes.
    EXPECT_TRUE(parser.objectWithString(nested(513)));
    // Parsing and freeing a value this deep would overflow the stack if each level took a
    // recursive call.
    EXPECT_TRUE(parser.objectWithString(nested(200000)));
    // Its trace, as deep as the input, is also freed without deep recursion.
    EXPECT_FALSE(parser.objectWithString(std::string(200000, '[')));
    EXPECT_EQ(parser.errorTrace().front().code(), 11);
}

}  // namespace
