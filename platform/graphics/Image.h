#pragma once
// A decoded image: premultiplied 8-bit RGBA pixels, the scale that maps them
// to points, and what the source said about itself (bits per component,
// alpha, colour space). A GIF with several frames keeps them all.
//
// Images are immutable values that share their pixels, so copies are cheap
// and can cross threads. Decoding needs no drawing context and is safe on
// any thread. Bad data (unknown, truncated or corrupt, or a declared size
// past kMaxPixels) gives an error, never a crash or a huge allocation.

#include "platform/foundation/Error.h"
#include "platform/foundation/Data.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace cg {

class Bitmap;

class Image {
public:
    enum class ColorSpace { Gray, RGB, CMYK };

    struct Properties {
        int bitsPerComponent { 8 };
        bool hasAlpha { true };
        ColorSpace colorSpace { ColorSpace::RGB };
        std::vector<Image> frames;  // animated images only
        double duration { 0 };      // seconds, all frames
    };

    static constexpr const char* kErrorDomain = "cg.ImageErrorDomain";
    enum ErrorCode : long { UnknownFormat = 1, Corrupt = 2, TooLarge = 3, Unreadable = 4 };
    // Pixels of one image, or of all frames together: 128 MB of pixels.
    static constexpr long long kMaxPixels = 32LL * 1024 * 1024;

    // PNG, JPEG or GIF, told apart by their first bytes. A caller keeping
    // several images within a budget names the pixels left (up to
    // kMaxPixels): a larger image is refused before its pixels are made.
    static std::optional<Image> decode(std::span<const std::uint8_t> data, double scale = 1, ns::ErrorOut error = nullptr,
        long long maxPixels = kMaxPixels);
    static std::optional<Image> load(const std::string& path, double scale = 1, ns::ErrorOut error = nullptr);

    Image();  // a null image: no pixels, size zero
    Image(Bitmap bitmap, double scale, Properties properties);

    bool isNull() const { return !m_impl; }
    int pixelWidth() const;
    int pixelHeight() const;
    double scale() const;
    Size size() const;  // in points: pixels / scale
    int bitsPerComponent() const;
    bool hasAlpha() const;
    ColorSpace colorSpace() const;
    const std::vector<Image>& frames() const;  // empty for a still image
    double duration() const;

    // Straight (not premultiplied) colour; clear outside the image.
    Color pixelAt(int x, int y) const;

    // The same pixels (shared, not copied) under another description.
    Image described(Properties properties) const;

    // The image drawn into `size` points at the same scale (the first frame
    // of an animated one).
    std::optional<Image> scaled(Size size, ns::ErrorOut error = nullptr) const;
    std::optional<ns::Data> pngData(ns::ErrorOut error = nullptr) const;

    // The pixels as a cairo surface, for the raster context; null for a null
    // image.
    cairo_surface_t* surface() const;

private:
    struct Impl;
    std::shared_ptr<const Impl> m_impl;
};

}  // namespace cg
