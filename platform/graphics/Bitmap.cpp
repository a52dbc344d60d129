/*
 * Wraps one reference to a cairo image surface and manages who keeps its pixel memory alive. New
 * pixels come from create(), which copyOf() also uses, so both obey the same size limits.
 * reusing() and alias() instead lay a second surface over existing memory and attach a reference
 * to the owning surface as cairo user data, released when the new surface dies. Direct pixel
 * access needs a flush before it and markDirty() after writing, because cairo may hold drawing or
 * cached state of its own.
 */
#include "platform/graphics/Bitmap.h"

#include "platform/graphics/Image.h"

#include <cairo.h>

#include <cstring>
#include <string>
#include <utility>

namespace cg {

std::optional<Bitmap> Bitmap::create(int width, int height, ns::ErrorOut error, long long pixelBudget)
{
    // Any negative budget selects the default limit, while a budget of 0 refuses every size.
    long long budget = pixelBudget < 0 ? Image::kMaxPixels : pixelBudget;
    // cairo's own limit per side is 32767.
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767 || (long long)width * height > budget) {
        ns::setError(error, ns::Error::make(Image::kErrorDomain, Image::TooLarge,
            "An image of " + std::to_string(width) + " x " + std::to_string(height)
                + " pixels is refused: it is empty or too large."));
        return std::nullopt;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // cairo reports failure through an error surface rather than a null pointer, so the status is
    // what has to be checked. A new image surface starts zeroed, which is transparent.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        ns::setError(error, ns::Error::make(Image::kErrorDomain, Image::TooLarge, "Out of memory for the image's pixels."));
        return std::nullopt;
    }
    return Bitmap(surface);
}

std::optional<Bitmap> Bitmap::copyOf(cairo_surface_t* source, ns::ErrorOut error, long long pixelBudget)
{
    // Finishes pending drawing so that the memory read below is current. The source must be an
    // image surface with four bytes per pixel; for another kind of surface cairo gives width 0 and
    // create() refuses it.
    cairo_surface_flush(source);
    std::optional<Bitmap> copy
        = create(cairo_image_surface_get_width(source), cairo_image_surface_get_height(source), error, pixelBudget);
    if (!copy)
        return std::nullopt;
    const unsigned char* from = cairo_image_surface_get_data(source);
    int fromStride = cairo_image_surface_get_stride(source);
    // The two strides may differ, so rows are copied one at a time and only their pixels, without
    // padding.
    for (int y = 0; y < copy->height(); ++y)
        std::memcpy(copy->row(y), from + (std::size_t)y * fromStride, (std::size_t)copy->width() * 4);
    copy->markDirty();
    return copy;
}

std::optional<ns::Data> Bitmap::pngOf(cairo_surface_t* surface, ns::ErrorOut error)
{
    ns::Data out;
    // Starting from an error status sends a null surface down the same failure path as a failed
    // encoding.
    cairo_status_t status = CAIRO_STATUS_NULL_POINTER;
    if (surface) {
        status = cairo_surface_write_to_png_stream(surface, [](void* closure, const unsigned char* bytes, unsigned int length) {
            // cairo calls this repeatedly with successive pieces, so each is appended. If a later
            // one fails, the partial data is dropped.
            static_cast<ns::Data*>(closure)->insert(static_cast<ns::Data*>(closure)->end(), bytes, bytes + length);
            return CAIRO_STATUS_SUCCESS;
        }, &out);
    }
    if (status != CAIRO_STATUS_SUCCESS) {
        ns::setError(error, ns::Error::make(Image::kErrorDomain, Image::Corrupt, std::string("PNG encoding failed: ") + cairo_status_to_string(status)));
        return std::nullopt;
    }
    return out;
}

namespace {

// What a bitmap made on a spare's memory keeps: the surface that owns the
// memory, and how much of it there is.
struct SpareMemory {
    cairo_surface_t* owner;
    std::size_t bytes;
};
const cairo_user_data_key_t kSpareMemoryKey {};

}  // namespace

std::size_t Bitmap::capacity() const
{
    if (!m_surface)
        return 0;
    // Only surfaces made by reusing() carry this record. It keeps the full size of the underlying
    // memory, so shrinking a surface does not lose the chance to grow it again.
    if (auto* memory = static_cast<SpareMemory*>(cairo_surface_get_user_data(m_surface, &kSpareMemoryKey)))
        return memory->bytes;
    return std::size_t(stride()) * std::size_t(height());
}

