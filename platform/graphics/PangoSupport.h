#pragma once
// Pango set-up shared by fonts, text layout and the raster context; internal
// to cg.
//
// Sizes are absolute, so one point of a font is one user unit, and metrics
// are not hinted, so text measures the same at every scale and on every
// surface.

#include <pango/pangocairo.h>

#include <memory>
#include <string>
#include <string_view>

namespace cg {

class Font;

struct GObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
struct FontDescriptionFree {
    void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
using PangoContextPtr = std::unique_ptr<PangoContext, GObjectUnref>;
using PangoLayoutPtr = std::unique_ptr<PangoLayout, GObjectUnref>;
using FontDescriptionPtr = std::unique_ptr<PangoFontDescription, FontDescriptionFree>;

// A context on this thread's font map (pango keeps one per thread, which is
// what makes measuring safe on background threads).
PangoContextPtr makePangoContext();
// This thread's context for measuring text outside any drawing context. It
// is never changed after it is made, so layouts made in it can share it.
PangoContext* measuringPangoContext();
FontDescriptionPtr makeFontDescription(const Font& font);
// The font's description, made once per thread and kept while the thread
// lives (or until many other fonts have been asked for).
const PangoFontDescription* cachedFontDescription(const Font& font);
// Ascent plus descent of the font, worked out once per thread.
double cachedLineHeight(const Font& font);
bool isFontFamilyInstalled(std::string_view family);
// Pango wants valid UTF-8; bad bytes become U+FFFD.
std::string validUtf8(std::string_view text);

}  // namespace cg
