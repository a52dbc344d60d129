/*
 * Pins down the JSON writer's output byte for byte, the errors it reports and its agreement with
 * the parser. Each test builds or parses a value, passes it to a writer whose settings stay in
 * force from call to call, and compares the whole text, so key order, escapes and spacing all
 * count. After a refusal the result is empty and errorTrace() holds the reasons for that call
 * alone.
 */
#include "social/platforms/CVJsonParser.h"
#include "social/platforms/CVJsonWriter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(CVJsonWriter, WritesCompactTextInStoredOrder)
{
    CVJsonValue value = CVJsonValue::object();
    value["z"] = "tab\there\x01 \"q\" back\\slash /\xE4\xB8\xAD";
    value["a"] = { 1, -2, 1.5, true, false, nullptr, CVJsonValue::array(), CVJsonValue::object() };
    value["m"] = std::uint64_t(UINT64_MAX);
    CVJsonWriter writer;
    EXPECT_EQ(writer.stringWithObject(value),
              "{\"z\":\"tab\\there\\u0001 \\\"q\\\" back\\\\slash /\xE4\xB8\xAD\",\"a\":[1,-2,1.5,true,false,null,[],{}],"
              "\"m\":18446744073709551615}");
}

TEST(CVJsonWriter, SortsKeysAndWritesReadableText)
{
    CVJsonValue value = CVJsonValue::object();
    value["b"] = { 1, 2 };
    value["a"] = { { "y", CVJsonValue::object() }, { "x", "v" } };
    CVJsonWriter writer;
    writer.setSortKeys(true);
    EXPECT_EQ(writer.stringWithObject(value), R"({"a":{"x":"v","y":{}},"b":[1,2]})");
    writer.setHumanReadable(true);
    EXPECT_EQ(writer.stringWithObject(value),
              "{\n  \"a\" : {\n    \"x\" : \"v\",\n    \"y\" : {}\n  },\n  \"b\" : [\n    1,\n    2\n  ]\n}");
    EXPECT_EQ(writer.stringWithObject(CVJsonValue::object()), "{}");
}

TEST(CVJsonWriter, RefusesWhatJsonCannotHold)
{
    CVJsonWriter writer;
    EXPECT_FALSE(writer.stringWithObject("text"));
    EXPECT_EQ(writer.errorTrace().front().code(), 4);
    EXPECT_EQ(writer.stringWithFragment("text"), "\"text\"");

    CVJsonValue value = { { "n", NAN } };
    EXPECT_FALSE(writer.stringWithObject(value));
    // The trace runs from the innermost failure outwards: entry 0 is the bad number itself, entry
    // 1 the key that held it. The size is asserted first because both entries are indexed.
    ASSERT_EQ(writer.errorTrace().size(), 2u);
    EXPECT_EQ(writer.errorTrace()[0].code(), 1);
    EXPECT_EQ(writer.errorTrace()[1].localizedDescription(), "Unsupported value for key n in object");

    CVJsonValue deep = CVJsonValue::array();
    CVJsonValue* inner = &deep;
    // Puts one array inside another 512 times, which gives 513 levels with the outermost. Each
    // array gets a single child, so no later insertion moves the element that inner points to.
    for (int i = 0; i < 512; ++i)
        inner = &inner->emplace_back(CVJsonValue::array());
    EXPECT_FALSE(writer.stringWithObject(deep));
    EXPECT_EQ(writer.errorTrace().front().code(), 7);
    // A depth of 0 means no limit, so the same value is now written.
    writer.setMaxDepth(0);
    EXPECT_TRUE(writer.stringWithObject(deep));
}

TEST(CVJsonWriter, WhatIsWrittenReadsBackTheSame)
{
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so its digits survive only if
    // integers stay integers in both directions.
    const std::string text = R"({"s":"\u0001\n\"é😀","n":[0,-1,0.25,1e+20,9007199254740993],"o":{"t":true,"z":null}})";
    CVJsonParser parser;
    auto value = parser.objectWithString(text);
    ASSERT_TRUE(value);
    CVJsonWriter writer;
    auto written = writer.stringWithObject(*value);
    ASSERT_TRUE(written);
    EXPECT_EQ(parser.objectWithString(*written), value);
    EXPECT_EQ(*written, R"({"s":"\u0001\n\"é😀","n":[0,-1,0.25,1e+20,9007199254740993],"o":{"t":true,"z":null}})");
    // A negative zero, written or too small to hold, is a zero: "-0" would
    // read back as the integer 0 and write another text.
    for (const char* zero : { "[-0.0]", "[-1e-616]" }) {
        auto number = parser.fragmentWithString(zero);
        ASSERT_TRUE(number) << zero;
        EXPECT_EQ(writer.stringWithFragment(*number).value_or("(none)"), "[0]") << zero;
    }
}

}  // namespace