std::optional<Bitmap> Bitmap::reusing(Bitmap spare, int width, int height, Reused reused)
{
    if (!spare.m_surface || spare.isShared() || width <= 0 || height <= 0 || width > 32767 || height > 32767)
        return std::nullopt;
    if (spare.width() == width && spare.height() == height) {
        if (reused == Reused::Cleared)
            spare.clear();
        return spare;
    }
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    const std::size_t bytes = std::size_t(stride) * std::size_t(height);
    // A 256 x 256 spare has 262144 bytes. A 200 x 200 surface needs 800 * 200 = 160000 and fits; a
    // 100 x 100 one needs 40000, less than half, and is refused.
    const std::size_t capacity = spare.capacity();
    // A much larger spare would hold its memory for a small surface.
    if (stride <= 0 || bytes > capacity || bytes * 2 < capacity)
        return std::nullopt;
    auto* held = static_cast<SpareMemory*>(cairo_surface_get_user_data(spare.m_surface, &kSpareMemoryKey));
    // A spare that was itself reused passes on its original owner, so repeated reuse does not
    // build a chain of surfaces. The reference is taken before spare is destroyed on return, which
    // would otherwise free the memory.
    cairo_surface_t* owner = cairo_surface_reference(held ? held->owner : spare.m_surface);
    cairo_surface_flush(owner);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        cairo_image_surface_get_data(owner), CAIRO_FORMAT_ARGB32, width, height, stride);
    auto* memory = new SpareMemory { owner, capacity };
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS
        || cairo_surface_set_user_data(surface, &kSpareMemoryKey, memory, [](void* data) {
               auto* memory = static_cast<SpareMemory*>(data);
               cairo_surface_destroy(memory->owner);
               delete memory;
           }) != CAIRO_STATUS_SUCCESS) {
        // The record was not attached, so its cleanup callback will not run; the owner reference
        // and the record are released by hand, after the surface that points into the memory.
        cairo_surface_destroy(surface);
        cairo_surface_destroy(owner);
        delete memory;
        return std::nullopt;
    }
    Bitmap bitmap(surface);
    if (reused == Reused::Cleared)
        bitmap.clear();
    return bitmap;
}

Bitmap Bitmap::sharedCopy() const { return Bitmap(m_surface ? cairo_surface_reference(m_surface) : nullptr); }

Bitmap Bitmap::alias(bool opaque) const
{
    if (!m_surface)
        return Bitmap(nullptr);
    static const cairo_user_data_key_t kAliasedKey {};
    // Both surfaces address the same bytes, so drawing still pending in this one must reach them
    // first.
    cairo_surface_flush(m_surface);
    cairo_surface_t* alias = cairo_image_surface_create_for_data(cairo_image_surface_get_data(m_surface),
        opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, width(), height(), stride());
    // The alias holds a reference to this surface until it is destroyed, so it may outlive this
    // Bitmap.
    if (cairo_surface_set_user_data(alias, &kAliasedKey, cairo_surface_reference(m_surface),
            [](void* aliased) { cairo_surface_destroy(static_cast<cairo_surface_t*>(aliased)); })
        != CAIRO_STATUS_SUCCESS)
        cairo_surface_destroy(m_surface);
    return Bitmap(alias);
}

Bitmap::~Bitmap()
{
    if (m_surface)
        cairo_surface_destroy(m_surface);
}

Bitmap::Bitmap(Bitmap&& other) noexcept : m_surface(std::exchange(other.m_surface, nullptr)) {}

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept
{
    // The former surface moves into other and is released when other is destroyed; self-assignment
    // changes nothing.
    std::swap(m_surface, other.m_surface);
    return *this;
}

int Bitmap::width() const { return cairo_image_surface_get_width(m_surface); }

int Bitmap::height() const { return cairo_image_surface_get_height(m_surface); }

int Bitmap::stride() const { return cairo_image_surface_get_stride(m_surface); }

std::uint32_t* Bitmap::row(int y)
{
    return reinterpret_cast<std::uint32_t*>(
        cairo_image_surface_get_data(m_surface) + (std::size_t)y * stride());
}

const std::uint32_t* Bitmap::row(int y) const { return const_cast<Bitmap*>(this)->row(y); }

void Bitmap::markDirty() { cairo_surface_mark_dirty(m_surface); }

void Bitmap::clear()
{
    cairo_surface_flush(m_surface);
    std::memset(cairo_image_surface_get_data(m_surface), 0, std::size_t(stride()) * std::size_t(height()));
    markDirty();
}

// sharedCopy() and alias() each add a reference to this surface, which raises the count above 1.
bool Bitmap::isShared() const { return m_surface && cairo_surface_get_reference_count(m_surface) > 1; }

std::uint32_t Bitmap::pack(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha)
{
    // Adding 127 rounds to nearest: red 200 at alpha 128 gives (25600 + 127) / 255 = 100. At alpha
    // 255 the channel is unchanged.
    auto premultiply = [alpha](std::uint32_t c) { return (c * alpha + 127) / 255; };
    return (std::uint32_t(alpha) << 24) | (premultiply(red) << 16) | (premultiply(green) << 8) | premultiply(blue);
}

Color Bitmap::unpack(std::uint32_t pixel)
{
    double alpha = (pixel >> 24) & 0xFF;
    // Avoids dividing by zero; premultiplied pixels keep no color at alpha 0.
    if (alpha == 0)
        return Color::clear();
    // Undoes the premultiplication up to rounding: a stored 100 at alpha 128 gives 0.78125, where
    // the 200 packed above would be about 0.784.
    auto channel = [&](int shift) { return ((pixel >> shift) & 0xFF) / alpha; };
    return { channel(16), channel(8), channel(0), alpha / 255 };
}

}  // namespace cg
