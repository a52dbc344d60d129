#pragma once
// How many pixels (premultiplied ARGB words) differ between the raster
// context and a plain program's cairo surface of the same size: the plain
// baselines check with it that they paint the very pixels the views paint.

#include "platform/graphics/RasterContext.h"

#include <cairo.h>

#include <cstdint>

namespace benchsupport {

inline long differingPixels(const cg::RasterContext& context, cairo_surface_t* surface)
{
    cairo_surface_flush(surface);
    const cg::RasterContext::Pixels ours = context.pixels();
    const auto* theirs = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    long differing = 0;
    for (int y = 0; y < ours.height; ++y) {
        const auto* a = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(ours.data) + y * ours.stride);
        const auto* b = reinterpret_cast<const std::uint32_t*>(theirs + y * stride);
        for (int x = 0; x < ours.width; ++x)
            differing += a[x] != b[x];
    }
    return differing;
}

}  // namespace benchsupport
