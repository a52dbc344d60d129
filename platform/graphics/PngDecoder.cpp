#include "platform/graphics/PngDecoder.h"

#include "platform/graphics/Bitmap.h"

#include <png.h>

#include <bit>
#include <cstring>

namespace cg {

static std::optional<Image> fail(ns::ErrorOut error, const png_image& image)
{
    ns::setError(error, ns::Error::make(Image::kErrorDomain, Image::Corrupt, std::string("PNG data is corrupt: ") + image.message));
    return std::nullopt;
}

std::optional<Image> PngDecoder::decode(
    std::span<const std::uint8_t> data, double scale, ns::ErrorOut error, long long maxPixels)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size()))
        return fail(error, image);

    Image::Properties properties;
    properties.bitsPerComponent = (image.format & PNG_FORMAT_FLAG_LINEAR) ? 16 : 8;
    properties.hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    properties.colorSpace = (image.format & PNG_FORMAT_FLAG_COLOR) ? Image::ColorSpace::RGB : Image::ColorSpace::Gray;

    std::optional<Bitmap> bitmap = Bitmap::create(static_cast<int>(std::min<png_uint_32>(image.width, INT32_MAX)),
        static_cast<int>(std::min<png_uint_32>(image.height, INT32_MAX)), error, maxPixels);
    if (!bitmap) {
        png_image_free(&image);
        return std::nullopt;
    }

    // Read straight into the surface in its byte order, then premultiply.
    image.format = std::endian::native == std::endian::little ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    // The stride counts components, which are bytes in an 8-bit format.
    if (!png_image_finish_read(&image, nullptr, bitmap->row(0), bitmap->stride(), nullptr))
        return fail(error, image);
    // An opaque pixel is its own premultiplied form: a picture without alpha
    // (libpng fills it with 255) needs no pass at all.
    for (int y = 0; properties.hasAlpha && y < bitmap->height(); ++y) {
        std::uint32_t* row = bitmap->row(y);
        for (int x = 0; x < bitmap->width(); ++x) {
            std::uint32_t p = row[x];
            if (p >> 24 != 0xFF)
                row[x] = Bitmap::pack((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF, p >> 24);
        }
    }
    bitmap->markDirty();
    return Image(std::move(*bitmap), scale, std::move(properties));
}

}  // namespace cg
