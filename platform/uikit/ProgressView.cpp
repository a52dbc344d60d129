/*
 * Draws a flat bar in two fills, and asks for a redraw after each change of progress or colour.
 */
#include "platform/uikit/ProgressView.h"

#include "platform/graphics/Context.h"

#include <algorithm>
#include <cmath>

namespace ui {

// The height of the given frame is ignored: the bar starts 2 points high.
ProgressView::ProgressView(Rect frame)
    : View({ frame.origin, { frame.size.width, 2 } })
{
    setUserInteractionEnabled(false);
}

void ProgressView::setProgress(double progress, bool)
{
    // NaN would pass through clamp unchanged, so it counts as 0; so does infinity.
    m_progress = std::clamp(std::isfinite(progress) ? progress : 0.0, 0.0, 1.0);
    setNeedsDisplay();
}

void ProgressView::setProgressTintColor(const Color& color)
{
    m_progressTint = color;
    setNeedsDisplay();
}

void ProgressView::setTrackTintColor(const Color& color)
{
    m_trackTint = color;
    setNeedsDisplay();
}

void ProgressView::drawRect(cg::Context& context, const Rect&)
{
    Rect box = bounds();
    context.setFillColor(m_trackTint);
    context.fillRect(box);
    context.setFillColor(m_progressTint);
    // Painted over the track: progress 0.25 of a width of 200 fills 50.
    context.fillRect({ box.minX(), box.minY(), box.width() * m_progress, box.height() });
}

}  // namespace ui
