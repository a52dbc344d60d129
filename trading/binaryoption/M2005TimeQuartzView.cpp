/*
 * Draws the intraday chart and separately converts a raw point list into text coordinates. Drawing
 * runs grid first, then the line, whose points come ready placed from the shared AFMarketData and
 * not from this class's lists. The conversion reads m_serverTimeListArray and rewrites
 * m_drawTimeListArray, so the list has to be set before it runs. The price range it keeps carries
 * over from one conversion to the next.
 */
#include "trading/binaryoption/M2005TimeQuartzView.h"

#include "AFLib/AFMarketData.h"
#include "AFLib/AFSetting.h"
#include "AFLib/AFUtils.h"
#include "platform/foundation/Format.h"
#include "platform/graphics/Context.h"

#include <algorithm>

namespace {

// Starting value for the minimum search; a price below it replaces it.
constexpr float kNoLow = 100000000.0f;
// Points across the chart in the own conversion.
constexpr float kPointsAcross = 270.0f;
constexpr unsigned kLineColor = 0x548416;  // RGB 84, 132, 22

// A point without the key counts as 0, which as a "low" pulls the range down to 0.
float number(const ns::Value& point, const char* key)
{
    const ns::Value* v = ns::find(point, key);
    return v ? ns::floatValue(*v) : 0.0f;
}

}  // namespace

void M2005TimeQuartzView::drawInContext(cg::Context& context, const ui::Rect&)
{
    drawBackGround(context);
    if (!takeDistroy())
        drawTimeLine(context);
}

void M2005TimeQuartzView::drawBackGround(cg::Context& context) const
{
    drawGrid(context, { AFSetting::QUARTZ_TIME_W(), AFSetting::QUARTZ_TIME_H() }, 0.6, GridRows::Quarters,
        cg::Color::black());
}

void M2005TimeQuartzView::drawTimeLine(cg::Context& context) const
{
    const auto& points = AFMarketData::data()->timePricePoints();
    if (points.empty())
        return;
    std::vector<ui::Point> line;
    line.reserve(points.size());
    for (const AFMarketData::TimePricePoint& p : points)
        line.push_back({ p.x, p.y });
    strokePolyline(context, line, AFUtils::UIColorFromRGB(kLineColor, 1.0f), 1.0);
}

void M2005TimeQuartzView::serverTimeDataToLocalTimeData()
{
    if (!m_serverTimeListArray.is_array())
        return;
    // Cleared before the empty check, so an empty list leaves no old points behind but keeps the
    // price range.
    m_drawTimeListArray = ns::Value::array();
    float low = kNoLow;
    float high = 0;
    for (const ns::Value& point : m_serverTimeListArray) {
        low = std::min(low, number(point, "low"));
        high = std::max(high, number(point, "high"));
    }
    if (m_serverTimeListArray.empty())
        return;
    // The range starts from the first list, then only widens.
    m_timeHigh = m_timeHigh ? std::max(*m_timeHigh, high) : high;
    m_timeLow = m_timeLow ? std::min(*m_timeLow, low) : low;

    const float w = AFSetting::QUARTZ_TIME_W();
    const float h = AFSetting::QUARTZ_TIME_H();
    const float step = w / kPointsAcross;
    const float range = *m_timeHigh - *m_timeLow;
    const float scale = range != 0 ? h / range : 0;
    // Either this list has no spread or the kept range has none; in the second case scale is 0 to
    // avoid dividing by zero.
    const bool flat = high - low == 0 || scale == 0;
    for (std::size_t i = 0; i < m_serverTimeListArray.size(); ++i) {
        float x = step * static_cast<float>(i);
        if (flat) {
            m_drawTimeListArray.push_back(
                { { "average", "0" }, { "x", ns::format("%f", x) }, { "y", ns::format("%f", h / 2) } });
        } else {
            // Y grows downwards, so the price is subtracted from the height. With h 200 and a
            // range of 1 to 3, scale is 100 and a close of 1.5 gives 200 - 100 * 0.5 = 150.
            float y = h - scale * (number(m_serverTimeListArray[i], "close") - *m_timeLow);
            m_drawTimeListArray.push_back({ { "x", ns::format("%f", x) }, { "y", ns::format("%f", y) } });
        }
    }
}
