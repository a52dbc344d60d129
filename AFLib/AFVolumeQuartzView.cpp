#include "AFLib/AFVolumeQuartzView.h"

#include "AFLib/AFMarketData.h"
#include "AFLib/AFSetting.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/Context.h"

void AFVolumeQuartzView::drawInContext(cg::Context& context, const ui::Rect&)
{
    ns::log(" -------------------- 刷新 分时图 ------------------------");
    drawBackGround(context);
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
    const ns::Value& bars = AFMarketData::data()->drawTimeVolumeListArray();
    if (!bars.is_array())
        return;
    // The bar's "status" does not change its colour.
    context.setLineWidth(0.8);
    context.setStrokeColor(cg::Color::fromRGB255(245, 232, 122));
    for (const ns::Value& bar : bars) {
        context.beginPath();
        addSegment(context, { coordinate(bar, "x1"), coordinate(bar, "y1") },
                   { coordinate(bar, "x2"), coordinate(bar, "y2") });
        strokeAdded(context);
    }
}
