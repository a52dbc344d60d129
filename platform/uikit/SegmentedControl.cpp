/*
 * Keeps a row of equally wide titled segments and the index of the chosen one, and draws them into
 * the bounds. Inserting and removing adjust the index, so it stays with the same segment or
 * becomes kNoSegment. segmentFrame gives the layout to both hit testing and drawing, which
 * therefore agree. A tap arrives in endTracking, which sends ValueChanged; a choice set from code
 * sends nothing.
 */
#include "platform/uikit/SegmentedControl.h"

#include "platform/graphics/Context.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/TextLayout.h"

#include <algorithm>

namespace ui {

// The width is 60 points for each title, and that of one segment when there are none. The base is
// initialized before the member, so the size is read before the titles are moved away.
SegmentedControl::SegmentedControl(std::vector<std::string> titles)
    : Control({ 0, 0, 60.0 * std::max<std::size_t>(1, titles.size()), 29 })
    , m_titles(std::move(titles))
{
}

void SegmentedControl::insertSegment(std::string title, int index)
{
    index = std::clamp(index, 0, numberOfSegments());
    m_titles.insert(m_titles.begin() + index, std::move(title));
    // With segment 1 chosen, inserting at 0 or 1 moves the choice to 2 and inserting at 2 leaves
    // it alone. No choice is -1, below any clamped index, and stays.
    if (m_selected >= index)
        ++m_selected;
    setNeedsDisplay();
}

void SegmentedControl::removeSegment(int index)
{
    if (index < 0 || index >= numberOfSegments())
        return;
    m_titles.erase(m_titles.begin() + index);
    if (m_selected == index)
        m_selected = kNoSegment;
    else if (m_selected > index)
        --m_selected;
    setNeedsDisplay();
}

void SegmentedControl::removeAllSegments()
{
    m_titles.clear();
    m_selected = kNoSegment;
    setNeedsDisplay();
}

std::string SegmentedControl::titleForSegment(int index) const
{
    return index >= 0 && index < numberOfSegments() ? m_titles[index] : std::string();
}

void SegmentedControl::setTitle(std::string title, int index)
{
    if (index >= 0 && index < numberOfSegments())
        m_titles[index] = std::move(title);
    setNeedsDisplay();
}

void SegmentedControl::setSelectedSegmentIndex(int index)
{
    // An index out of range clears the choice instead of being ignored.
    m_selected = index >= 0 && index < numberOfSegments() ? index : kNoSegment;
    setNeedsDisplay();
}

void SegmentedControl::setTintColor(const Color& color)
{
    m_tintColor = color;
    setNeedsDisplay();
}

Rect SegmentedControl::segmentFrame(int index) const
{
    if (index < 0 || index >= numberOfSegments())
        return {};
    // The check above also rejects every index of an empty control, so this never divides by zero.
    double width = bounds().width() / numberOfSegments();
    return { bounds().minX() + width * index, bounds().minY(), width, bounds().height() };
}

int SegmentedControl::segmentAtPoint(Point p) const
{
    for (int i = 0; i < numberOfSegments(); ++i)
        if (segmentFrame(i).contains(p))
            return i;
    return kNoSegment;
}

void SegmentedControl::endTracking(const Touch& touch, bool inside)
{
    int index = segmentAtPoint(touch.locationInView(this));
    if (!inside || index == kNoSegment)
        return;
    if (m_momentary) {
        sendActionsForControlEvents(ValueChanged);
        return;
    }
    if (index == m_selected)
        return;
    // Stored before the event goes out, so its receivers read the new index.
    setSelectedSegmentIndex(index);
    sendActionsForControlEvents(ValueChanged);
}

void SegmentedControl::drawRect(cg::Context& context, const Rect&)
{
    const cg::Font font = cg::Font::systemFont(13);
    for (int i = 0; i < numberOfSegments(); ++i) {
        Rect segment = segmentFrame(i);
        bool selected = i == m_selected;
        if (selected) {
            context.setFillColor(m_tintColor);
            context.fillRect(segment);
        }
        cg::TextLayout title = context.layoutText(m_titles[i], font);
        context.setFillColor(selected ? Color::white() : m_tintColor);
        context.drawText(title, Point { segment.midX() - title.size().width / 2, segment.midY() - title.size().height / 2 });
        // A divider one point wide, centred on the boundary with the segment before; the first
        // segment has none.
        if (i > 0) {
            context.setFillColor(m_tintColor);
            context.fillRect({ segment.minX() - 0.5, segment.minY(), 1, segment.height() });
        }
    }
    context.setStrokeColor(m_tintColor);
    context.setLineWidth(1);
    // Inset by half the line width, so the whole stroke falls inside the bounds.
    context.strokeRect(bounds().insetBy(0.5, 0.5));
}

}  // namespace ui
