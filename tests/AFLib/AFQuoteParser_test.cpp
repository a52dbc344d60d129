/*
 * Checks that quote JSON becomes AFQuote records whose fields keep their text as received.
 * parseQuote reads one object and parseQuoteList an array of them; both return an optional that is
 * empty when the input is malformed or the outer value is of the wrong kind. Parsed records are
 * compared through textsOf, which flattens a record into pairs of key and text. The last test
 * covers the step after parsing, where a pushed quote is merged into an existing row.
 */
#include "AFLib/AFQuoteParser.h"

#include "platform/foundation/JsonSerialization.h"

#include <gtest/gtest.h>

namespace {

using Texts = std::vector<std::pair<std::string, std::string>>;

// Every field a record holds, known ones first in their order, as key/text.
Texts textsOf(const AFQuote& quote)
{
    Texts texts;
    // Walks the fields in enum order, not JSON order, so Name comes before Last even when it was
    // written after it. Absent fields are skipped, which lets a case tell a missing field from an
    // empty one.
    for (int i = 0; i < AFQuote::kFieldCount; ++i) {
        auto field = AFQuote::Field(i);
        if (quote.has(field))
            texts.emplace_back(AFQuote::keyOf(field), quote.text(field));
    }
    for (const auto& other : quote.others())
        texts.push_back(other);
    return texts;
}

TEST(AFQuoteParserTest, DatagramFieldsKeepTheirTextAndOnlyScalarsCount)
{
    struct Case {
        const char* json;
        Texts texts;
    };
    // In the duplicate case Code ends as B, and Last as 2 because the array before it does not
    // count, while Low, given once as an object and once as null, stays absent. An empty object is
    // a quote without fields, not a failure.
    const Case cases[] = {
        { R"({"Code":"AUTD","Last":"301.20","QuoteTime":"1700000001"})",
          { { "Code", "AUTD" }, { "Last", "301.20" }, { "QuoteTime", "1700000001" } } },
        // Numbers keep their digits as written; escapes are read.
        { R"( {"Code":"EURUSD", "Last": 1.0840 , "Decimal":4, "Name":"\u6b27\u5143\"x\""} )",
          { { "Code", "EURUSD" }, { "Name", "欧元\"x\"" }, { "Last", "1.0840" }, { "Decimal", "4" } } },
        // null, booleans, objects and arrays leave the field absent; a later
        // duplicate wins, also over an earlier value.
        { R"({"Code":"A","Open":null,"High":true,"Low":{"x":[1,2]},"Last":[3],"Last":"2","Code":"B","Low":null})",
          { { "Code", "B" }, { "Last", "2" } } },
        // Keys the record does not name are kept beside it.
        { R"({"Code":"A","Volume":"7","Sent":12345})", { { "Code", "A" }, { "Volume", "7" }, { "Sent", "12345" } } },
        // An exponent of 20 digits or more is valid JSON, read by the
        // platform reader and kept as written.
        { R"({"Code":"A","Last":1.5e00000000000000000000,"Sent":-2E+000000000000000000001})",
          { { "Code", "A" }, { "Last", "1.5e00000000000000000000" }, { "Sent", "-2E+000000000000000000001" } } },
        { "{}", {} },
    };
    for (const Case& c : cases) {
        std::optional<AFQuote> quote = AFQuoteParser::parseQuote(c.json);
        ASSERT_TRUE(quote) << c.json;
        EXPECT_EQ(textsOf(*quote), c.texts) << c.json;
    }
}

TEST(AFQuoteParserTest, MalformedInputIsRefusedAsAWhole)
{
    // One fault refuses the entire input, be it text after the object, a trailing comma or a bad
    // literal inside a nested member. The NUL case passes its length of 13 because a plain C
    // string would end at the NUL, after 10 characters, and be refused merely as an unfinished
    // string.
    const std::string_view bad[] = {
        "",
        "   ",
        "garbage",
        "[1]",
        "\"AUTD\"",
        R"({"Code":"A"} {"Code":"B"})",
        R"({"Code":"A"} x)",
        R"({"Code":"A","Last":)",
        R"({"Code":"A","Last":"1)",
        R"({"Code":"A","Last":1.2.3})",
        R"({"Code":"A","Last":1e00000000000000000000x})",
        R"({"Code":"A","Last":nul})",
        R"({"Code":"A",})",
        "{\"Code\":\"\xff\xfe\"}",
        std::string_view("{\"Code\":\"A\0\"}", 13),
        // Members that are not kept are still JSON.
        R"({"Code":"X","x":{"a":tru}})",
        R"({"Code":"X","y":[1 2]})",
        R"({"Code":"X","y":[1,]})",
    };
    for (std::string_view json : bad)
        EXPECT_FALSE(AFQuoteParser::parseQuote(json)) << json;
}

