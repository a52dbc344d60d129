#include "platform/graphics/RasterContext.h"

#include "platform/foundation/Value.h"
#include "platform/graphics/Operation.h"
#include "platform/graphics/PangoSupport.h"

#include <cairo.h>

#include <cerrno>
#include <cmath>
#include <fstream>
#include <mutex>

namespace cg {

namespace {

// Whether user space falls on the pixels one to one, at whole pixels.
bool fallsPixelForPixel(cairo_t* cr, double scale)
{
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    auto near = [](double a, double b) { return std::fabs(a - b) < 1e-9; };
    return near(m.xx * scale, 1) && near(m.yy * scale, 1) && m.xy == 0 && m.yx == 0
        && near(m.x0 * scale, std::round(m.x0 * scale)) && near(m.y0 * scale, std::round(m.y0 * scale));
}

// An image's pixels resampled as a scaled paint samples them, kept on the
// image's own surface for the last size asked (the image's copies share
// it, and it goes with them).
const cairo_user_data_key_t kResampledKey {};
std::mutex resampledMutex;
constexpr long long kMaxResampledPixels = 4LL * 1024 * 1024;

cairo_surface_t* resampledPixels(const Image& image, int width, int height)
{
    cairo_surface_t* source = image.surface();
    std::lock_guard lock(resampledMutex);
    auto* kept = static_cast<cairo_surface_t*>(cairo_surface_get_user_data(source, &kResampledKey));
    if (kept && cairo_image_surface_get_width(kept) == width && cairo_image_surface_get_height(kept) == height)
        return cairo_surface_reference(kept);
    cairo_surface_t* pixels = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(pixels) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(pixels);
        return nullptr;
    }
    cairo_t* cr = cairo_create(pixels);
    cairo_scale(cr, double(width) / image.pixelWidth(), double(height) / image.pixelHeight());
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_rectangle(cr, 0, 0, image.pixelWidth(), image.pixelHeight());
    cairo_clip(cr);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(pixels);
    if (cairo_surface_set_user_data(source, &kResampledKey, cairo_surface_reference(pixels),
            [](void* kept) { cairo_surface_destroy(static_cast<cairo_surface_t*>(kept)); })
        != CAIRO_STATUS_SUCCESS)
        cairo_surface_destroy(pixels);
    return pixels;
}

// The resampled pixels kept for a surface, which is about to change.
void forgetResampled(cairo_surface_t* surface)
{
    std::lock_guard lock(resampledMutex);
    if (cairo_surface_get_user_data(surface, &kResampledKey))
        cairo_surface_set_user_data(surface, &kResampledKey, nullptr, nullptr);
}

// An opaque paint of an image scaled onto whole pixels, upright, copies its
// resampled pixels (the pixels the scaled paint gives): an advert banner
// shown again every few seconds is not resampled each time. `cr` holds the
// image's matrix.
bool drawResampled(cairo_t* cr, double scale, const Image& image)
{
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (m.xy != 0 || m.yx != 0 || !(m.xx > 0) || !(m.yy > 0) || fallsPixelForPixel(cr, scale))
        return false;
    const double x = m.x0 * scale, y = m.y0 * scale;
    const double w = m.xx * scale * image.pixelWidth(), h = m.yy * scale * image.pixelHeight();
    auto whole = [](double v) { return std::fabs(v - std::round(v)) < 1e-6; };
    if (!whole(x) || !whole(y) || !whole(w) || !whole(h) || w < 1 || h < 1 || w * h > double(kMaxResampledPixels))
        return false;
    cairo_surface_t* pixels = resampledPixels(image, int(std::lround(w)), int(std::lround(h)));
    if (!pixels)
        return false;
    cairo_identity_matrix(cr);
    cairo_scale(cr, 1 / scale, 1 / scale);
    cairo_set_source_surface(cr, pixels, std::round(x), std::round(y));
    cairo_rectangle(cr, std::round(x), std::round(y), std::round(w), std::round(h));
    cairo_clip(cr);
    cairo_paint(cr);
    cairo_surface_destroy(pixels);
    return true;
}

// Pixels for a length in points at a scale, as a raster context gets them;
// out-of-range lengths (NaN included) become -1, which Bitmap refuses.
int pixelsFor(double points, double scale)
{
    double n = std::ceil(points * scale - 1e-9);
    return n >= 0 && n <= 32767 ? static_cast<int>(n) : -1;
}

double usableScale(double scale) { return std::isfinite(scale) && scale > 0 ? scale : 1; }

}  // namespace

