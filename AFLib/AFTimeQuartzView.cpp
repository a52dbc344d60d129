/*
 * Draws the intraday chart in layers: grid first, then the price line, then the average line. The
 * lines come from the point lists of the shared chart model, which must be filled before the
 * redraw.
 */
#include "AFLib/AFTimeQuartzView.h"

#include "AFLib/AFMarketData.h"
#include "AFLib/AFSetting.h"
#include "platform/foundation/Log.h"

void AFTimeQuartzView::drawInContext(cg::Context& context, const ui::Rect&)
{
    ns::log(" -------------------- 刷新 分时图 ------------------------");
    drawBackGround(context);
    // Tested after the grid is drawn, so a true answer leaves an empty grid without lines.
    if (takeDistroy())
        return;
    drawTimeLine(context);
}

void AFTimeQuartzView::drawBackGround(cg::Context& context) const
{
    drawGrid(context, { AFSetting::QUARTZ_TIME_W(), AFSetting::QUARTZ_TIME_H() }, 0.6, GridRows::Quarters);
}

void AFTimeQuartzView::drawTimeLine(cg::Context& context) const
{
    auto model = AFMarketData::data();
    std::vector<ui::Point> points;
    points.reserve(model->timePricePoints().size());
    for (const AFMarketData::TimePricePoint& p : model->timePricePoints())
        points.push_back({ p.x, p.y });
    strokePolyline(context, points, cg::Color::fromRGB(0xFFFFFF, 1.0), 1.0);
    // The buffer is reused for the second line; the average is stroked last and so covers the
    // price where they cross.
    points.clear();
    for (const AFMarketData::TimeAveragePoint& p : model->timeAveragePoints())
        points.push_back({ p.x, p.y });
    strokePolyline(context, points, cg::Color::fromRGB(0xFFFF00, 1.0), 1.0);
}
