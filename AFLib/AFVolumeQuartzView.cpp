/*
 * Draws the intraday volume chart in two layers, first the grid and then one vertical line per
 * entry of the shared AFMarketData volume list, whose x, base and top are used as they come.
 */
#include "AFLib/AFVolumeQuartzView.h"

#include "AFLib/AFMarketData.h"
#include "AFLib/AFSetting.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/Context.h"

void AFVolumeQuartzView::drawInContext(cg::Context& context, const ui::Rect&)
{
    ns::log(" -------------------- 刷新 分时图 ------------------------");
    drawBackGround(context);
    // Checked after the grid, so when it answers true the view shows an empty grid without bars.
    if (takeDistroy())
        return;
    drawVolumeLine(context);
}

void AFVolumeQuartzView::drawBackGround(cg::Context& context) const
{
    drawGrid(context, { AFSetting::QUARTZ_VOLUME_W(), AFSetting::QUARTZ_VOLUME_H() }, 0.6, GridRows::Middle);
}

void AFVolumeQuartzView::drawVolumeLine(cg::Context& context) const
{
    // A rising bar does not change its colour.
    context.setLineWidth(0.8);
    context.setStrokeColor(cg::Color::fromRGB255(245, 232, 122));
    for (const AFMarketData::TimeVolumeBar& bar : AFMarketData::data()->timeVolumeBars()) {
        // A fresh path per bar keeps earlier bars from being stroked again.
        context.beginPath();
        addSegment(context, { bar.x, bar.base }, { bar.x, bar.top });
        strokeAdded(context);
    }
}
