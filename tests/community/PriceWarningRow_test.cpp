/*
 * Checks how one quote row is turned into typed fields, or into nothing when it cannot be used.
 * The tests build their input with row(), alter the field in question and look at the optional
 * that read() returns. Two kinds of bad input are told apart: a missing code or an unusable last
 * price drops the whole row, while a bad previous close or decimal count is replaced and the row
 * is kept.
 */
#include "community/PriceWarningRow.h"

#include <gtest/gtest.h>

namespace {

// Takes values rather than text so that a test can also pass null or a number. The remaining
// fields stay usable, so a dropped row points to the field under test.
ns::Value row(ns::Value last, ns::Value lastClose = "100")
{
    return { { "Code", "AUTD" }, { "Name", "黄金T+D" }, { "Last", std::move(last) },
        { "LastClose", std::move(lastClose) }, { "Decimal", "2" }, { "QuoteTime", "1700000000" } };
}

TEST(PriceWarningRowTest, ReadsTheFieldsOfARow)
{
    std::optional<PriceWarningRow> quote = PriceWarningRow::read(row("1850.00", "1800"));
    ASSERT_TRUE(quote);
    EXPECT_EQ(quote->code, "AUTD");
    EXPECT_EQ(quote->lastText, "1850.00");
    EXPECT_FLOAT_EQ(quote->last, 1850.0f);
    EXPECT_FLOAT_EQ(quote->lastClose, 1800.0f);
    EXPECT_EQ(quote->name, "黄金T+D");
    EXPECT_EQ(quote->decimal, 2);
    EXPECT_EQ(quote->quoteTime, "1700000000");
}

TEST(PriceWarningRowTest, LastPriceTable)
{
    struct Case {
        ns::Value last;
        std::optional<float> read;  // nothing: the row is skipped
    };
    // The price must be a number from end to end, apart from blanks around it, and above zero as a
    // float: " 12 " reads as 12, while "12abc" and "-3" give nothing.
    const Case cases[] = {
        { "1850.5", 1850.5f },
        { " 12 ", 12.0f },
        { "1e2", 100.0f },
        { "0.0001", 0.0001f },
        { ns::Value(), std::nullopt },
        { "", std::nullopt },
        { "--", std::nullopt },
        { "0", std::nullopt },
        { "0.00", std::nullopt },
        { "-3", std::nullopt },
        { "12abc", std::nullopt },
        { "abc", std::nullopt },
        { "nan", std::nullopt },
        { "inf", std::nullopt },
        { "1e39", std::nullopt },  // past what the price's float holds
        { "1e-50", std::nullopt },  // rounds to 0 there
        { "1e400", std::nullopt },
        // The server writes text: a number is no field of its.
        { 1850.5, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last.dump());
        std::optional<PriceWarningRow> quote = PriceWarningRow::read(row(c.last));
        ASSERT_EQ(quote.has_value(), c.read.has_value());
        // The check above matched both sides, so a quote here means c.read holds a value too.
        if (quote) {
            EXPECT_FLOAT_EQ(quote->last, *c.read);
        }
    }
}

TEST(PriceWarningRowTest, AnUnusablePreviousCloseOrDecimalFallsBack)
{
    // Without a previous close the change rate waits (0); the rate's digits stay within 0 to 10.
    for (const char* lastClose : { "", "--", "abc", "nan", "1e400", "12x" }) {
        std::optional<PriceWarningRow> quote = PriceWarningRow::read(row("10", lastClose));
        ASSERT_TRUE(quote) << lastClose;
        EXPECT_EQ(quote->lastClose, 0.0f) << lastClose;
    }
    ns::Value wide = row("10");
    wide["Decimal"] = "99";
    // 99 is lowered to 10, and further down -4 is raised to 0.
    EXPECT_EQ(PriceWarningRow::read(wide)->decimal, 10);
    wide["Decimal"] = "-4";
    EXPECT_EQ(PriceWarningRow::read(wide)->decimal, 0);
}

TEST(PriceWarningRowTest, RowsThatAreNoQuoteAreSkipped)
{
    ns::Value noCode = row("10");
    noCode.erase("Code");
    for (const ns::Value& bad : { noCode, ns::Value::array({ "AUTD", "10" }), ns::Value("AUTD"), ns::Value() })
        EXPECT_FALSE(PriceWarningRow::read(bad)) << bad.dump();
}

}  // namespace
