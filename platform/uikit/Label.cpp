#include "platform/uikit/Label.h"

#include "platform/graphics/Context.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <typeinfo>

namespace ui {

Label::Label(Rect frame)
    : View(frame)
{
    setUserInteractionEnabled(false);
    setOpaque(false);
}

// A setter given what the label already has changes nothing on screen: no
// repaint is asked for (a quote row sets all its figures, and their fonts
// and colours, at each pushed quote, most of them as they were).
void Label::setText(std::string text)
{
    if (text == m_text)
        return;
    forgetFittedFont();
    m_text = std::move(text);
    setNeedsDisplay();
}

void Label::setFont(const Font& font)
{
    if (font == m_font)
        return;
    forgetFittedFont();
    m_font = font;
    setNeedsDisplay();
}

void Label::forgetFittedFont()
{
    m_textWidth.reset();
    m_fittedTo.reset();
}

void Label::setTextColor(const Color& color)
{
    // Exactly the same components: Color's == allows an 8-bit step.
    if (color.r() == m_textColor.r() && color.g() == m_textColor.g() && color.b() == m_textColor.b()
        && color.a() == m_textColor.a())
        return;
    m_textColor = color;
    setNeedsDisplay();
}

void Label::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment alignment)
{
    m_alignment = alignment;
    setNeedsDisplay();
}

void Label::setNumberOfLines(int lines)
{
    m_numberOfLines = std::max(0, lines);
    setNeedsDisplay();
}

void Label::setLineBreakMode(LineBreakMode mode)
{
    m_lineBreakMode = mode;
    setNeedsDisplay();
}

void Label::setAdjustsFontSizeToFitWidth(bool adjusts)
{
    m_adjustsFontSize = adjusts;
    setNeedsDisplay();
}

void Label::setMinimumScaleFactor(double factor)
{
    m_minimumScaleFactor = std::clamp(std::isfinite(factor) ? factor : 0.0, 0.0, 1.0);
    m_fittedTo.reset();
    setNeedsDisplay();
}

Font Label::fittedFont() const
{
    if (!m_adjustsFontSize || m_numberOfLines != 1 || m_text.empty() || m_minimumScaleFactor >= 1)
        return m_font;
    const double available = bounds().width();
    if (m_fittedTo == available)
        return m_fittedFont;
    if (!m_textWidth)
        m_textWidth = cg::TextLayout::measure(m_text, m_font).width;
    const double width = *m_textWidth;
    if (width <= available || width <= 0) {
        m_fittedFont = m_font;
    } else {
        double factor = std::max(m_minimumScaleFactor, available / width);
        m_fittedFont = Font::named(m_font.family() + (m_font.isBold() ? "-Bold" : ""), m_font.pointSize() * factor);
    }
    m_fittedTo = available;
    return m_fittedFont;
}

double Label::maximumTextHeight(double available) const
{
    if (m_numberOfLines == 0)
        return available;
    // Enough for the lines asked for and no more.
    return std::min(available, m_numberOfLines * m_font.lineHeight() + 0.5);
}

Size Label::sizeThatFits(Size size) const
{
    if (m_text.empty())
        return {};
    if (m_numberOfLines == 1)
        return cg::TextLayout::measure(m_text, m_font);
    double width = size.width > 0 ? size.width : std::numeric_limits<double>::infinity();
    double height = maximumTextHeight(std::numeric_limits<double>::infinity());
    return cg::TextLayout::measure(m_text, m_font, { width, height }, LineBreakMode::WordWrap);
}

void Label::drawRect(cg::Context& context, const Rect& rect)
{
    if (m_text.empty())
        return;
    Font font = fittedFont();
    Rect box = bounds();
    double maxHeight = maximumTextHeight(box.height());
    // One line never wraps; it is cut at the edge the mode says.
    Size layoutBounds { m_numberOfLines == 1 && m_lineBreakMode != LineBreakMode::TruncateTail
            ? std::numeric_limits<double>::infinity()
            : box.width(),
        std::max(maxHeight, font.lineHeight()) };
    context.setFillColor(m_highlighted ? m_highlightedTextColor : m_textColor);
    if (layoutBounds.width == std::numeric_limits<double>::infinity()) {
        // Unwrapped: place by alignment ourselves. Only a text of several
        // paragraphs needs the cut to the height for its placing.
        cg::TextLayout layout = context.layoutText(m_text, font);
        double textHeight = layout.lineCount() == 1
            ? layout.size().height
            : context.layoutText(m_text, font, layoutBounds, m_lineBreakMode, m_alignment).size().height;
        double top = box.minY() + std::max(0.0, (box.height() - textHeight) / 2);
        double x = box.minX();
        if (m_alignment == TextAlignment::Center)
            x = box.midX() - layout.size().width / 2;
        else if (m_alignment == TextAlignment::Right)
            x = box.maxX() - layout.size().width;
        context.drawText(layout, Point { x, top });
        return;
    }
    cg::TextLayout layout = context.layoutText(m_text, font, layoutBounds, m_lineBreakMode, m_alignment);
    double top = box.minY() + std::max(0.0, (box.height() - layout.size().height) / 2);
    context.drawText(layout, Point { box.minX(), top });
}

bool Label::drawingOnlyPaints() const { return typeid(*this) == typeid(Label); }

}  // namespace ui
