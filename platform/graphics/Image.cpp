/*
 * Chooses a decoder for image bytes and wraps the result in a value whose copies share one block
 * of pixels. load reads a file into memory and passes it to decode, which looks at the leading
 * bytes and forwards to the PNG, JPEG or GIF decoder. The accessors read the shared block, which
 * is const once made, and give fixed answers when the image is null.
 */
#include "platform/graphics/Image.h"

#include "platform/foundation/Value.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GifDecoder.h"
#include "platform/graphics/JpegDecoder.h"
#include "platform/graphics/PngDecoder.h"
#include "platform/graphics/RasterContext.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace cg {

struct Image::Impl {
    Bitmap bitmap;
    double scale;
    Properties properties;
};

static bool startsWith(std::span<const std::uint8_t> data, std::string_view magic)
{
    // The size test comes first so that short data is not read past its end. The cast matters
    // where char is signed: there '\x89' is -119 and would not equal the byte 137.
    return data.size() >= magic.size() && std::equal(magic.begin(), magic.end(), data.begin(),
               [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
}

std::optional<Image> Image::decode(
    std::span<const std::uint8_t> data, double scale, ns::ErrorOut error, long long maxPixels)
{
    // NaN, infinite, zero and negative scales become 1, because size() divides by the scale.
    if (!(std::isfinite(scale) && scale > 0))
        scale = 1;
    // A caller can lower the limit but not raise it; a negative budget counts as 0.
    maxPixels = std::clamp(maxPixels, 0LL, kMaxPixels);
    if (startsWith(data, "\x89PNG\r\n\x1a\n"))
        return PngDecoder::decode(data, scale, error, maxPixels);
    if (startsWith(data, "\xFF\xD8\xFF"))
        return JpegDecoder::decode(data, scale, error, maxPixels);
    if (startsWith(data, "GIF87a") || startsWith(data, "GIF89a"))
        return GifDecoder::decode(data, scale, error, maxPixels);
    ns::setError(error, ns::Error::make(kErrorDomain, UnknownFormat, "The data is not a PNG, JPEG or GIF image."));
    return std::nullopt;
}

std::optional<Image> Image::load(const std::string& path, double scale, ns::ErrorOut error)
{
    auto fail = [&](ErrorCode code, std::string description) {
        ns::Error e = ns::Error::make(kErrorDomain, code, std::move(description));
        e.userInfo()[ns::Error::kFilePathKey] = path;
        ns::setError(error, std::move(e));
        return std::nullopt;
    };
    std::error_code failure;
    std::uintmax_t length = std::filesystem::file_size(path, failure);
    if (failure)
        return fail(Unreadable, "The image file could not be read: " + failure.message() + ".");
    // No image we accept is larger compressed than its raw pixels.
    if (length > std::uintmax_t(kMaxPixels) * 4)
        return fail(TooLarge, "The image file is too large.");
    // The check above keeps this allocation within 128 MB.
    ns::Data data(length);
    std::ifstream file(path, std::ios::binary);
    // This also fails if the file did not open or holds fewer bytes than its size promised, so a
    // half-filled buffer is not decoded.
    if (!file.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(length)))
        return fail(Unreadable, "The image file could not be read.");
    return decode(data, scale, error);
}

Image::Image() = default;

Image::Image(Bitmap bitmap, double scale, Properties properties)
    : m_impl(std::make_shared<const Impl>(Impl { std::move(bitmap), scale, std::move(properties) }))
{
}

int Image::pixelWidth() const { return m_impl ? m_impl->bitmap.width() : 0; }

int Image::pixelHeight() const { return m_impl ? m_impl->bitmap.height() : 0; }

double Image::scale() const { return m_impl ? m_impl->scale : 1; }

// 200 pixels at scale 2 are 100 points; a null image gives 0 / 1.
Size Image::size() const { return { pixelWidth() / scale(), pixelHeight() / scale() }; }

int Image::bitsPerComponent() const { return m_impl ? m_impl->properties.bitsPerComponent : 0; }

bool Image::hasAlpha() const { return m_impl && m_impl->properties.hasAlpha; }

Image::ColorSpace Image::colorSpace() const { return m_impl ? m_impl->properties.colorSpace : ColorSpace::RGB; }

const std::vector<Image>& Image::frames() const
{
    // Static, so the reference returned for a null image outlives the call.
    static const std::vector<Image> none;
    return m_impl ? m_impl->properties.frames : none;
}

double Image::duration() const { return m_impl ? m_impl->properties.duration : 0; }

Color Image::pixelAt(int x, int y) const
{
    // A null image has width 0, so it is turned away here and m_impl is set below.
    if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight())
        return Color::clear();
    return Bitmap::unpack(m_impl->bitmap.row(y)[x]);
}

// The new properties replace the old ones whole: frames and duration not carried over by the
// caller are lost from the result.
Image Image::described(Properties properties) const
{
    return m_impl ? Image(m_impl->bitmap.sharedCopy(), m_impl->scale, std::move(properties)) : Image();
}

std::optional<Image> Image::scaled(Size size, ns::ErrorOut error) const
{
    std::unique_ptr<RasterContext> context = RasterContext::make(size, scale(), error);
    if (!context)
        return std::nullopt;
    context->drawImage(*this, { 0, 0, size.width, size.height });
    return context->image();
}

std::optional<ns::Data> Image::pngData(ns::ErrorOut error) const { return Bitmap::pngOf(surface(), error); }

cairo_surface_t* Image::surface() const { return m_impl ? m_impl->bitmap.surface() : nullptr; }

}  // namespace cg
