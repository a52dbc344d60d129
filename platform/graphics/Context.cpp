/*
 * Turns drawing calls into Operation records and hands them to the backend's perform(). Path calls
 * gather points that are already transformed; a paint or clip call moves that path into an
 * operation, and emit() stamps it with the graphics state. A rectangular clip may be held back in
 * m_dueClip until an operation's reach could touch pixels it would cut. The state and the held
 * clip are pushed and popped together, and layers rest on the same stack, so each begin needs its
 * matching end. Text is laid out through a cache tied to one pango context.
 */
#include "platform/graphics/Context.h"

#include "platform/graphics/Operation.h"
#include "platform/graphics/PangoSupport.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace cg {

using Kind = Operation::Kind;

static Operation makeOperation(Kind kind, Path path = {}, FillRule rule = FillRule::NonZero)
{
    Operation op;
    op.kind = kind;
    op.path = std::move(path);
    op.fillRule = rule;
    return op;
}

// How many pixels of antialiasing a kind of paint may put past its reach:
// a fill covers no pixel past its path's edges, text and strokes may.
static int spill(Kind kind)
{
    switch (kind) {
    case Kind::FillPath:
    case Kind::FillRect:
    case Kind::ClearRect:
    case Kind::Clip: return 0;
    default: return 1;
    }
}

Context::~Context()
{
    if (m_textContext)
        g_object_unref(m_textContext);
}

void Context::save()
{
    // The held clip is saved too: if it is applied before the matching restore(), the backend's
    // restore undoes it and it must become due again.
    m_saved.push_back({ m_state, m_dueClip });
    didSave();
}

void Context::restore()
{
    // A restore may not reach below an open layer's own save.
    if (m_saved.empty() || (!m_layerDepths.empty() && m_saved.size() <= m_layerDepths.back()))
        return;
    m_state = std::move(m_saved.back().state);
    m_dueClip = m_saved.back().dueClip;
    m_saved.pop_back();
    didRestore();
}

void Context::translate(double tx, double ty) { m_state.transform = m_state.transform.translated(tx, ty); }

void Context::scale(double sx, double sy) { m_state.transform = m_state.transform.scaled(sx, sy); }

void Context::rotate(double angle) { m_state.transform = m_state.transform.rotated(angle); }

void Context::concat(const AffineTransform& transform) { m_state.transform = transform.concat(m_state.transform); }

void Context::setLineWidth(double width)
{
    // A NaN or infinite width leaves the old one in place.
    if (std::isfinite(width))
        m_state.lineWidth = std::max(width, 0.0);
}

void Context::setLineDash(double phase, std::vector<double> lengths)
{
    bool valid = std::isfinite(phase);
    double total = 0;
    for (double length : lengths) {
        valid = valid && std::isfinite(length) && length >= 0;
        total += length;
    }
    // One bad length drops the whole pattern: {4, 2} is kept, {4, -2} and {0, 0} leave solid
    // lines.
    if (!valid || total <= 0)
        lengths.clear();
    // Braced initialisers are evaluated left to right, so the phase is chosen before the vector is
    // moved from.
    m_state.dash = { lengths.empty() ? 0 : phase, std::move(lengths) };
}

void Context::setAlpha(double alpha)
{
    if (!std::isnan(alpha))
        m_state.alpha = std::clamp(alpha, 0.0, 1.0);
}

void Context::addCurveTo(Point control1, Point control2, Point end)
{
    const AffineTransform& t = m_state.transform;
    m_path.curveTo(t.apply(control1), t.apply(control2), t.apply(end));
}

void Context::emit(Operation& operation)
{
    operation.state = m_state;
    // These kinds take their bounds from the path, which is already in the context's points; the
    // others arrive with rect set by their caller.
    if (operation.kind == Kind::StrokePath || operation.kind == Kind::FillPath || operation.kind == Kind::Clip)
        operation.rect = operation.path.boundingBox();
    if (m_dueClip) {
        // With a clip from 0 to 10 at one pixel per point, a fill ending at 10 stays inside. A
        // stroke whose reach ends at 9.5 rounds up to 10, gains one pixel of spill and forces the
        // clip.
        const bool inside = reach(operation).staysInsidePixelsOf(*m_dueClip, pixelsPerPoint(), spill(operation.kind));
        if (!inside)
            applyDueClip();
        else if (operation.kind == Kind::Clip)
            m_dueClip.reset();  // a clip inside it does its work
    }
    perform(operation);
}

