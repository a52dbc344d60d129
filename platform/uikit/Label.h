#pragma once
// A label: text in a font and colour, aligned, on one or more lines, with
// the platform's truncation and optional shrinking to fit the width. The
// text is centred vertically in the bounds. Labels take no touches unless
// told to.

#include "platform/graphics/Font.h"
#include "platform/graphics/TextLayout.h"
#include "platform/uikit/View.h"

#include <optional>
#include <string>

namespace ui {

using cg::Font;
using cg::LineBreakMode;
using cg::TextAlignment;

class Label : public View {
public:
    explicit Label(Rect frame = {});

    const std::string& text() const { return m_text; }
    void setText(std::string text);
    const Font& font() const { return m_font; }
    void setFont(const Font& font);
    const Color& textColor() const { return m_textColor; }
    void setTextColor(const Color& color);
    const Color& highlightedTextColor() const { return m_highlightedTextColor; }
    void setHighlightedTextColor(const Color& color) { m_highlightedTextColor = color; }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment alignment);
    // 0: as many lines as fit.
    int numberOfLines() const { return m_numberOfLines; }
    void setNumberOfLines(int lines);
    LineBreakMode lineBreakMode() const { return m_lineBreakMode; }
    void setLineBreakMode(LineBreakMode mode);
    // A one-line label may shrink its font down to this fraction of the
    // size to fit its width.
    bool adjustsFontSizeToFitWidth() const { return m_adjustsFontSize; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    double minimumScaleFactor() const { return m_minimumScaleFactor; }
    void setMinimumScaleFactor(double factor);

    // The font the text is drawn in at the current width. The text's width
    // in the font is measured once, until the text or font changes.
    Font fittedFont() const;

    Size sizeThatFits(Size size) const override;
    void drawRect(cg::Context& context, const Rect& rect) override;
    bool drawingOnlyPaints() const override;

private:
    double maximumTextHeight(double available) const;
    // Drops the fitted font worked out for the text, font and width.
    void forgetFittedFont();

    std::string m_text;
    Font m_font { Font::systemFont(17) };
    Color m_textColor { Color::black() };
    Color m_highlightedTextColor { Color::white() };
    bool m_highlighted { false };
    TextAlignment m_alignment { TextAlignment::Left };
    int m_numberOfLines { 1 };
    LineBreakMode m_lineBreakMode { LineBreakMode::TruncateTail };
    bool m_adjustsFontSize { false };
    double m_minimumScaleFactor { 0 };
    // What fittedFont() worked out, kept while the text and font stay: the
    // text's one-line width in m_font and the font fitted to m_fittedTo.
    mutable std::optional<double> m_textWidth;
    mutable std::optional<double> m_fittedTo;
    mutable Font m_fittedFont;
};

}  // namespace ui
