// K-line and time-share replies read straight into bars and points must say
// what the platform JSON reader says of the same bytes: the same rows, the
// same numbers, and no reply accepted that it rejects.
#include "AFLib/AFChartReplyParser.h"

#include "AFLib/AFSeriesMath.h"
#include "platform/foundation/JsonSerialization.h"
#include "platform/foundation/Text.h"

#include <gtest/gtest.h>

namespace {

TEST(AFChartReplyParserTest, ReadsWhatThePlatformReaderReads)
{
    const char* replies[] = {
        R"([])",
        R"([{"Open":"2025.00","High":"2041.10","Low":"2020.30","Close":"2034.50","Volume":"5200","UpdateTime":"1700000000"}])",
        // Numbers of every kind, escapes, extra keys, later duplicates winning.
        R"( [ {"Close": 12, "High": 12.5, "Low": -0.25, "Volume": 30.7, "UpdateTime": 1700000060},
              {"Close": 1e3, "High": "1\u0038", "Low": 18446744073709551615, "Volume": "12abc", "Extra": [1, {"a": null}]},
              {"Close": "1", "Close": "2", "Open": true, "High": null, "Low": {"x": 1}, "Volume": [5]} ] )",
        // Keys the chart does not read, of every kind, as real replies carry.
        R"([{"Close": "1", "Code": "JZAG", "Flag": true, "Off": false, "Nil": null, "Amount": 1.5e3,
             "Count": -7, "Big": 123456789012345678901234, "Note": "\u884c\u60c5 \"x\"", "List": [1, {"a": "b"}]}])",
        // Elements that are not dictionaries read as rows without fields.
        R"([1, "row", null, [], {}])",
        R"([{"Close": "1e39", "High": "inf", "Low": "", "Volume": "-5"}])",
        // Fixed decimals of 20 and more significant digits, and integers past
        // 64 bits.
        R"([{"Close": 2034.5000000000000000000, "High": 12345678901234567890.5, "Low": 0.12345678901234567890123,
             "Open": 123456789012345678901234, "Volume": -98765432109876543210, "UpdateTime": 1.00000000000000000001e9}])",
    };
    for (const char* reply : replies) {
        SCOPED_TRACE(reply);
        std::optional<ns::Value> dom = ns::JsonSerialization::JSONObjectWithData(reply);
        ASSERT_TRUE(dom && dom->is_array());
        std::string body = reply;
        std::optional<AFKLineBars> bars = AFChartReplyParser::kLineBars(body);
        std::optional<AFTimePoints> points = AFChartReplyParser::timePoints(body);
        std::optional<std::vector<AFChartRow>> rows = AFChartReplyParser::rows(body);
        EXPECT_EQ(body, reply);
        ASSERT_TRUE(bars && points && rows);
        ASSERT_EQ(rows->size(), dom->size());
        ASSERT_EQ(bars->size(), dom->size());
        ASSERT_EQ(points->size(), dom->size());
        for (std::size_t i = 0; i < dom->size(); ++i) {
            SCOPED_TRACE(i);
            const ns::Value& row = (*dom)[i];
            const AFKLineBar& bar = (*bars)[i];
            // Kind and text: as values 2 would equal 2.0, and a dictionary
            // comparison would let a number pass as its string.
            const AFChartRow expected = AFChartRow::fromValue(row);
            EXPECT_EQ((*rows)[i].kind, expected.kind);
            EXPECT_EQ((*rows)[i].text, expected.text);
            EXPECT_EQ(bar.open, AFSeriesMath::field(row, "Open"));
            EXPECT_EQ(bar.high, AFSeriesMath::field(row, "High"));
            EXPECT_EQ(bar.low, AFSeriesMath::field(row, "Low"));
            EXPECT_EQ(bar.close, AFSeriesMath::field(row, "Close"));
            EXPECT_EQ(bar.volume, AFSeriesMath::field(row, "Volume"));
            const ns::Value* volume = ns::find(row, "Volume");
            EXPECT_EQ((*points)[i].volume, volume ? ns::integerValue(ns::description(*volume)) : 0);
            EXPECT_EQ((*points)[i].close, bar.close);
        }
    }
}

TEST(AFChartReplyParserTest, RejectsWhatThePlatformReaderRejects)
{
    const std::string replies[] = {
        "",
        "   ",
        "[",
        "[1,]",
        "{}",
        "\"row\"",
        "null",
        "[] []",
        "[{\"Close\":\"1\"}]]",
        "[{\"Close\":\"1\"} x",
        "[{\"Close\": tru}]",
        "[{\"Close\": 01}]",
        "[{\"Close\": 1e400}]",
        "[{\"Extra\": [1,}]",
        "[{\"Extra\": nul}]",
        "[{\"Close\" \"1\"}]",
        "[{\"Close\": \"\\x\"}]",
        "[\"\xff\xfe\"]",
        "[{\"Close\": \"a\x01\"}]",
        "[{\"Ex\x01tra\": 1}]",
        "[{\"Extra\": \"a\x01\"}]",
        "[{\"Extra\": \"\\x\"}]",
        "[{\"Extra\": 1e400}]",
        "[{\"Extra\": -}]",
        "[{\"Extra\": falsy}]",
        std::string(2000, '['),
    };
    for (std::string reply : replies) {
        SCOPED_TRACE(reply.substr(0, 40));
        std::optional<ns::Value> dom = ns::JsonSerialization::JSONObjectWithData(reply);
        EXPECT_FALSE(dom && dom->is_array()) << "a bad case";
        EXPECT_FALSE(AFChartReplyParser::rows(reply).has_value());
    }
}

TEST(AFChartReplyParserTest, TypedRecordsMatchTheirDictionaries)
{
    // A bar changed in place keeps its text and its number together.
    AFKLineBar bar = AFKLineBar::fromValue({ { "Close", 10 }, { "High", "10.5" } });
    bar.setText(AFChartRow::High, "11.25");
    EXPECT_EQ(bar.high, 11.25f);
    EXPECT_EQ(bar.toValue(), (ns::Value { { "Close", 10 }, { "High", "11.25" } }));
    EXPECT_EQ(AFKLineBar::fromValue(ns::Value("junk")).toValue(), ns::Value::object());
}

}  // namespace
