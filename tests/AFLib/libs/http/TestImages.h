#pragma once
// Images made in the test: an 8-bit grey PNG of any size, which decodes as
// grey, so that a redraw into RGB shows.

#include "platform/foundation/Data.h"

#include <png.h>

#include <cstdlib>
#include <vector>

namespace httptest {

inline ns::Data grayPNG(int width, int height)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_GRAY;
    std::vector<png_byte> pixels(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<png_byte>(i * 7);
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    ns::Data out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr))
        std::abort();
    out.resize(size);
    return out;
}

}  // namespace httptest
