#pragma once
// Text laid out in a font: one line, or wrapped to a width and cut to the
// lines that fit a height. Measuring needs no context and works on any
// thread; one layout is used by one thread at a time. Text that is to be
// painted is laid out by the drawing context (Context::layoutText), once,
// and the same layout gives its size and paints. Copies share the layout.

#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"

#include <memory>
#include <string>
#include <string_view>

typedef struct _cairo cairo_t;
typedef struct _PangoContext PangoContext;

namespace cg {

enum class TextAlignment { Left, Center, Right };

enum class LineBreakMode {
    WordWrap,      // at word boundaries; a word wider than the line breaks between characters
    CharWrap,      // between any two characters
    TruncateTail,  // word wrap, and the last line that fits ends in "…" when text is left over
};

class TextLayout {
public:
    // One line per paragraph, as wide as the text.
    TextLayout(std::string_view text, const Font& font);
    // Lines wrapped within bounds.width; only the lines that fit in
    // bounds.height are kept, and always the first. A bound that is not
    // positive and finite (or absurdly large) does not limit.
    TextLayout(std::string_view text, const Font& font, Size bounds, LineBreakMode mode,
        TextAlignment alignment = TextAlignment::Left);
    // Laid out in the given pango context instead of the measuring one.
    TextLayout(PangoContext* context, std::string_view text, const Font& font, Size bounds, LineBreakMode mode,
        TextAlignment alignment);
    ~TextLayout();
    TextLayout(const TextLayout&);
    TextLayout& operator=(const TextLayout&);
    TextLayout(TextLayout&&) noexcept;
    TextLayout& operator=(TextLayout&&) noexcept;

    static Size measure(std::string_view text, const Font& font) { return TextLayout(text, font).size(); }
    static Size measure(std::string_view text, const Font& font, Size bounds, LineBreakMode mode)
    {
        return TextLayout(text, font, bounds, mode).size();
    }

    // Where the kept lines lie relative to the layout's top left (aligned
    // lines move right within the bounds), rounded out to whole points so a
    // frame of this size never clips.
    Rect frame() const;
    Size size() const { return frame().size; }
    // Where the kept lines' glyphs put ink, relative to the same top left,
    // as the font's glyph boxes give it (painting may round each glyph to
    // the nearest pixel); it may reach past the frame.
    Rect inkFrame() const;
    int lineCount() const;
    // Where a caret after the text stands, relative to the same top left:
    // at the end of its last line (the next line's start after a line
    // break), as tall as that line, of no width.
    Rect endOfText() const;
    // What it was made from (bounds are zero for one line per paragraph).
    const std::string& text() const;
    const Font& font() const;
    Size bounds() const;
    LineBreakMode lineBreakMode() const;
    TextAlignment alignment() const;
    // Characters no installed font can show; they draw as boxes.
    int missingGlyphCount() const;

    // Whether every line fit the height (none is laid out and not shown).
    bool keepsAllLines() const;

    // Draws the kept lines with the layout's top left at the user-space
    // origin, in the current source colour, as they were laid out. With
    // `cut`, the drawing is clipped at the frame's bottom, which hides the
    // lines past the height; a caller that knows every line is kept and the
    // ink stays clear of the cut's pixels spares the clip. Used by the
    // raster context, on layouts made in its own pango context.
    void draw(cairo_t* cr, bool cut = true) const;

private:
    struct Impl;
    std::shared_ptr<const Impl> m_impl;
};

}  // namespace cg
