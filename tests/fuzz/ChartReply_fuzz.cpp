#include "AFLib/AFChartReplyParser.h"
#include "AFLib/AFMarketData.h"
#include "platform/foundation/JsonSerialization.h"
#include "platform/foundation/Log.h"
#include "tests/fuzz/FuzzTarget.h"

#include <cstdlib>
#include <string>

// A K-line or time-share reply read straight into bars and points, then
// drawn into geometry. Where the platform JSON reader accepts the same
// bytes, the rows hold the kinds and texts of the platform's.
BRENMOOR_FUZZ_TARGET(ChartReply)
{
    static ns::LogCapture quiet;
    quiet.clear();
    std::string body(reinterpret_cast<const char*>(data), size);
    std::optional<std::vector<AFChartRow>> rows = AFChartReplyParser::rows(body);
    std::optional<ns::Value> dom = ns::JsonSerialization::JSONObjectWithData(body);
    if (!rows)
        return 0;
    if (dom && dom->is_array() && rows->size() != dom->size())
        std::abort();
    for (std::size_t i = 0; dom && dom->is_array() && i < rows->size(); ++i) {
        const AFChartRow expected = AFChartRow::fromValue((*dom)[i]);
        if ((*rows)[i].kind != expected.kind || (*rows)[i].text != expected.text)
            std::abort();
    }
    auto chart = AFMarketData::data();
    chart->setDraw(240);
    AFKLineBars bars;
    AFTimePoints points;
    for (const AFChartRow& row : *rows) {
        bars.push_back(AFKLineBar::fromRow(row));
        points.push_back(AFTimePoint::fromRow(row));
    }
    if (!points.empty()) {
        AFTimePoint pushed = points.front();
        chart->initServerTimePoints(std::move(points));
        chart->pushTimePoint(std::move(pushed), false);
        (void)chart->drawTimeListArray().dump();
    }
    if (std::optional<std::vector<AFMarketData::Candle>> candles = chart->kLineCandles(bars.data(), bars.size()))
        (void)AFMarketData::candleValues(*candles, bars.data()).dump();
    chart->serverKLineDataToMALocal(bars);
    return 0;
}
