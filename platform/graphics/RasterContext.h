#pragma once
// A context that paints into pixels with cairo: an ARGB image of a size in
// points at a scale (pixels = points x scale), transparent at the start.
// Gives the pixels back as an image, as PNG data or file, or one colour at a
// point for tests.

#include "platform/foundation/Error.h"
#include "platform/foundation/Data.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;

namespace cg {

class RasterContext final : public Context {
public:
    // None when the size in pixels is empty or too large.
    static std::unique_ptr<RasterContext> make(Size size, double scale = 1, ns::ErrorOut error = nullptr);
    // The same, on the pixel memory of `spare` (cleared, or as the spare
    // left it) when it holds that size in pixels, not twice over, and
    // nothing else holds it (Bitmap::reusing): a cache painted again and
    // again at sizes near one another (a web page's tile, at a new width or
    // on the next page) then costs no new memory each time. In this process
    // a block that large is mapped afresh at every allocation, and each
    // page of it faults on first touch: 8.7 MB took 30 ms.
    static std::unique_ptr<RasterContext> makeReusing(
        Size size, double scale, std::unique_ptr<RasterContext> spare, Bitmap::Reused reused = Bitmap::Reused::Cleared);
    ~RasterContext() override;

    Size size() const { return m_size; }
    double pixelScale() const { return m_scale; }  // pixels per point

    // Where a paint can still change pixels: the bounding box of the clip
    // laid down, in the context's points (the whole surface without one).
    // A clip asked for only once reached (clipToRectIfReached) is not in it.
    Rect clipBounds() const;
    // The colour of the pixel under the point, straight alpha; clear outside.
    Color colorAt(Point p) const;
    // A copy of the pixels at this moment, with the context's scale.
    Image image() const;
    // The pixels themselves as an image, not a copy: it shows what the
    // context paints later, and keeps the pixels when the context goes.
    // For a cache kept and drawn on the thread that paints it (a web
    // page's tile, mended in place by a key). Opaque: every pixel is
    // painted over an opaque colour and stays so; the image is then drawn
    // as a copy rather than a blend. Asked again, the same image.
    Image sharedImage(bool opaque = false);
    std::optional<ns::Data> pngData(ns::ErrorOut error = nullptr) const;
    bool writePNG(const std::string& path, ns::ErrorOut error = nullptr) const;

    // The pixels themselves, for handing to a display without a copy:
    // premultiplied ARGB, one native-endian 32-bit word each. Valid while
    // the context lives.
    struct Pixels {
        const void* data { nullptr };
        int width { 0 };
        int height { 0 };
        int stride { 0 };  // bytes from one row to the next
    };
    Pixels pixels() const;

private:
    RasterContext(Bitmap bitmap, Size size, double scale);

    void perform(const Operation& operation) override;
    void didSave() override;
    void didRestore() override;
    void didBeginLayer() override;
    void didEndLayer() override;
    void prepareTextContext(PangoContext* context) override;
    double pixelsPerPoint() const override { return m_scale; }
    void setPath(const Path& path);
    bool needsCut(const TextLayout& layout, const AffineTransform& transform) const;

    Bitmap m_bitmap;
    cairo_t* m_cr { nullptr };
    // One entry per open save (and layer): whether cairo saved its state
    // there (only a clip under it needs that).
    std::vector<bool> m_cairoSaved;
    // The image that shares the pixels: what a scaled paint of it kept
    // goes stale when the context paints.
    std::optional<Image> m_shared;
    Size m_size;
    double m_scale { 1 };
};

}  // namespace cg
