#pragma once
// What the plain cairo + pango baselines need to set text as the views do:
// a pango context on their cairo surface, the system font's description at
// a size, and its line height. Kept apart from the view
// kit's text code, so that the baselines stay independent of it.

#include "platform/graphics/Font.h"

#include <pango/pangocairo.h>

#include <cstdio>

namespace benchsupport {

// Unhinted metrics, as the view kit lays text out. The caller unrefs it.
inline PangoContext* plainPangoContext(cairo_t* cr)
{
    PangoContext* pango = pango_cairo_create_context(cr);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(pango, options);
    cairo_font_options_destroy(options);
    return pango;
}

// The caller frees the description.
inline PangoFontDescription* plainFont(double size)
{
    PangoFontDescription* description = pango_font_description_new();
    char families[128];
    std::snprintf(families, sizeof families, "%s,%s", cg::Font::kSystemFamily, cg::Font::kFallbackFamily);
    pango_font_description_set_family(description, families);
    pango_font_description_set_absolute_size(description, size * PANGO_SCALE);
    return description;
}

inline double plainLineHeight(PangoContext* pango, const PangoFontDescription* description)
{
    PangoFontMetrics* metrics = pango_context_get_metrics(pango, description, nullptr);
    const double height =
        double(pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics)) / PANGO_SCALE;
    pango_font_metrics_unref(metrics);
    return height;
}

}  // namespace benchsupport