Rect Context::reach(const Operation& op) const
{
    const AffineTransform& t = op.state.transform;
    switch (op.kind) {
    case Kind::StrokePath:
    case Kind::StrokeRect: {
        // Half the pen's width past the path, or the miter's length at a
        // sharp corner (cairo's limit is ten widths).
        const double widths = op.state.lineJoin == LineJoin::Miter ? 5 : 1;
        // The row sums of the linear part bound how far one unit in any direction can move x or y.
        // Unscaled, a miter stroke 2 wide grows by 10 on each side and one with another join by 2,
        // which also covers a square cap lying diagonally.
        const double scale = std::max(std::fabs(t.a) + std::fabs(t.c), std::fabs(t.b) + std::fabs(t.d));
        const double out = op.state.lineWidth * widths * scale;
        return op.rect.insetBy(-out, -out);
    }
    case Kind::DrawText:
        // For text op.rect comes from the layout's frame(), so the ink frame is moved to the
        // drawing position and transformed here instead.
        if (op.layout)
            return t.apply(op.layout->inkFrame().offsetBy(op.userRect.origin.x, op.userRect.origin.y));
        return op.rect;
    default: return op.rect;
    }
}

void Context::applyDueClip()
{
    if (!m_dueClip)
        return;
    Operation op = makeOperation(Kind::Clip);
    op.path.addRect(*m_dueClip);
    op.rect = *m_dueClip;
    op.userRect = *m_dueClip;
    op.state = m_state;
    op.state.transform = {};  // the rectangle is in the context's points already
    m_dueClip.reset();
    // This bypasses emit(), which would stamp the current transform over the identity set above.
    perform(op);
}

void Context::strokePath()
{
    Operation op = makeOperation(Kind::StrokePath, std::exchange(m_path, {}));
    emit(op);
}

void Context::fillPath(FillRule rule)
{
    Operation op = makeOperation(Kind::FillPath, std::exchange(m_path, {}), rule);
    emit(op);
}

void Context::clip(FillRule rule)
{
    Operation op = makeOperation(Kind::Clip, std::exchange(m_path, {}), rule);
    emit(op);
}

void Context::emitRect(Operation& op, const Rect& rect)
{
    // userRect stays in user space, while the path and rect are in the context's points. Under a
    // rotation only the path keeps the true outline, since a Rect has upright edges.
    op.userRect = rect;
    op.path.addRect(rect, m_state.transform);
    op.rect = m_state.transform.apply(rect);
    emit(op);
}

void Context::strokeRect(const Rect& rect)
{
    m_path = Path();
    Operation op = makeOperation(Kind::StrokeRect);
    emitRect(op, rect);
}

void Context::fillRect(const Rect& rect)
{
    m_path = Path();
    Operation op = makeOperation(Kind::FillRect);
    emitRect(op, rect);
}

void Context::clearRect(const Rect& rect)
{
    // Unlike strokeRect() and fillRect(), this leaves the current path alone.
    ++m_clearCount;
    Operation op = makeOperation(Kind::ClearRect);
    emitRect(op, rect);
}

void Context::beginTransparencyLayer()
{
    // The layer is composed over all it covers: the clip bounds it.
    applyDueClip();
    save();
    // The depth is taken after save(), so it counts the layer's own entry. With two saves already
    // open it is 3, and restore() refuses to pop while the stack holds 3.
    m_layerDepths.push_back(m_saved.size());
    didBeginLayer();
}

void Context::endTransparencyLayer()
{
    if (m_layerDepths.empty())
        return;
    // Saves left open inside the layer are closed with it.
    while (m_saved.size() > m_layerDepths.back())
        restore();
    // The depth must go before the last restore(), which would otherwise refuse to pop the layer's
    // own save. The backend hears of the layer's end first, mirroring the order in
    // beginTransparencyLayer().
    m_layerDepths.pop_back();
    didEndLayer();
    restore();
}

void Context::clipToRect(const Rect& rect)
{
    Operation op = makeOperation(Kind::Clip);
    emitRect(op, rect);
}

