#include "platform/graphics/PangoSupport.h"

#include "platform/graphics/Font.h"

#include <algorithm>
#include <mutex>
#include <set>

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
