/*
 * Passes each drawing pass on to the chart's drawInContext and supplies the shared painting steps.
 * Lines are built up in the context's current path, so a chart begins a path, adds segments and
 * then calls strokeAdded. A tear-down request is kept in a flag that distory sets and takeDistroy
 * consumes.
 */
#include "AFLib/AFQuartzView.h"

#include "platform/graphics/Context.h"
#include "platform/uikit/ClearingViews.h"

#include <cmath>

namespace {

// Every chart clears its area before it draws (drawGrid).
[[maybe_unused]] const bool kChartsClear = ui::ClearingViews::addFamily<AFQuartzView>();

bool finite(ui::Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

bool finite(const ui::Rect& r) { return finite(r.origin) && std::isfinite(r.size.width) && std::isfinite(r.size.height); }

}  // namespace

AFQuartzView::AFQuartzView(ui::Rect frame) : ui::View(frame) { setOpaque(true); }

void AFQuartzView::drawRect(cg::Context& context, const ui::Rect& rect) { drawInContext(context, rect); }

void AFQuartzView::distory()
{
    m_isDistroy = true;
    setNeedsDisplay();
}

bool AFQuartzView::takeDistroy()
{
    // Reading clears the flag, so several distory calls before one draw still give a single empty
    // grid.
    bool due = m_isDistroy;
    m_isDistroy = false;
    return due;
}

void AFQuartzView::drawGrid(cg::Context& context, ui::Size chart, double borderWidth, GridRows rows,
                            const cg::Color& color)
{
    const double w = chart.width;
    const double h = chart.height;
    context.clearRect({ 0, 0, w, h });
    context.setStrokeColor(color);
    context.setLineWidth(borderWidth);
    context.strokeRect({ 0, 0, w, h });

    context.setLineWidth(0.2);
    // The dash applies to the inner lines only: the border is already stroked, and the pattern is
    // cleared at the end so that later lines come out solid.
    context.setLineDash(2, { 4, 4 });
    context.beginPath();
    for (double x : { w * 0.25, w * 0.5, w * 0.25 * 3 }) {
        context.moveTo(x, 1);
        context.lineTo(x, h - 2);
    }
    if (rows == GridRows::Quarters) {
        for (double y : { h * 0.25, h * 0.5, h * 0.25 * 3 }) {
            context.moveTo(1, y);
            context.lineTo(w - 2, y);
        }
    } else {
        context.moveTo(1, h * 0.5);
        context.lineTo(w, h * 0.5);
    }
    context.strokePath();
    context.setLineDash(0, {});
}

void AFQuartzView::strokePolyline(cg::Context& context, const std::vector<ui::Point>& points, const cg::Color& color,
                                  double width)
{
    context.setLineWidth(width);
    context.setStrokeColor(color);
    context.beginPath();
    // True while the previous point was finite. For A, B, NaN, C, D the path gets A-B and C-D,
    // because C starts afresh with moveTo.
    bool drawing = false;
    for (ui::Point p : points) {
        if (!finite(p)) {
            drawing = false;
            continue;
        }
        if (drawing)
            context.lineTo(p);
        else
            context.moveTo(p);
        drawing = true;
    }
    strokeAdded(context);
}

void AFQuartzView::strokeAdded(cg::Context& context)
{
    // The path can be empty here, for instance when each point or segment was left out as not
    // finite.
    if (!context.path().isEmpty())
        context.strokePath();
}

void AFQuartzView::addSegment(cg::Context& context, ui::Point from, ui::Point to)
{
    // One bad end drops the whole segment, leaving the path as it was.
    if (!finite(from) || !finite(to))
        return;
    context.moveTo(from);
    context.lineTo(to);
}

void AFQuartzView::strokeBox(cg::Context& context, const ui::Rect& box)
{
    if (finite(box))
        context.strokeRect(box);
}

void AFQuartzView::fillBox(cg::Context& context, const ui::Rect& box)
{
    if (finite(box))
        context.fillRect(box);
}
