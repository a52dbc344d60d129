#include "AFLib/AFMarketData.h"
#include "AFLib/AFMarketNetData.h"
#include "AFLib/AFNewsXmlParser.h"
#include "platform/foundation/JsonSerialization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"

#include <string_view>

// What the quote feed and the market and news servers send, read the way the
// client reads it. The first byte chooses the kind, the rest is the payload.
namespace {

enum Kind { kDatagram, kListReply, kTimeReply, kKLineReply, kNewsXml, kKindCount };

std::optional<ns::Value> jsonArray(std::string_view body)
{
    auto value = ns::JsonSerialization::JSONObjectWithData(body);
    return value && value->is_array() ? value : std::nullopt;
}

}  // namespace

BRENMOOR_FUZZ_TARGET(MarketFeed)
{
    static ns::LogCapture quiet;  // parse errors are logged; keep them off stderr
    quiet.clear();
    if (size == 0)
        return 0;
    std::string_view payload(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % kKindCount) {
    case kDatagram:
        // A pushed quote moves the cached list and watch-list rows.
        if (ns::isValidUtf8(payload)) {
            auto quote = ns::JsonSerialization::JSONObjectWithData(payload);
            if (quote && quote->is_object())
                AFMarketNetData::manager()->listDataRefershWithUdpData(*quote);
        }
        break;
    case kListReply:
        // The rows of an exchange list or the watch list; each row has the
        // shape of a pushed quote.
        if (auto rows = jsonArray(payload)) {
            for (const ns::Value& row : *rows)
                AFMarketNetData::manager()->listDataRefershWithUdpData(row);
        }
        break;
    case kTimeReply:
        if (auto rows = jsonArray(payload)) {
            auto chart = AFMarketData::data();
            chart->initServerTimeListArray(*rows);
            chart->serverTimeDataToLocalTimeData();
            fuzzsupport::mustSerialise(chart->drawTimeListArray());
        }
        break;
    case kKLineReply:
        if (auto bars = jsonArray(payload)) {
            auto chart = AFMarketData::data();
            fuzzsupport::mustSerialise(chart->serverKLineDataToLocalKLineDataWithArray(*bars));
            chart->serverKLineDataToMALocal(*bars);
        }
        break;
    case kNewsXml:
        fuzzsupport::mustSerialise(AFNewsXmlParser::newsListXmlParser(payload));
        fuzzsupport::mustSerialise(AFNewsXmlParser::toutiaoListXmlParser(payload));
        fuzzsupport::mustSerialise(AFNewsXmlParser::firstCalendarNewsListXmlParser(payload));
        if (auto article = AFNewsXmlParser::newsContentXmlParser(payload))
            fuzzsupport::mustSerialise(*article);
        break;
    }
    return 0;
}
