/*
 * Holds a page count and a current page, draws a dot per page and turns a tap into a step of one
 * page. The setters redraw but send nothing; ValueChanged comes only from a tap that changed the
 * page.
 */
#include "platform/uikit/PageControl.h"

#include "platform/graphics/Context.h"

#include <algorithm>
#include <numbers>

namespace ui {

PageControl::PageControl(Rect frame)
    : Control(frame)
{
}

void PageControl::setNumberOfPages(int pages)
{
    m_pages = std::max(0, pages);
    // With 5 pages cut to 3, page 4 becomes 2; the inner max keeps the upper bound at 0 when there
    // are no pages.
    m_current = std::clamp(m_current, 0, std::max(0, m_pages - 1));
    setNeedsDisplay();
}

void PageControl::setCurrentPage(int page)
{
    m_current = std::clamp(page, 0, std::max(0, m_pages - 1));
    setNeedsDisplay();
}

void PageControl::setHidesForSinglePage(bool hides)
{
    m_hidesForSinglePage = hides;
    setNeedsDisplay();
}

void PageControl::setPageIndicatorTintColor(const Color& color)
{
    m_dotColor = color;
    setNeedsDisplay();
}

void PageControl::setCurrentPageIndicatorTintColor(const Color& color)
{
    m_currentDotColor = color;
    setNeedsDisplay();
}

Size PageControl::sizeForNumberOfPages(int pages) const
{
    return { std::max(0, pages) * (kDotDiameter + kDotSpacing), 37 };
}

void PageControl::endTracking(const Touch& touch, bool inside)
{
    if (!inside || m_pages == 0)
        return;
    int page = m_current + (touch.locationInView(this).x < bounds().midX() ? -1 : 1);
    page = std::clamp(page, 0, m_pages - 1);
    // At either end the clamp gives back the current page, and no event goes out.
    if (page == m_current)
        return;
    setCurrentPage(page);
    sendActionsForControlEvents(ValueChanged);
}

void PageControl::drawRect(cg::Context& context, const Rect&)
{
    if (m_pages == 0 || (m_pages == 1 && m_hidesForSinglePage))
        return;
    double step = kDotDiameter + kDotSpacing;
    // Centre of the first dot: 3 pages span 3 times 16 less 9, or 39, so the dots sit at midX -
    // 16, midX and midX + 16.
    double x = bounds().midX() - (m_pages * step - kDotSpacing) / 2 + kDotDiameter / 2;
    for (int i = 0; i < m_pages; ++i, x += step) {
        context.setFillColor(i == m_current ? m_currentDotColor : m_dotColor);
        context.beginPath();
        context.addArc({ x, bounds().midY() }, kDotDiameter / 2, 0, 2 * std::numbers::pi, false);
        context.fillPath();
    }
}

}  // namespace ui