std::unique_ptr<RasterContext> RasterContext::make(Size size, double scale, ns::ErrorOut error)
{
    scale = usableScale(scale);
    std::optional<Bitmap> bitmap =
        Bitmap::create(pixelsFor(size.width, scale), pixelsFor(size.height, scale), error);
    if (!bitmap)
        return nullptr;
    return std::unique_ptr<RasterContext>(new RasterContext(std::move(*bitmap), size, scale));
}

std::unique_ptr<RasterContext> RasterContext::makeReusing(
    Size size, double scale, std::unique_ptr<RasterContext> spare, Bitmap::Reused reused)
{
    if (!spare)
        return make(size, scale);
    scale = usableScale(scale);
    // Its cairo context and its shared image go with it: whatever else
    // still holds the pixels is someone else's.
    Bitmap bitmap = std::move(spare->m_bitmap);
    spare.reset();
    auto taken =
        Bitmap::reusing(std::move(bitmap), pixelsFor(size.width, scale), pixelsFor(size.height, scale), reused);
    if (!taken)
        return make(size, scale);
    return std::unique_ptr<RasterContext>(new RasterContext(std::move(*taken), size, scale));
}

RasterContext::RasterContext(Bitmap bitmap, Size size, double scale)
    : m_bitmap(std::move(bitmap))
    , m_size(size)
    , m_scale(scale)
{
    // With the device scale, cairo's user space is in points.
    cairo_surface_set_device_scale(m_bitmap.surface(), scale, scale);
    m_cr = cairo_create(m_bitmap.surface());
}

RasterContext::~RasterContext() { cairo_destroy(m_cr); }

void RasterContext::prepareTextContext(PangoContext* context)
{
    // The surface's font options (no outline hinting on an image), merged
    // over the context's own; the matrix is the context's to keep.
    cairo_save(m_cr);
    cairo_identity_matrix(m_cr);
    pango_cairo_update_context(m_cr, context);
    cairo_restore(m_cr);
}

// Every operation sets the cairo state it paints with; only the clip
// lasts from one to the next. So a save reaches cairo only once a clip is
// laid down under it.
void RasterContext::didSave() { m_cairoSaved.push_back(false); }

void RasterContext::didRestore()
{
    if (m_cairoSaved.empty())
        return;
    if (m_cairoSaved.back())
        cairo_restore(m_cr);
    m_cairoSaved.pop_back();
}

void RasterContext::didBeginLayer()
{
    cairo_push_group(m_cr);
    m_cairoSaved.push_back(false);  // the layer's own level, closed before it is composed
}

void RasterContext::didEndLayer()
{
    didRestore();
    cairo_pop_group_to_source(m_cr);
    cairo_paint(m_cr);
    if (m_shared)
        forgetResampled(m_shared->surface());
}

static void setMatrix(cairo_t* cr, const AffineTransform& t)
{
    cairo_matrix_t matrix { t.a, t.b, t.c, t.d, t.tx, t.ty };
    cairo_set_matrix(cr, &matrix);
}

static void setSource(cairo_t* cr, const Color& color, double alpha)
{
    cairo_set_source_rgba(cr, color.r(), color.g(), color.b(), color.a() * alpha);
}

