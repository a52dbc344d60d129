// Prices as exact decimals: what the order ticket computes its band and
// stop bounds with.

#include "trading/QVTradeDecimal.h"

#include <gtest/gtest.h>

namespace {

// Parses both texts, then adds, subtracts and compares the results as text, so value and spelling
// are checked together. "67250.50" plus "20" must print "67270.5", and -1.25 plus +0.25 prints
// "-1", with trailing zeros gone.
TEST(QVTradeDecimalTest, ReadsPriceTextsAndComputesWithoutRounding)
{
    struct Case {
        const char* a;
        const char* b;
        const char* sum;
        const char* difference;
    } cases[] = {
        { "5761", "5", "5766", "5756" },
        { "0.85", "0.01", "0.86", "0.84" },
        { "0.1", "0.2", "0.3", "-0.1" },
        { "5.", ".5", "5.5", "4.5" },
        { "67250.50", "20", "67270.5", "67230.5" },
        { "-1.25", "+0.25", "-1", "-1.5" },
        { "0", "0.000", "0", "0" },
    };
    for (const auto& c : cases) {
        auto a = QVTradeDecimal::fromText(c.a);
        auto b = QVTradeDecimal::fromText(c.b);
        // Asserts, because both results are dereferenced right below.
        ASSERT_TRUE(a && b) << c.a << " " << c.b;
        EXPECT_EQ((*a + *b).stringValue(), c.sum) << c.a << " + " << c.b;
        EXPECT_EQ((*a - *b).stringValue(), c.difference) << c.a << " - " << c.b;
    }
    // Equality goes by value: the number of decimals in the text does not count.
    EXPECT_TRUE(*QVTradeDecimal::fromText("0.30") == *QVTradeDecimal::fromText("0.3"));
    EXPECT_TRUE(*QVTradeDecimal::fromText("0.85") < *QVTradeDecimal::fromText("1"));
    EXPECT_TRUE(*QVTradeDecimal::fromText("5760") > *QVTradeDecimal::fromText("5759.99"));
    EXPECT_TRUE(QVTradeDecimal::fromText("0.0")->isZero());
}

// Spaces, exponents and doubled signs or points are refused whole; no leading part is read as a
// number.
TEST(QVTradeDecimalTest, TextsThatAreNoNumberAreRefused)
{
    for (const char* text : { "", ".", "-", "1..2", "1.2.3", "abc", "5 ", " 5", "1e5", "--1", "12345678901234567890",
             "0.1234567890123456789" /* more digits than it keeps */ })
        EXPECT_FALSE(QVTradeDecimal::fromText(text)) << '"' << text << '"';
    // valueOf turns an unreadable text into zero, so a caller that must tell it from a real 0
    // needs fromText.
    EXPECT_TRUE(QVTradeDecimal::valueOf("x").isZero());
}

}  // namespace
