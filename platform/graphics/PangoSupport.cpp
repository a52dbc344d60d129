#include "platform/graphics/PangoSupport.h"

#include "platform/graphics/Font.h"

#include <hb.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

namespace cg {

PangoContextPtr makePangoContext()
{
    PangoContextPtr context(pango_font_map_create_context(pango_cairo_font_map_get_default()));
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context.get(), options);
    cairo_font_options_destroy(options);
    return context;
}

PangoContext* measuringPangoContext()
{
    thread_local PangoContextPtr context = makePangoContext();
    return context.get();
}

namespace {

struct CachedFont {
    FontDescriptionPtr description;
    double lineHeight { -1 };  // not worked out yet
};

// Fonts scaled to fit a width come in any size: past this many the cache
// starts again rather than grow.
constexpr std::size_t kMostCachedFonts = 256;

// The thread's font map keeps every font it ever loaded, about 25 kB for
// each size, for the life of the process: it lets them go only when its
// caches are cleared. Layouts still in use keep their fonts and are laid
// out again when next asked.
void releaseLoadedFonts()
{
    PangoFontMap* map = pango_cairo_font_map_get_default();
    if (PANGO_IS_FC_FONT_MAP(map))
        pango_fc_font_map_cache_clear(PANGO_FC_FONT_MAP(map));
}

CachedFont& cachedFont(const Font& font)
{
    using Key = std::tuple<std::string, double, bool>;
    thread_local std::map<Key, CachedFont> cache;
    // Text comes mostly in runs of one font: the last one found is at hand.
    thread_local Font lastFont;
    thread_local CachedFont* last = nullptr;
    if (last && font == lastFont)
        return *last;
    Key key { font.family(), font.pointSize(), font.isBold() };
    // What follows allocates, and so may throw: `last` points into the
    // cache again only once it holds the font, and lastFont names it.
    last = nullptr;
    auto found = cache.find(key);
    if (found == cache.end()) {
        CachedFont made { makeFontDescription(font) };
        if (cache.size() >= kMostCachedFonts) {
            cache.clear();
            releaseLoadedFonts();
        }
        found = cache.emplace(std::move(key), std::move(made)).first;
    }
    lastFont = font;
    last = &found->second;
    return *last;
}

}  // namespace

const PangoFontDescription* cachedFontDescription(const Font& font) { return cachedFont(font).description.get(); }

// The ascent and descent of the font the family list starts with, which is
// what pango's own metrics give, read from the font's extents: those metrics
// would first lay out sample texts in each font of the list (loading their
// glyphs) to work out average widths that nothing here uses.
double cachedLineHeight(const Font& font)
{
    CachedFont& entry = cachedFont(font);
    if (entry.lineHeight < 0) {
        PangoContext* context = measuringPangoContext();
        PangoFontset* fonts = pango_font_map_load_fontset(pango_context_get_font_map(context), context,
            entry.description.get(), pango_context_get_language(context));
        PangoFont* first = fonts ? pango_fontset_get_font(fonts, ' ') : nullptr;
        hb_font_extents_t extents {};
        if (first)
            hb_font_get_h_extents(pango_font_get_hb_font(first), &extents);
        entry.lineHeight = double(extents.ascender - extents.descender) / PANGO_SCALE;
        if (first)
            g_object_unref(first);
        if (fonts)
            g_object_unref(fonts);
    }
    return entry.lineHeight;
}

FontDescriptionPtr makeFontDescription(const Font& font)
{
    FontDescriptionPtr description(pango_font_description_new());
    std::string families = font.family() + "," + Font::kFallbackFamily;
    pango_font_description_set_family(description.get(), families.c_str());
    pango_font_description_set_weight(description.get(), font.isBold() ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    double size = std::clamp(font.pointSize(), 0.0, 10000.0);
    pango_font_description_set_absolute_size(description.get(), size * PANGO_SCALE);
    return description;
}

static std::string lowercase(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool isFontFamilyInstalled(std::string_view family)
{
    // Listing the families asks fontconfig for every font: do it once.
    static const std::set<std::string> installed = [] {
        std::set<std::string> names;
        PangoFontFamily** families = nullptr;
        int count = 0;
        pango_font_map_list_families(pango_cairo_font_map_get_default(), &families, &count);
        for (int i = 0; i < count; ++i)
            names.insert(lowercase(pango_font_family_get_name(families[i])));
        g_free(families);
        return names;
    }();
    return installed.count(lowercase(family)) > 0;
}

std::string validUtf8(std::string_view text)
{
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return std::string(text);
    gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string out(fixed);
    g_free(fixed);
    return out;
}

}  // namespace cg
