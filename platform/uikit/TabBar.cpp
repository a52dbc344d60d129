/*
 * Shows a row of equally wide items, each an image above a title, and reports taps. itemFrame
 * gives the layout to both drawing and hit testing. A tap only calls onSelect with the index; the
 * highlight moves when setSelectedIndex is called, so the receiver of onSelect decides whether the
 * choice changes.
 */
#include "platform/uikit/TabBar.h"

#include "platform/graphics/Context.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/TextLayout.h"
#include "platform/uikit/ImageView.h"

namespace ui {

TabBar::TabBar(Rect frame)
    : View(frame)
{
    setBackgroundColor(Color::fromRGB(0xF7F7F7));
}

void TabBar::setItems(std::vector<TabBarItem> items)
{
    m_items = std::move(items);
    setNeedsDisplay();
}

void TabBar::setSelectedIndex(std::size_t index)
{
    // Not checked against the items: an index past the end highlights none of them, and replacing
    // the items keeps it.
    m_selectedIndex = index;
    setNeedsDisplay();
}

void TabBar::setBackgroundImage(const Image& image)
{
    m_backgroundImage = image;
    setNeedsDisplay();
}

void TabBar::setSelectedImageTintColor(const Color& color)
{
    m_tintColor = color;
    setNeedsDisplay();
}

Rect TabBar::itemFrame(std::size_t index) const
{
    // Guards the division below against an empty bar.
    if (m_items.empty())
        return {};
    double width = bounds().width() / m_items.size();
    return { bounds().minX() + width * index, bounds().minY(), width, bounds().height() };
}

// Only the first touch counts. The base is not called, so ended touches go no further up the
// responder chain.
void TabBar::touchesEnded(const std::vector<Touch>& touches)
{
    if (touches.empty())
        return;
    Point p = touches.front().locationInView(this);
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (itemFrame(i).contains(p) && onSelect)
            onSelect(i);
}

void TabBar::drawRect(cg::Context& context, const Rect&)
{
    m_backgroundImage.drawInRect(context, bounds());
    const cg::Font font = cg::Font::systemFont(10);
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const TabBarItem& item = m_items[i];
        bool selected = i == m_selectedIndex;
        Rect box = itemFrame(i);
        // A selected item without an image of its own for that state keeps the normal one, and
        // only its title changes colour.
        const Image& image = selected && !item.selectedImage.isNull() ? item.selectedImage : item.image;
        // A box of 30 by 30, centred across the item: one 64 wide that starts at 64 has its middle
        // at 96 and its box from 81 to 111.
        Rect imageBox { box.midX() - 15, box.minY() + 4, 30, 30 };
        image.drawInRect(context, ImageView::placement(image.size(), imageBox, ContentMode::Center));
        cg::TextLayout title = context.layoutText(item.title, font);
        context.setFillColor(selected ? m_tintColor : Color::fromRGB(0x929292));
        // Placed from the bottom edge up, so titles end 2 points above it whatever their height.
        context.drawText(title, Point { box.midX() - title.size().width / 2, box.maxY() - title.size().height - 2 });
    }
}

}  // namespace ui
