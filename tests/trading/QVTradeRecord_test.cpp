// The trading protocol's pieces that need no server: the query encoding
// (checked against the fake server's own decoding), the reply records, the
// session store's names and URL formats, the host check and the log's masks.

#include "trading/QVTradeData.h"
#include "trading/QVTradeHostCheck.h"
#include "trading/QVTradeQueryEncoding.h"
#include "trading/QVTradeRecord.h"

#include "community/CommunityLog.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "tests/fakes/FakeTradingServer.h"
#include "tests/support/MainLoopTest.h"

#include <gtest/gtest.h>

namespace {

using Kind = QVTradeRecord::Kind;
using Strings = std::vector<std::string>;

// Keeps record order and duplicates, so comparing the result checks how many records came out and
// in what order. A record lacking the key would still add an empty string.
Strings codesOf(const std::vector<QVTradeRecord>& records, const char* key)
{
    Strings out;
    for (const auto& record : records)
        out.push_back(std::string(record.value(key)));
    return out;
}

TEST(QVTradeQueryEncoding, MatchesTheWorkedExampleAndTheServersDecoding)
{
    // Fixed expected text pins the encoding itself; the round trips below would also pass if both
    // sides changed together.
    EXPECT_EQ(QVTradeQueryEncoding::queryValue({ "abc" }), "Jjwy");
    EXPECT_EQ(QVTradeQueryEncoding::queryValue({}), "");
    EXPECT_EQ(QVTradeQueryEncoding::encodedData({ "only" }), "only");
    // Fields are joined with "|" before encoding, and an empty field keeps its place, so later
    // fields do not shift. A single field gets no separator.
    EXPECT_EQ(QVTradeQueryEncoding::encodedData({ "a", "", "c" }), "a||c");
    // The inputs cover Base64's own characters inside a field, multi-byte text, and two empty
    // fields, which must come back as two rather than none.
    const Strings lists[] = {
        { "demo001", "p@ss+/=word" }, { "MarketOpen", "AG", "1.5", "5761", "0", "用户甲", "tok" }, { "x" }, { "", "" },
        { "ab?", "~~~" },  // Base64 with "/" and "+" in it
    };
    for (const Strings& fields : lists) {
        std::string value = QVTradeQueryEncoding::queryValue(fields);
        // The value goes out as plain Base64 with "+", "/" and "=" left unescaped; the decoder
        // refuses percent escapes, as "%4A" below shows.
        EXPECT_EQ(value.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
            std::string::npos);
        auto decoded = fakes::FakeTradingServer::decode(value);
        // Fatal on failure, because the next line dereferences the optional.
        ASSERT_TRUE(decoded) << value;
        EXPECT_EQ(*decoded, fields);
    }
    // The server refuses what is no encoding at all.
    for (const char* bad : { "Jjw", "Jj*y", "=Jjwy", "%4A" })
        EXPECT_FALSE(fakes::FakeTradingServer::decode(bad)) << bad;
}

TEST(QVTradeRecord, RepliesBecomeRecordsLineByLine)
{
    // Sixteen fields, exactly the minimum for a position. "P1" occurs once, so replaceAll changes
    // the ticket and nothing else.
    const std::string position = "1|T|P1|1|2026-12-12 10:00|AG|0|2|5750|0|0|5750|5761|22|1|4000";
    const std::string shortPosition = "1|T|P2|1|2026-12-12 10:00|AG|0|2|5750|0|0|5750|5761|22|1";  // 15 fields
    struct Case {
        const char* what;
        std::string reply;
        Strings tickets;
    };
    // A line with too few fields is skipped without ending the parse: in the first case P2 has 15
    // fields and P3 after it still arrives. The HTML page fails by the same count, having no "|"
    // at all. The Unicode separators take several bytes each in UTF-8, so splitting on single CR
    // and LF bytes would miss them.
    const Case cases[] = {
        { "LF", position + "\n" + shortPosition + "\n" + ns::replaceAll(position, "P1", "P3"), { "P1", "P3" } },
        { "CRLF and a trailing break", position + "\r\n" + ns::replaceAll(position, "P1", "P3") + "\r\n",
            { "P1", "P3" } },
        { "CR", position + "\r" + ns::replaceAll(position, "P1", "P3"), { "P1", "P3" } },
        { "Unicode separators",
            position + "\u2028" + ns::replaceAll(position, "P1", "P3") + "\u2029"
                + ns::replaceAll(position, "P1", "P4"),
            { "P1", "P3", "P4" } },
        { "NEL", position + "\u0085" + ns::replaceAll(position, "P1", "P3"), { "P1", "P3" } },
        { "extra fields ignored", position + "|extra|more", { "P1" } },
        { "empty", "", {} },
        { "blank lines", "\n\r\n\n", {} },
        { "garbage", "<html><body>500 Internal Error</body></html>", {} },
        { "short only", shortPosition, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(codesOf(QVTradeRecord::listFromReply(Kind::Position, c.reply), "ticketid"), c.tickets);
    }

    // Each kind's fields, by key, in order; the minimum counts are the key counts.
    auto account = QVTradeRecord::fromLine(Kind::Account, "模拟|100000|-1|9|4000|0|0|4%");
    ASSERT_TRUE(account);
    // Keys must match letter for letter: the account record says "frozecommission", the order
    // record "frozencommission". An unknown key yields an empty string instead of an error, so a
    // misspelt lookup goes unnoticed.
    EXPECT_EQ(account->value("frozecommission"), "0");
    EXPECT_EQ(account->value("riskrate"), "4%");
    EXPECT_EQ(account->value("nosuchkey"), "");
    // Seven fields, one below the account minimum of eight.
    EXPECT_FALSE(QVTradeRecord::fromLine(Kind::Account, "a|b|c|d|e|f|g"));
    auto order = QVTradeRecord::fromLine(Kind::Order, "2|T|O2|2|t|OIL|1|1|525|0|0|1050|5");
    ASSERT_TRUE(order);
    EXPECT_EQ(order->value("frozencommission"), "5");
    // The time here is just "t": fields are kept as text and not validated. "commision" is the
    // twelfth field, hence 10, and "closeprice" the tenth, hence 67300.
    auto trade = QVTradeRecord::fromLine(Kind::ClosedTrade, "3|T|C3|1|t|CU|0|1|67000|67300|300|10|67000");
    ASSERT_TRUE(trade);
    EXPECT_EQ(trade->value("commision"), "10");
    EXPECT_EQ(trade->dictionary()["closeprice"], "67300");
    EXPECT_EQ(QVTradeRecord::keys(Kind::Position).size(), 16u);
    // Orders and closed trades both have 13 fields, so the count cannot tell them apart; the
    // caller has to pass the right kind.
    EXPECT_EQ(QVTradeRecord::keys(Kind::Order).size(), 13u);
    EXPECT_EQ(QVTradeRecord::keys(Kind::ClosedTrade).size(), 13u);
    EXPECT_EQ(QVTradeRecord::keys(Kind::Price).size(), 8u);
}

// These tests work on the shared QVTradeData, the user defaults and the configuration, which
// outlive a single test. TearDown clears what they set so that the next test does not inherit
// prices, an exchange or an allow list.
class QVTradeDataTest : public testsupport::MainLoopTest {
protected:
    void TearDown() override
    {
        QVTradeData::resetShared();
        ns::UserDefaults::standard().removeObjectForKey("ExchangeInfo");
        ns::UserDefaults::standard().removeObjectForKey("CurrentExchange");
        ns::Configuration::shared().reload();
        MainLoopTest::TearDown();
    }
};

TEST_F(QVTradeDataTest, NamesUrlsAndPrices)
{
    EXPECT_EQ(QVTradeData::nameWithBuySell("2"), "卖");
    // An empty side reads as a buy, not as a blank.
    EXPECT_EQ(QVTradeData::nameWithBuySell(""), "买");
    EXPECT_EQ(QVTradeData::nameWithBuySell("0"), "买");
    EXPECT_EQ(QVTradeData::nameWithTradeHttpType(7), "指价开仓");
    EXPECT_EQ(QVTradeData::nameWithTradeHttpType(10), "");
    // 0 and 15 lie outside the types that have a URL; 14 still has one. Unknown types give an
    // empty string.
    EXPECT_EQ(QVTradeData::baseUrlStr(0), "");
    EXPECT_EQ(QVTradeData::baseUrlStr(15), "");
    // The placeholders are filled by position: host first, then the query values. The port belongs
    // to the format, 8078 here and 8086 for order data.
    EXPECT_EQ(QVTradeData::baseUrlStr(1), "http://%@:8078/index.aspx?login=%@");
    EXPECT_EQ(QVTradeData::baseUrlStr(4), "http://%@:8086/getorderdata.aspx?userid=%@&type=%@&from=1");
    EXPECT_EQ(QVTradeData::baseUrlStr(11), "http://%@:8078/index.aspx?placeorder=%@");
    EXPECT_TRUE(ns::hasSuffix(QVTradeData::baseUrlStr(14), "/society/simulated_trade/server_config.php"));

    auto data = QVTradeData::manager();
    // Before a reply has been taken the price is absent, which callers can tell apart from an
    // empty or zero price.
    EXPECT_EQ(data->priceWithCode("AG", 0), std::nullopt);
    // Two lines of eight fields are prices, however few: a small exchange
    // gets its prices too. A short line keeps the product's last record.
    EXPECT_TRUE(data->takePriceReply("AG|5761|5765|5790|5730|1|5|2\r\nCU|67210|67250|67400|67000|1|20|10"));
    // Index 0 picks the first number after the code and index 1 the second. The two lookups below
    // read the seventh and eighth fields, so CU gives 20 and 10.
    EXPECT_EQ(data->priceWithCode("AG", 0), "5761");
    EXPECT_EQ(data->priceWithCode("AG", 1), "5765");
    EXPECT_EQ(data->limitpointWithCode("CU"), "20");
    EXPECT_EQ(data->buyselldcWithCode("CU"), "10");
    EXPECT_FALSE(data->takePriceReply("AG|1|2|3|4|5|6"));
    EXPECT_FALSE(data->takePriceReply("<html>busy</html>"));
    // Had the seven-field line been accepted, this would now be 1.
    EXPECT_EQ(data->priceWithCode("AG", 0), "5761");
}

TEST_F(QVTradeDataTest, TheChosenExchangeGivesProductsAndAnAllowedHost)
{
    // Lists the servers of the first two exchanges but not the third's, so the third must end up
    // without a host.
    ns::Configuration::shared().set("trading.allowedHosts", ns::Value::array({ "trade.one.example", "10.0.0.7" }));
    ns::Value exchanges = ns::Value::array({
        { { "name", "津贵所" }, { "excode", "TJPME" }, { "trade_server_ip", "trade.one.example" },
            { "trade_code",
                ns::Value::array(
                    { { { "code", "AG" }, { "name", "现货白银" } }, { { "code", "CU" }, { "name", "现货铜" } } }) } },
        { { "name", "粤贵所" }, { "excode", "PMEC" }, { "trade_server_ip", "10.0.0.7" },
            { "trade_code", ns::Value::array({ { { "code", "OIL" }, { "name", "现货原油" } } }) } },
        { { "name", "坏所" }, { "excode", "BAD" }, { "trade_server_ip", "evil.example" },
            { "trade_code", ns::Value::array() } },
    });
    auto& defaults = ns::UserDefaults::standard();
    defaults.setObject(exchanges, "ExchangeInfo");
    auto data = QVTradeData::manager();
    struct Case {
        const char* exchange;
        const char* host;
        Strings codes;
    };
    // Starts with the second stored entry, then goes back to the first: the lookup is by name, and
    // each choice replaces the previous products, OIL giving way to AG and CU. The last name
    // matches no entry.
    const Case cases[] = {
        { "粤贵所", "10.0.0.7", { "OIL" } },
        { "津贵所", "trade.one.example", { "AG", "CU" } },
        { "坏所", "", {} },
        { "没有的", "", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exchange);
        // Must be stored before initData, which picks the exchange by this name.
        defaults.setObject(c.exchange, "CurrentExchange");
        data->initData();
        // Returns the chosen name, such as "粤贵所", not the entry's "excode" value "PMEC", and does
        // so even when no entry matches.
        EXPECT_EQ(data->currentExcode(), c.exchange);
        EXPECT_EQ(data->host(), c.host);
        EXPECT_EQ(data->productCodeArray(), c.codes);
        // Exactly one of the two is filled: either a usable host or the reason there is none.
        EXPECT_EQ(data->host().empty(), !data->hostProblem().empty());
    }
    EXPECT_EQ(data->productNameWithCode("CU"), std::nullopt);  // the last choice has no products
}

TEST(QVTradeHostCheck, OnlyBareHostsOnTheAllowList)
{
    // "bad host" and "a:1" are listed on purpose: being on the list is not enough, the text must
    // also have the form of a bare host.
    ns::Configuration::shared().set(
        "trading.allowedHosts", ns::Value::array({ "trade.example", "127.0.0.1", "::1", "bad host", "a:1" }));
    struct Case {
        const char* host;
        std::optional<std::string> accepted;
    };
    // Matching ignores case but returns the caller's spelling. An IPv6 address comes back in
    // brackets, since a URL needs them to separate it from the port. A listed name with a scheme,
    // user or path around it is refused.
    const Case cases[] = {
        { "trade.example", "trade.example" },
        { "TRADE.example", "TRADE.example" },
        { "127.0.0.1", "127.0.0.1" },
        { "::1", "[::1]" },
        { "other.example", std::nullopt },
        { "a:1", std::nullopt },
        { "bad host", std::nullopt },
        { "trade.example/x", std::nullopt },
        { "http://trade.example", std::nullopt },
        { "user@trade.example", std::nullopt },
        { "", std::nullopt },
        { "-trade.example", std::nullopt },
    };
    for (const Case& c : cases) {
        // Fresh for each case, so a reason left by an earlier refusal cannot make an accepted host
        // look refused.
        std::string why;
        EXPECT_EQ(QVTradeHostCheck::accepted(c.host, why), c.accepted) << c.host;
        EXPECT_EQ(why.empty(), c.accepted.has_value()) << c.host;
    }
    // This test has no fixture to restore the configuration. The checks above are non-fatal, so
    // this line runs even when one fails.
    ns::Configuration::shared().reload();
}

TEST(CommunityLog, TradingUrlsLoseTheirSecrets)
{
    // The login value can be decoded back into its fields, so the whole value is masked while its
    // name stays readable.
    EXPECT_EQ(CommunityLog::redactedUrl("http://h:8078/index.aspx?login=Jjwy"), "http://h:8078/index.aspx?login=***");
    // The value runs to the next "&", so the second "=" belongs to it and "a=b" disappears whole.
    // The other parameter and the fragment survive.
    EXPECT_EQ(CommunityLog::redactedUrl("http://h:8078/index.aspx?active=a=b&x=1#f"),
        "http://h:8078/index.aspx?active=***&x=1#f");
    // Masking goes by parameter name: userid and type stay legible for tracing, token does not.
    EXPECT_EQ(
        CommunityLog::redactedUrl("http://h/p?userid=demo&token=t&type=1"), "http://h/p?userid=demo&token=***&type=1");
    EXPECT_EQ(CommunityLog::redactedUrl("http://h/getnewpriceall.aspx"), "http://h/getnewpriceall.aspx");
}

}  // namespace