// Operation paths are already in points: lay them down untransformed.
void RasterContext::setPath(const Path& path)
{
    cairo_identity_matrix(m_cr);
    cairo_new_path(m_cr);
    for (const Path::Element& e : path.elements()) {
        const auto& p = e.points;
        switch (e.type) {
        case Path::Element::Type::MoveTo: cairo_move_to(m_cr, p[0].x, p[0].y); break;
        case Path::Element::Type::LineTo: cairo_line_to(m_cr, p[0].x, p[0].y); break;
        case Path::Element::Type::CurveTo: cairo_curve_to(m_cr, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y); break;
        case Path::Element::Type::Close: cairo_close_path(m_cr); break;
        }
    }
}

// Whether a layout drawn at the transform needs its cut at the bottom:
// some line is not shown, or the ink comes near the cut's pixels.
bool RasterContext::needsCut(const TextLayout& layout, const AffineTransform& t) const
{
    if (!layout.keepsAllLines() || t.b != 0 || t.c != 0)
        return true;
    constexpr double kUnbounded = 1e6;
    const Rect band = t.apply(Rect { -kUnbounded, 0, 2 * kUnbounded, layout.frame().size.height });
    return !t.apply(layout.inkFrame()).staysInsidePixelsOf(band, m_scale);
}

