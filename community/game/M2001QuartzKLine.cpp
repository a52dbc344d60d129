/*
 * Draws the candle chart in one run of drawRect: first the grid, which also clears the area, then
 * the candles over it. drawKLine walks the model's revealed bars twice, once for the lowest Low
 * and highest High and once to draw, since no bar can be placed before the whole scale is known.
 * The delegate is told between the two walks, when min() and max() already hold the new values.
 */
#include "community/game/M2001QuartzKLine.h"

#include "community/game/M2001Data.h"
#include "platform/graphics/Context.h"
#include "platform/uikit/ClearingViews.h"

#include <algorithm>
#include <cmath>

namespace {

const cg::Color kRed(1, 0, 0, 1);
const cg::Color kGreen(0, 1, 0, 1);

// The chart clears its area before it draws.
[[maybe_unused]] const bool kChartClears = ui::ClearingViews::addFamily<M2001QuartzKLine>();

}  // namespace

M2001QuartzKLine::M2001QuartzKLine(ui::Rect frame, std::shared_ptr<M2001Data> model)
    : ui::View(frame)
    , m_W(static_cast<float>(frame.width()))
    , m_H(static_cast<float>(frame.height()))
    , m_model(std::move(model))
{
}

void M2001QuartzKLine::drawGrid(cg::Context& context, double width, double height, std::initializer_list<double> rows)
{
    context.clearRect({ 0, 0, width, height });
    context.setStrokeColor(cg::Color(1, 1, 1, 1));
    context.setLineWidth(0.6);
    context.strokeRect({ 0, 0, width, height });
    context.setLineWidth(0.2);
    context.setLineDash(2, { 4, 4 });
    context.beginPath();
    for (double column : { 0.25, 0.5, 0.75 }) {
        context.moveTo(width * column, 1);
        context.lineTo(width * column, height - 2);
    }
    for (double row : rows) {
        context.moveTo(1, height * row);
        context.lineTo(width - 2, height * row);
    }
    context.strokePath();
    // The dash belongs to the context and not to the path, so it is taken off here; otherwise the
    // candles and indicator lines drawn next would be dashed.
    context.setLineDash(0, {});
}

void M2001QuartzKLine::drawRect(cg::Context& context, const ui::Rect&)
{
    drawGrid(context, m_W, m_H, { 0.25, 0.5, 0.75 });
    drawKLine(context);
}

const ui::Image& M2001QuartzKLine::buyImage()
{
    if (!m_buyImage)
        m_buyImage = ui::Image::named("m2001_buy.png");
    return *m_buyImage;
}

const ui::Image& M2001QuartzKLine::sellImage()
{
    if (!m_sellImage)
        m_sellImage = ui::Image::named("m2001_sell.png");
    return *m_sellImage;
}

void M2001QuartzKLine::drawKLine(cg::Context& context)
{
    const int count = m_model ? m_model->drawCount() : 0;
    // With no bars the delegate is not called, and min() and max() keep their last values.
    if (count == 0)
        return;
    float low = 10000000.0f;
    float high = 0.0f;
    for (int i = 0; i < count; ++i) {
        M2001Bar bar = m_model->drawBar(i);
        low = std::min(low, bar.low);
        high = std::max(high, bar.high);
    }
    m_min = low;
    m_max = high;
    if (auto delegate = m_delegate.lock())
        delegate->m2001QuartzKLineMinMaxRefresh();

    context.setLineWidth(1.0);
    // A fifth of the price range is left free above and below. With prices from 10 to 20 on a
    // chart 190 high, lo is 8, hi is 22 and s about 13.6, so 20 lies at y 27 and 10 at y 163.
    const float pad = (high - low) * 0.2f;
    const float lo = low - pad;
    const float hi = high + pad;
    const float b = m_W / M2001Data::kPlayBars;
    // Flat prices have no scale: they lie on the middle line.
    const float s = hi > lo ? m_H / (hi - lo) : 0;
    auto y = [&](float v) { return s > 0 ? m_H - s * (v - lo) : m_H / 2; };
    const auto& markers = m_model->drawBuySellDict();
    for (int i = 0; i < count; ++i) {
        M2001Bar bar = m_model->drawBar(i);
        const float x = b * i;
        const float top = y(std::max(bar.open, bar.close));
        const float height = s * std::fabs(bar.open - bar.close);
        // A bar that closes where it opened counts as rising: its body has height 0, which an
        // outline still shows as a line.
        const bool rising = bar.close >= bar.open;
        const cg::Color& colour = rising ? kRed : kGreen;
        context.setStrokeColor(colour);
        context.setFillColor(colour);
        ui::Rect body { x + 1.0, top, b - 2.0, height };
        if (rising)
            context.strokeRect(body);
        else
            context.fillRect(body);
        const float cx = x + b * 0.5f;
        const bool upperWick = bar.high > bar.open && bar.high > bar.close;
        const bool lowerWick = bar.low < bar.open && bar.low < bar.close;
        context.beginPath();
        if (upperWick) {
            context.moveTo(cx, top);
            context.lineTo(cx, y(bar.high));
        }
        if (lowerWick) {
            context.moveTo(cx, top + height);
            context.lineTo(cx, y(bar.low));
        }
        context.strokePath();

        auto marker = markers.find(i);
        if (marker == markers.end())
            continue;
        if (marker->second == 2) {
            // The 18 is the marker's height of 16 and a gap of 2 above the candle; near the top
            // the marker stops at 0.
            double t = upperWick ? y(bar.high) : top;
            sellImage().drawInRect(context, { x - 1.0, std::max(0.0, t - 18), kMarkerWidth, kMarkerHeight });
        } else if (marker->second == 1) {
            // u is the candle's lowest point. On a chart 190 high, u = 180 would end the marker at
            // 198, so it starts at 174 instead of 182.
            double u = lowerWick ? y(bar.low) : top + height;
            // A marker below the last bar's Low would leave the chart.
            double at = u + 2 + kMarkerHeight > m_H ? m_H - kMarkerHeight : u + 2;
            buyImage().drawInRect(context, { x, at, kMarkerWidth, kMarkerHeight });
        }
    }
}
