#include "quotes/PatternLabel.h"

#include "platform/graphics/Context.h"
#include "platform/uikit/LayoutLoader.h"

#include <cmath>

void PatternLabel::registerLayoutClass()
{
    ui::LayoutLoader::registerClass(kClassName, [] { return std::make_shared<PatternLabel>(); });
}

PatternLabel::PatternLabel(ui::Rect frame)
    : ui::Label(frame)
{
}

void PatternLabel::setPatternImage(const ui::Image& image)
{
    m_patternImage = image;
    setNeedsDisplay();
}

void PatternLabel::drawRect(cg::Context& context, const ui::Rect& rect)
{
    if (!m_patternImage.isNull()) {
        ui::Rect area = bounds();
        ui::Size tile = m_patternImage.size();
        // A placeholder has no size of its own: it fills the label once.
        if (tile.width < 1 || tile.height < 1)
            tile = area.size;
        context.save();
        context.clipToRect(area);
        for (double y = area.origin.y; y < area.origin.y + area.size.height; y += tile.height) {
            for (double x = area.origin.x; x < area.origin.x + area.size.width; x += tile.width)
                m_patternImage.drawInRect(context, { { x, y }, tile });
        }
        context.restore();
    }
    ui::Label::drawRect(context, rect);
}