void RasterContext::perform(const Operation& op)
{
    const GraphicsState& state = op.state;
    // A squashed transform paints nothing, and cairo would refuse it for
    // good.
    if (!state.transform.inverted())
        return;
    if (m_shared)
        forgetResampled(m_shared->surface());
    cairo_set_fill_rule(m_cr, op.fillRule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);

    switch (op.kind) {
    case Operation::Kind::StrokePath:
    case Operation::Kind::StrokeRect:
        setPath(op.path);
        // The pen follows the transform: widths and dashes are in user space.
        setMatrix(m_cr, state.transform);
        cairo_set_line_width(m_cr, state.lineWidth);
        cairo_set_line_cap(m_cr, state.lineCap == LineCap::Round ? CAIRO_LINE_CAP_ROUND
                : state.lineCap == LineCap::Square                ? CAIRO_LINE_CAP_SQUARE
                                                                  : CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(m_cr, state.lineJoin == LineJoin::Round ? CAIRO_LINE_JOIN_ROUND
                : state.lineJoin == LineJoin::Bevel                 ? CAIRO_LINE_JOIN_BEVEL
                                                                    : CAIRO_LINE_JOIN_MITER);
        cairo_set_dash(m_cr, state.dash.lengths.data(), static_cast<int>(state.dash.lengths.size()), state.dash.phase);
        setSource(m_cr, state.strokeColor, state.alpha);
        cairo_stroke(m_cr);
        break;
    case Operation::Kind::FillPath:
    case Operation::Kind::FillRect:
        setPath(op.path);
        setSource(m_cr, state.fillColor, state.alpha);
        cairo_fill(m_cr);
        break;
    case Operation::Kind::ClearRect:
        setPath(op.path);
        cairo_set_operator(m_cr, CAIRO_OPERATOR_CLEAR);
        cairo_fill(m_cr);
        cairo_set_operator(m_cr, CAIRO_OPERATOR_OVER);
        break;
    case Operation::Kind::Clip:
        if (!m_cairoSaved.empty() && !m_cairoSaved.back()) {
            cairo_save(m_cr);
            m_cairoSaved.back() = true;
        }
        setPath(op.path);
        cairo_clip(m_cr);
        break;
    case Operation::Kind::DrawImage: {
        const Rect& r = op.userRect;
        if (r.size.width == 0 || r.size.height == 0)
            break;
        const int width = op.image.pixelWidth(), height = op.image.pixelHeight();
        cairo_save(m_cr);
        setMatrix(m_cr, state.transform);
        cairo_translate(m_cr, r.origin.x, r.origin.y);
        cairo_scale(m_cr, r.size.width / width, r.size.height / height);
        if (state.alpha == 1 && drawResampled(m_cr, m_scale, op.image)) {
            cairo_restore(m_cr);
            break;
        }
        cairo_set_source_surface(m_cr, op.image.surface(), 0, 0);
        // Repeat the edge pixels when sampling past them, so a scaled image
        // keeps solid edges; the clip keeps the paint inside the rectangle.
        // An image that falls pixel for pixel on the surface samples
        // nothing past its edges, and is copied faster without it.
        if (!fallsPixelForPixel(m_cr, m_scale))
            cairo_pattern_set_extend(cairo_get_source(m_cr), CAIRO_EXTEND_PAD);
        cairo_rectangle(m_cr, 0, 0, width, height);
        cairo_clip(m_cr);
        cairo_paint_with_alpha(m_cr, state.alpha);
        cairo_restore(m_cr);
        break;
    }
    case Operation::Kind::DrawText: {
        if (!op.layout)
            break;
        const Rect& box = op.userRect;
        setMatrix(m_cr, state.transform);
        cairo_translate(m_cr, box.origin.x, box.origin.y);
        setSource(m_cr, state.fillColor, state.alpha);
        op.layout->draw(m_cr, needsCut(*op.layout, state.transform.translated(box.origin.x, box.origin.y)));
        break;
    }
    }
    cairo_new_path(m_cr);
}

Rect RasterContext::clipBounds() const
{
    // Operations set their own matrix: cairo's may be any.
    cairo_matrix_t matrix;
    cairo_get_matrix(m_cr, &matrix);
    cairo_identity_matrix(m_cr);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(m_cr, &x1, &y1, &x2, &y2);
    cairo_set_matrix(m_cr, &matrix);
    return { x1, y1, x2 - x1, y2 - y1 };
}

Color RasterContext::colorAt(Point p) const
{
    double x = std::floor(p.x * m_scale), y = std::floor(p.y * m_scale);
    if (!(x >= 0 && y >= 0 && x < m_bitmap.width() && y < m_bitmap.height()))
        return Color::clear();
    cairo_surface_flush(m_bitmap.surface());
    return Bitmap::unpack(m_bitmap.row(static_cast<int>(y))[static_cast<int>(x)]);
}

Image RasterContext::image() const
{
    // Only running out of memory can fail here: the size was accepted.
    std::optional<Bitmap> copy = Bitmap::copyOf(m_bitmap.surface(), nullptr);
    return copy ? Image(std::move(*copy), m_scale, {}) : Image();
}

Image RasterContext::sharedImage(bool opaque)
{
    if (!m_shared) {
        Image::Properties properties;
        properties.hasAlpha = !opaque;
        m_shared = Image(m_bitmap.alias(opaque), m_scale, std::move(properties));
    }
    return *m_shared;
}

RasterContext::Pixels RasterContext::pixels() const
{
    cairo_surface_flush(m_bitmap.surface());
    return { m_bitmap.row(0), m_bitmap.width(), m_bitmap.height(), m_bitmap.stride() };
}

// Straight from the context's pixels: a snapshot of a whole screen needs no
// copy of them.
std::optional<ns::Data> RasterContext::pngData(ns::ErrorOut error) const
{
    cairo_surface_flush(m_bitmap.surface());
    return Bitmap::pngOf(m_bitmap.surface(), error);
}

bool RasterContext::writePNG(const std::string& path, ns::ErrorOut error) const
{
    std::optional<ns::Data> data = pngData(error);
    if (!data)
        return false;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data->data()), static_cast<std::streamsize>(data->size()));
    file.close();
    if (!file) {
        ns::Error e = ns::Error::make(ns::Error::kPOSIXDomain, EIO, "The PNG file could not be written.");
        e.userInfo()[ns::Error::kFilePathKey] = path;
        ns::setError(error, std::move(e));
        return false;
    }
    return true;
}

}  // namespace cg
