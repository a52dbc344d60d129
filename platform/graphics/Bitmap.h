#pragma once
// Pixel storage of images and the raster context: a cairo ARGB32 surface
// (premultiplied, one native-endian 32-bit word per pixel). Internal to cg.
//
// Creation checks the size first, so a hostile declared size is refused
// before anything is allocated.

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/graphics/Color.h"

#include <cstdint>
#include <optional>

typedef struct _cairo_surface cairo_surface_t;

namespace cg {

class Bitmap {
public:
    // Transparent pixels; refused when empty or past Image::kMaxPixels
    // (pixelBudget lets a caller count frames already made).
    static std::optional<Bitmap> create(int width, int height, ns::ErrorOut error, long long pixelBudget = -1);
    // A copy of an image surface's pixels.
    static std::optional<Bitmap> copyOf(cairo_surface_t* surface, ns::ErrorOut error, long long pixelBudget = -1);
    // What pixels a reused surface starts with: transparent ones, or
    // whatever the spare left there (for a caller that paints each pixel
    // before it shows it, which then clears none of them).
    enum class Reused { Cleared, AsLeft };
    // Pixels of that size on the memory of `spare`, when it holds that
    // many (and not more than twice) and nothing else holds it: a surface
    // painted again and again at sizes near one another (a web page's
    // tile, at another width or on the next page) costs no new memory.
    // None otherwise; `spare` goes either way.
    static std::optional<Bitmap> reusing(Bitmap spare, int width, int height, Reused reused = Reused::Cleared);
    // Another owner of the same pixels, for images (which never write them).
    Bitmap sharedCopy() const;
    // Another surface on the same pixels, as an image's (without the
    // device scale a raster context gives its own), which keeps them
    // alive; what is painted into the one shows in the other. An opaque
    // one (every pixel's alpha full) reads as such, so that cairo copies
    // it where it would blend it.
    Bitmap alias(bool opaque = false) const;
    // An image surface's pixels as PNG data; an error for a null surface.
    static std::optional<ns::Data> pngOf(cairo_surface_t* surface, ns::ErrorOut error);

    ~Bitmap();
    Bitmap(Bitmap&& other) noexcept;
    Bitmap& operator=(Bitmap&& other) noexcept;
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    int width() const;
    int height() const;
    int stride() const;  // bytes from one row to the next
    std::uint32_t* row(int y);
    const std::uint32_t* row(int y) const;
    // Call after writing through row() and before cairo reads the pixels.
    void markDirty();
    // Every pixel transparent again.
    void clear();
    // Whether another owner (an alias, an image) holds the same pixels.
    bool isShared() const;
    cairo_surface_t* surface() const { return m_surface; }

    static std::uint32_t pack(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha);
    static Color unpack(std::uint32_t pixel);

private:
    explicit Bitmap(cairo_surface_t* surface) : m_surface(surface) {}
    // The bytes of pixel memory the surface stands on: more than its own
    // size for one made on a larger spare's.
    std::size_t capacity() const;

    cairo_surface_t* m_surface { nullptr };
};

}  // namespace cg