TEST(AFQuoteParserTest, ListReplyReadsTheRowsAndSkipsWhatIsNoRow)
{
    // Of the seven elements only the two objects become rows; the other five are valid JSON of
    // another kind and are passed over without an error.
    std::optional<std::vector<AFQuote>> rows = AFQuoteParser::parseQuoteList(
        R"([{"Code":"AUTD","Name":"黄金T+D","Last":"300.00","LastClose":"299.00","Decimal":"2","Draw":"1440"},
            7, "x", null, [1], 1e000000000000000000001, {"Code":"EURUSD","Last":1.08}])");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ(textsOf((*rows)[0]), (Texts { { "Code", "AUTD" }, { "Name", "黄金T+D" }, { "Last", "300.00" },
                                            { "LastClose", "299.00" }, { "Decimal", "2" }, { "Draw", "1440" } }));
    EXPECT_DOUBLE_EQ((*rows)[0].price(AFQuote::Last), 300.0);
    EXPECT_DOUBLE_EQ((*rows)[0].price(AFQuote::LastClose), 299.0);
    EXPECT_EQ((*rows)[1].code(), "EURUSD");
    EXPECT_DOUBLE_EQ((*rows)[1].price(AFQuote::Last), 1.08);

    // An empty array succeeds with no rows, while the inputs after it give no list at all, even
    // where the fault lies in an element that would have been skipped, such as [1 2].
    EXPECT_EQ(AFQuoteParser::parseQuoteList("[]"), std::vector<AFQuote>());
    for (std::string_view json : { "", "{}", "[", R"([{"Code":"A"})", R"([{"Code":"A"}] [])", R"([{"Code":1.2.3}])",
             "[tru]", R"([{"Code":"X","y":[1 2]}])", R"([[1 2], {"Code":"X"}])" })
        EXPECT_FALSE(AFQuoteParser::parseQuoteList(json)) << json;
}

TEST(AFQuoteTest, PushMovesOnlyItsPricesAndTimeAndTheViewRoundTrips)
{
    // Low arrives as the number 298 and is held as text, Volume has no named field and is kept
    // among the others, and the boolean Flag is dropped, which is why toValue below lacks it.
    AFQuote row = AFQuote::fromValue({ { "Code", "AUTD" }, { "Name", "黄金" }, { "Last", "300.00" },
                                       { "Open", "299.00" }, { "High", "301.00" }, { "Low", 298 }, { "Volume", "7" },
                                       { "Flag", true } });
    AFQuote push = *AFQuoteParser::parseQuote(R"({"Code":"AUTD","Last":"302.50","Open":"1","Name":"x"})");
    row.mergePushed(push);
    EXPECT_EQ(row.text(AFQuote::Last), "302.50");
    EXPECT_DOUBLE_EQ(row.price(AFQuote::Last), 302.5);
    EXPECT_EQ(row.text(AFQuote::Open), "299.00") << "a push does not move the open of a row";
    EXPECT_EQ(row.text(AFQuote::Name), "黄金");
    EXPECT_EQ(row.text(AFQuote::High), "301.00") << "a field the push lacks keeps its value";
    EXPECT_EQ(row.toValue(), (ns::Value { { "Code", "AUTD" }, { "Name", "黄金" }, { "Last", "302.50" },
                                          { "Open", "299.00" }, { "High", "301.00" }, { "Low", "298" },
                                          { "Volume", "7" } }));
    EXPECT_EQ(AFQuote::fromValue(row.toValue()), row);
}

}  // namespace
