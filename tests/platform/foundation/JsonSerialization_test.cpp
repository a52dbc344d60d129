/*
 * Checks reading JSON text into ns::Value and writing it back, with most attention to what is
 * refused. Reading failures are expected as an empty result plus an ns::Error with code 3840,
 * writing failures with code 3852. The malformed cases also fix the wording and the byte position,
 * so a change in how errors are located shows up here.
 */
#include "platform/foundation/JsonSerialization.h"

#include <gtest/gtest.h>

#include <cmath>

using ns::JsonSerialization;

TEST(JsonSerialization, TopLevelFragmentsNeedTheOption)
{
    // The spaces around 2.5 show that surrounding whitespace does not change what counts as a
    // fragment.
    for (const char* text : { "1", "\"x\"", "true", "null", " 2.5 " }) {
        ns::Error error;
        EXPECT_FALSE(JsonSerialization::JSONObjectWithData(std::string_view(text), 0, &error)) << text;
        EXPECT_EQ(error.domain(), ns::Error::kCocoaDomain);
        EXPECT_EQ(error.code(), 3840);

        // The same text must succeed with the option set, so the refusal above was due to the
        // missing option and not to the text.
        auto fragment = JsonSerialization::JSONObjectWithData(std::string_view(text), JsonSerialization::FragmentsAllowed);
        ASSERT_TRUE(fragment) << text;
        EXPECT_EQ(*fragment, ns::Value::parse(text));
    }
    EXPECT_TRUE(JsonSerialization::JSONObjectWithData(std::string_view("[]")));
    EXPECT_TRUE(JsonSerialization::JSONObjectWithData(std::string_view(" {} ")));
}

TEST(JsonSerialization, MalformedInputIsAnErrorNamingThePosition)
{
    // Input is a std::string with an explicit length where it holds a NUL; built from a bare
    // literal it would end at that NUL and the case would test nothing.
    struct Case {
        std::string input;
        std::string description;
    };
    // Positions count bytes from zero. In "[1,]" the bracket at 3 is where a value was due. For
    // the bytes C3 28 the position is 5, that of the byte that fails to continue the character,
    // not of the one that starts it. When input has two faults the earlier one is named: the last
    // row reports 3, not the NUL at 4.
    const Case cases[] = {
        { "", "No value." },
        { "{\"a\":1} x", "Garbage at end around character 8." },
        { "[1,]", "Invalid value around character 3." },
        { "[\"ab\xC3\x28\"]", "Unable to convert data to string around character 5." },
        { "[\"\xED\xA0\x80\"]", "Unable to convert data to string around character 3." },  // a surrogate
        { "[1, \xFF]", "Invalid value around character 4." },
        { "{\"a\" 1}", "Invalid value around character 5." },
        { "[1", "Unexpected end of data around character 2." },
        // A raw NUL is never JSON, though the library would stop reading there.
        { std::string("{\"a\":1}\0garbage", 15), "Garbage at end around character 7." },
        { std::string("[1\0]", 4), "Invalid value around character 2." },
        { std::string("[\"a\0\"]", 6), "Invalid value around character 3." },
        { std::string("\0", 1), "Invalid value around character 0." },
        { std::string("[1,]\0", 5), "Invalid value around character 3." },
    };
    for (const auto& c : cases) {
        ns::Error error;
        EXPECT_FALSE(JsonSerialization::JSONObjectWithData(c.input, JsonSerialization::FragmentsAllowed, &error)) << c.input;
        EXPECT_EQ(error.code(), 3840) << c.input;
        EXPECT_EQ(error.localizedDescription(), c.description) << c.input;
    }
}

TEST(JsonSerialization, NumbersAndStringsKeepTheirKinds)
{
    // 1e2 is a whole number but counts as real because it is written with an exponent. The escaped
    // slash reads back as a plain one.
    auto value = JsonSerialization::JSONObjectWithData(std::string_view(
        R"({"int": 12, "neg": -3, "big": 9007199254740993, "real": 1.5, "exp": 1e2, "yes": true, "no": false,
            "text": "\u4e2d\u00e9\/\n", "nothing": null})"));
    ASSERT_TRUE(value);
    const ns::Value& v = *value;
    EXPECT_TRUE(v["int"].is_number_integer());
    EXPECT_EQ(v["neg"].get<long long>(), -3);
    // This is 2^53 + 1, which a double would turn into 9007199254740992.
    EXPECT_EQ(v["big"].get<long long>(), 9007199254740993LL);  // not rounded through a double
    EXPECT_TRUE(v["real"].is_number_float());
    EXPECT_TRUE(v["exp"].is_number_float());
    EXPECT_TRUE(v["yes"].is_boolean());
    EXPECT_FALSE(v["no"].get<bool>());
    EXPECT_EQ(v["text"], "中é/\n");
    EXPECT_TRUE(v["nothing"].is_null());
}

TEST(JsonSerialization, HostileNestingIsRefused)
{
    // Gives depth opening brackets and as many closing ones, so a depth of 2 is "[[]]": valid JSON
    // whose only fault can be its nesting.
    auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(JsonSerialization::JSONObjectWithData(nested(JsonSerialization::kMaxDepth)));
    // One level past the limit fixes the boundary; a million levels must end in the same ordinary
    // error.
    for (std::size_t depth : { JsonSerialization::kMaxDepth + 1, std::size_t(1'000'000) }) {
        ns::Error error;
        EXPECT_FALSE(JsonSerialization::JSONObjectWithData(nested(depth), 0, &error));
        EXPECT_EQ(error.code(), 3840);
    }
}

TEST(JsonSerialization, WritesWhatItReadsBack)
{
    ns::Value value = { { "zeta", 1 }, { "alpha", { 1.25, "a/b \"q\" 中", true, nullptr } }, { "mid", { { "k", -7 } } } };
    for (unsigned options : { 0u, unsigned(JsonSerialization::PrettyPrinted) }) {
        auto text = JsonSerialization::dataWithJSONObject(value, options);
        ASSERT_TRUE(text);
        // Keys come out sorted, although zeta was put in first.
        EXPECT_LT(text->find("alpha"), text->find("zeta"));
        // The slash is written bare, not as an escaped one.
        EXPECT_NE(text->find("a/b"), std::string::npos);
        EXPECT_EQ(JsonSerialization::JSONObjectWithData(*text), value);
    }
    EXPECT_EQ(JsonSerialization::dataWithJSONObject(ns::Value { { "b", 1 }, { "a", "x" } }), R"({"a":"x","b":1})");
}

TEST(JsonSerialization, ValuesJsonCannotCarryAreRefused)
{
    // Binary data, NaN and infinity have no JSON form, and being inside a dictionary or list does
    // not hide them.
    for (const ns::Value& value : { ns::Value { { "d", ns::makeData({ 1, 2 }) } }, ns::Value { NAN }, ns::Value::array({ INFINITY }) }) {
        ns::Error error;
        EXPECT_FALSE(JsonSerialization::dataWithJSONObject(value, 0, &error));
        EXPECT_EQ(error.code(), 3852);
    }
}
