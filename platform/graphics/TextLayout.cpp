/*
 * Lays text out with Pango once, in the constructor, and answers later questions from that shared
 * result. The two shorter constructors delegate to the one that takes a Pango context; it sets
 * font, text and limits, then walks the lines to settle how many are kept and the frame around
 * them. The Pango layout may still hold lines past the height, so inkFrame stops at the kept count
 * and draw clips at the frame's bottom. Pango's integer units are divided by PANGO_SCALE wherever
 * they come out.
 */
#include "platform/graphics/TextLayout.h"

#include "platform/graphics/PangoSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

namespace cg {

struct TextLayout::Impl {
    PangoLayoutPtr layout;
    // Counts lines from the top of the Pango layout. It is at least 1 once constructed, even for
    // empty text.
    int keptLines { 0 };
    Rect frame;
    // Worked out when first asked (measuring never needs it).
    mutable std::optional<Rect> ink;
    // The text as given. Pango gets the validUtf8 result instead, so offsets into one need not
    // suit the other.
    std::string text;
    Font font;
    Size bounds;
    LineBreakMode mode { LineBreakMode::WordWrap };
    TextAlignment alignment { TextAlignment::Left };
};

// Pango counts in 1/1024 of a unit in an int: past this a bound is "none".
static constexpr double kLargestBound = 1e6;

// Zero, negative, NaN and infinite values all mean no limit. The ceiling also keeps the scaled
// value inside an int: 1e6 * 1024 is 1,024,000,000, below 2,147,483,647.
static bool isBound(double v) { return std::isfinite(v) && v > 0 && v < kLargestBound; }

TextLayout::TextLayout(std::string_view text, const Font& font)
    : TextLayout(text, font, {}, LineBreakMode::WordWrap)
{
}

TextLayout::TextLayout(std::string_view text, const Font& font, Size bounds, LineBreakMode mode, TextAlignment alignment)
    : TextLayout(measuringPangoContext(), text, font, bounds, mode, alignment)
{
}

TextLayout::TextLayout(PangoContext* context, std::string_view text, const Font& font, Size bounds, LineBreakMode mode,
    TextAlignment alignment)
{
    auto impl = std::make_shared<Impl>();
    impl->text = text;
    impl->font = font;
    impl->bounds = bounds;
    impl->mode = mode;
    impl->alignment = alignment;
    impl->layout.reset(pango_layout_new(context));
    PangoLayout* layout = impl->layout.get();

    pango_layout_set_font_description(layout, cachedFontDescription(font));
    // Pango copies the text it is given, so this string need not outlive the constructor.
    std::string valid = validUtf8(text);
    pango_layout_set_text(layout, valid.data(), static_cast<int>(valid.size()));

    // Without a width bound, wrapping and alignment stay at Pango's defaults: the requested
    // alignment has no effect, though alignment() still reports it.
    if (isBound(bounds.width)) {
        pango_layout_set_width(layout, static_cast<int>(bounds.width * PANGO_SCALE));
        pango_layout_set_wrap(layout, mode == LineBreakMode::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
        pango_layout_set_alignment(layout, alignment == TextAlignment::Center ? PANGO_ALIGN_CENTER
                : alignment == TextAlignment::Right                            ? PANGO_ALIGN_RIGHT
                                                                               : PANGO_ALIGN_LEFT);
    }
    bool limitHeight = isBound(bounds.height);
    if (limitHeight && mode == LineBreakMode::TruncateTail) {
        // Pango heeds the height only while it ellipsizes, and ellipsizes only when a width is
        // set. Without a width, the loop below does the cutting alone.
        pango_layout_set_height(layout, static_cast<int>(bounds.height * PANGO_SCALE));
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    }

    // Keep the lines whose bottom fits the height, and the first in any case.
    int& keptLines = impl->keptLines;
    double left = 0, right = 0, bottom = 0;
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
        PangoRectangle line;
        pango_layout_iter_get_line_extents(iter, nullptr, &line);
        double top = double(line.y) / PANGO_SCALE;
        double lineBottom = top + double(line.height) / PANGO_SCALE;
        if (keptLines > 0 && limitHeight && lineBottom > bounds.height + 1e-6)
            break;
        double x0 = double(line.x) / PANGO_SCALE;
        double x1 = x0 + double(line.width) / PANGO_SCALE;
        // The first line sets the edges instead of being joined with the initial zeros, since a
        // centred or right-aligned line may start well to the right of zero.
        left = keptLines == 0 ? x0 : std::min(left, x0);
        right = keptLines == 0 ? x1 : std::max(right, x1);
        bottom = lineBottom;
        ++keptLines;
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);

    // Each edge is rounded outwards before the width is taken: lines from 10.3 to 50.2 give x 10
    // and width 51 - 10 = 41. Rounding up the bare width of 39.9 to 40 would end the frame at 50
    // and miss the last 0.2.
    double x = std::floor(left);
    impl->frame = { x, 0, std::ceil(right) - x, std::ceil(bottom) };
    m_impl = std::move(impl);
}

TextLayout::~TextLayout() = default;
TextLayout::TextLayout(const TextLayout&) = default;
TextLayout& TextLayout::operator=(const TextLayout&) = default;
// A moved-from layout has no Impl, and the accessors dereference it unchecked, so it must be
// assigned again before use.
TextLayout::TextLayout(TextLayout&&) noexcept = default;
TextLayout& TextLayout::operator=(TextLayout&&) noexcept = default;

Rect TextLayout::frame() const { return m_impl->frame; }

Rect TextLayout::inkFrame() const
{
    const Impl& impl = *m_impl;
    // Stored through the mutable field, so copies share the result. Nothing locks it, which is one
    // reason a layout belongs to one thread at a time.
    if (!impl.ink) {
        double left = 0, right = 0, top = 0, bottom = 0;
        bool any = false;
        PangoLayoutIter* iter = pango_layout_get_iter(impl.layout.get());
        int line = 0;
        do {
            PangoRectangle ink;
            pango_layout_iter_get_line_extents(iter, &ink, nullptr);
            // A blank line's empty box would stretch the union towards its own position. Here
            // continue still runs the loop condition, so the line is counted and the iterator
            // moves on.
            if (ink.width <= 0 || ink.height <= 0)
                continue;
            double x0 = double(ink.x) / PANGO_SCALE, y0 = double(ink.y) / PANGO_SCALE;
            double x1 = x0 + double(ink.width) / PANGO_SCALE, y1 = y0 + double(ink.height) / PANGO_SCALE;
            left = any ? std::min(left, x0) : x0;
            top = any ? std::min(top, y0) : y0;
            right = any ? std::max(right, x1) : x1;
            bottom = any ? std::max(bottom, y1) : y1;
            any = true;
        } while (++line < impl.keptLines && pango_layout_iter_next_line(iter));
        pango_layout_iter_free(iter);
        impl.ink = Rect { left, top, right - left, bottom - top };
    }
    return *impl.ink;
}

int TextLayout::lineCount() const { return m_impl->keptLines; }

Rect TextLayout::endOfText() const
{
    PangoLayout* layout = m_impl->layout.get();
    PangoRectangle caret;
    // The index is a byte offset into Pango's own text, so its length is taken from there and not
    // from the stored text. When the height cut lines off, the caret may lie below the frame.
    pango_layout_get_cursor_pos(layout, static_cast<int>(std::strlen(pango_layout_get_text(layout))), &caret, nullptr);
    return { double(caret.x) / PANGO_SCALE, double(caret.y) / PANGO_SCALE, 0, double(caret.height) / PANGO_SCALE };
}

const std::string& TextLayout::text() const { return m_impl->text; }

const Font& TextLayout::font() const { return m_impl->font; }

Size TextLayout::bounds() const { return m_impl->bounds; }

LineBreakMode TextLayout::lineBreakMode() const { return m_impl->mode; }

TextAlignment TextLayout::alignment() const { return m_impl->alignment; }

int TextLayout::missingGlyphCount() const { return pango_layout_get_unknown_glyphs_count(m_impl->layout.get()); }

bool TextLayout::keepsAllLines() const
{
    // Under TruncateTail, text replaced by the ellipsis makes no line of its own, so this can be
    // true although some text is not shown.
    return m_impl->keptLines == pango_layout_get_line_count(m_impl->layout.get());
}

void TextLayout::draw(cairo_t* cr, bool cut) const
{
    // Only the bottom is cut: glyphs may overhang their advance at the sides.
    if (cut) {
        // The clip is undone by the restore below, so it does not reach the caller's later
        // drawing.
        cairo_save(cr);
        cairo_rectangle(cr, -kLargestBound, 0, 2 * kLargestBound, m_impl->frame.size.height);
        cairo_clip(cr);
    }
    cairo_move_to(cr, 0, 0);
    pango_cairo_show_layout(cr, m_impl->layout.get());
    if (cut)
        cairo_restore(cr);
}

}  // namespace cg
