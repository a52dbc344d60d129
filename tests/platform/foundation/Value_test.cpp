/*
 * Covers the free functions that read an ns::Value of unknown kind without throwing: number and
 * boolean conversion, the printed description, key lookup and raw bytes. A value of the wrong kind
 * gives a zero, a fallback, a null pointer or empty data, so callers need not test the kind first.
 */
#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

#include <climits>

TEST(Value, NumericValuesByKind)
{
    struct Case {
        ns::Value v;
        int i;
        long long ll;
        double d;
        bool b;
    };
    // Strings are read by their numeric prefix. Doubles are cut towards zero, so -2.9 gives -2,
    // and numbers too large for the target clamp: 5000000000 is INT_MAX as an int but exact as a
    // long long. Null and containers count as zero, even an array that holds a 1.
    const Case cases[] = {
        { "1234.5", 1234, 1234, 1234.5, true },
        { " -3x", -3, -3, -3, true },
        { "abc", 0, 0, 0, false },
        { 42, 42, 42, 42, true },
        { 2.9, 2, 2, 2.9, true },
        { -2.9, -2, -2, -2.9, true },
        { 1e30, INT_MAX, LLONG_MAX, 1e30, true },
        { 5000000000LL, INT_MAX, 5000000000LL, 5e9, true },
        { 18446744073709551615ULL, INT_MAX, LLONG_MAX, 18446744073709551615.0, true },
        { true, 1, 1, 1, true },
        { false, 0, 0, 0, false },
        { nullptr, 0, 0, 0, false },
        { ns::Value::array({ 1 }), 0, 0, 0, false },
        { ns::Value::object(), 0, 0, 0, false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ns::intValue(c.v), c.i) << c.v.dump();
        EXPECT_EQ(ns::integerValue(c.v), c.ll) << c.v.dump();
        EXPECT_EQ(ns::longLongValue(c.v), c.ll) << c.v.dump();
        EXPECT_DOUBLE_EQ(ns::doubleValue(c.v), c.d) << c.v.dump();
        EXPECT_EQ(ns::boolValue(c.v), c.b) << c.v.dump();
    }
}

TEST(Value, Descriptions)
{
    EXPECT_EQ(ns::description("as is \"x\""), "as is \"x\"");
    EXPECT_EQ(ns::description(7), "7");
    EXPECT_EQ(ns::description(-7), "-7");
    EXPECT_EQ(ns::description(1.5), "1.5");
    EXPECT_EQ(ns::description(0.1), "0.1");
    // Doubles print in a short form: a whole number loses its fraction, and very large or small
    // ones switch to an exponent.
    EXPECT_EQ(ns::description(3.0), "3");
    EXPECT_EQ(ns::description(-0.0), "-0");
    EXPECT_EQ(ns::description(100000.0), "100000");
    EXPECT_EQ(ns::description(1234.5678), "1234.5678");
    EXPECT_EQ(ns::description(1e20), "1e+20");
    EXPECT_EQ(ns::description(0.00001), "1e-05");
    EXPECT_EQ(ns::description(true), "1");
    EXPECT_EQ(ns::description(nullptr), "<null>");
    // Bytes are printed as hex in groups of four, so the fifth starts a new group.
    EXPECT_EQ(ns::description(ns::makeData({ 1, 2, 3, 4, 0xab })), "<01020304 ab>");

    const ns::Value list = { 1, "two words", ns::Value::array({ "x" }), ns::Value::object() };
    // Each level indents by four spaces. Inside a container a string is quoted when it has a space
    // or a non-ASCII character, while x and 285.50 stay bare; a string on its own, as in the first
    // check, is never quoted.
    EXPECT_EQ(ns::description(list), "(\n    1,\n    \"two words\",\n    (\n        x\n    ),\n    {\n    }\n)");
    const ns::Value row = { { "Code", "AU9999" }, { "Last", "285.50" }, { "Name", "黄金" } };
    EXPECT_EQ(ns::description(row), "{\n    Code = AU9999;\n    Last = 285.50;\n    Name = \"黄金\";\n}");
    EXPECT_EQ(ns::description(ns::Value::array()), "(\n)");
}

TEST(Value, LookupsNeverThrow)
{
    const ns::Value row = { { "Code", "AU9999" }, { "Decimal", 2 } };
    EXPECT_EQ(ns::stringForKey(row, "Code"), "AU9999");
    // A value of another kind gets the fallback and is not converted, unlike in description().
    EXPECT_EQ(ns::stringForKey(row, "Decimal", "?"), "?");  // not a string
    EXPECT_EQ(ns::stringForKey(row, "Missing", "-"), "-");
    EXPECT_EQ(ns::stringForKey(ns::Value("text"), "Code"), "");
    EXPECT_EQ(ns::stringForKey(nullptr, "Code", "x"), "x");
    // This must stop the test on null, because the next line dereferences the result.
    ASSERT_NE(ns::find(row, "Decimal"), nullptr);
    EXPECT_EQ(*ns::find(row, "Decimal"), 2);
    EXPECT_EQ(ns::find(row, "Missing"), nullptr);
    // Keys do not act as array indexes, so "0" finds nothing in a list.
    EXPECT_EQ(ns::find(ns::Value::array({ 1 }), "0"), nullptr);
}

TEST(Value, Data)
{
    const ns::Data bytes = { 0, 1, 254, 255 };
    const ns::Value v = ns::makeData(bytes);
    EXPECT_TRUE(v.is_binary());
    EXPECT_EQ(ns::dataOf(v), bytes);
    // Text is not taken for bytes, even when it looks like hex.
    EXPECT_TRUE(ns::dataOf(ns::Value("0001")).empty());
    EXPECT_TRUE(ns::dataOf(ns::makeData({})).empty());
}