void Context::clipToRectIfReached(const Rect& rect)
{
    const AffineTransform& t = m_state.transform;
    // A rotated or skewed rectangle cannot be held as an upright Rect, so it is clipped at once.
    if (t.b != 0 || t.c != 0) {
        clipToRect(rect);
        return;
    }
    const Rect clip = t.apply(rect.standardized());
    // A clip inside the one due does that one's work too.
    if (m_dueClip && !clip.staysInsidePixelsOf(*m_dueClip, pixelsPerPoint(), spill(Kind::Clip)))
        applyDueClip();
    // At most one clip is held. With 0 to 100 due, a new clip from 10 to 50 replaces it, while one
    // from 50 to 150 first makes the old one a real clip.
    m_dueClip = clip;
}

void Context::drawImage(const Image& image, const Rect& rect)
{
    if (image.isNull())
        return;
    Operation op = makeOperation(Kind::DrawImage);
    op.image = image;
    emitRect(op, rect);
}

PangoContext* Context::textContext()
{
    // Pango's default cairo font map belongs to the calling thread, so a different one means the
    // context has moved. The kept layouts were made with the old pango context and are dropped
    // with it.
    if (m_textContext && pango_context_get_font_map(m_textContext) != pango_cairo_font_map_get_default()) {
        g_object_unref(m_textContext);
        m_textContext = nullptr;
        m_layouts.clear();
    }
    if (!m_textContext) {
        // The raw pointer owns this reference from here on; the destructor or a change of font map
        // releases it.
        m_textContext = makePangoContext().release();
        prepareTextContext(m_textContext);
    }
    // Pango picks glyph sizes by the transform; only its linear part counts,
    // and a squashed one paints nothing anyway.
    const AffineTransform& t = m_state.transform;
    // PangoMatrix lists xx, xy, yx, yy, which is why c comes before b.
    PangoMatrix matrix { t.a, t.c, t.b, t.d, 0, 0 };
    if (!t.inverted())
        matrix = PANGO_MATRIX_INIT;
    const PangoMatrix* current = pango_context_get_matrix(m_textContext);
    // Pango returns null when no matrix has been set, which counts as the identity.
    PangoMatrix was = current ? *current : PangoMatrix PANGO_MATRIX_INIT;
    if (was.xx != matrix.xx || was.xy != matrix.xy || was.yx != matrix.yx || was.yy != matrix.yy)
        pango_context_set_matrix(m_textContext, &matrix);
    return m_textContext;
}

TextLayout Context::layoutText(std::string_view text, const Font& font)
{
    return layoutText(text, font, {}, LineBreakMode::WordWrap, TextAlignment::Left);
}

TextLayout Context::layoutText(std::string_view text, const Font& font, Size bounds, LineBreakMode mode,
    TextAlignment alignment)
{
    // This comes before the lookup because it may empty the cache, and it sets the matrix a new
    // layout is made under.
    PangoContext* context = textContext();
    const AffineTransform& t = m_state.transform;
    // Only the linear part of the transform is in the key, so text that has merely been translated
    // finds its kept layout.
    const TextLayoutCache::Key key { font, bounds, mode, alignment, t.a, t.b, t.c, t.d };
    if (const TextLayout* kept = m_layouts.find(text, key))
        return *kept;
    return m_layouts.keep(text, key, TextLayout(context, text, font, bounds, mode, alignment));
}

Rect Context::drawText(const TextLayout& layout, Point topLeft)
{
    Operation op = makeOperation(Kind::DrawText);
    op.userRect = { topLeft, layout.bounds() };
    Rect frame = layout.frame().offsetBy(topLeft.x, topLeft.y);
    op.rect = m_state.transform.apply(frame);
    op.layout = layout;
    emit(op);
    return frame;
}

Rect Context::drawText(std::string_view text, Point topLeft, const Font& font)
{
    return drawText(layoutText(text, font), topLeft);
}

Rect Context::drawText(std::string_view text, const Rect& rect, const Font& font, LineBreakMode mode, TextAlignment alignment)
{
    // A rectangle at x 100 with width -40 becomes one at 60 with width 40, so the layout gets no
    // negative bounds.
    Rect box = rect.standardized();
    return drawText(layoutText(text, font, box.size, mode, alignment), box.origin);
}

}  // namespace cg
