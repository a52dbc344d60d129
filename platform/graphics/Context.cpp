#include "platform/graphics/Context.h"

#include "platform/graphics/Operation.h"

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

void Context::save()
{
    m_saved.push_back(m_state);
    didSave();
}

void Context::restore()
{
    // A restore may not reach below an open layer's own save.
    if (m_saved.empty() || (!m_layerDepths.empty() && m_saved.size() <= m_layerDepths.back()))
        return;
    m_state = std::move(m_saved.back());
    m_saved.pop_back();
    didRestore();
}

void Context::translate(double tx, double ty) { m_state.transform = m_state.transform.translated(tx, ty); }

void Context::scale(double sx, double sy) { m_state.transform = m_state.transform.scaled(sx, sy); }

void Context::rotate(double angle) { m_state.transform = m_state.transform.rotated(angle); }

void Context::concat(const AffineTransform& transform) { m_state.transform = transform.concat(m_state.transform); }

void Context::setLineWidth(double width)
{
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
    if (!valid || total <= 0)
        lengths.clear();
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
    if (operation.kind == Kind::StrokePath || operation.kind == Kind::FillPath || operation.kind == Kind::Clip)
        operation.rect = operation.path.boundingBox();
    perform(operation);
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
    Operation op = makeOperation(Kind::ClearRect);
    emitRect(op, rect);
}

void Context::beginTransparencyLayer()
{
    save();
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
    m_layerDepths.pop_back();
    didEndLayer();
    restore();
}

void Context::clipToRect(const Rect& rect)
{
    Operation op = makeOperation(Kind::Clip);
    emitRect(op, rect);
}

void Context::drawImage(const Image& image, const Rect& rect)
{
    if (image.isNull())
        return;
    Operation op = makeOperation(Kind::DrawImage);
    op.image = image;
    emitRect(op, rect);
}

Rect Context::emitText(Operation& op, const TextLayout& layout)
{
    Rect frame = layout.frame().offsetBy(op.userRect.origin.x, op.userRect.origin.y);
    op.rect = m_state.transform.apply(frame);
    emit(op);
    return frame;
}

Rect Context::drawText(std::string_view text, Point topLeft, const Font& font)
{
    Operation op = makeOperation(Kind::DrawText);
    op.userRect = { topLeft, {} };
    op.text = text;
    op.font = font;
    return emitText(op, TextLayout(text, font));
}

Rect Context::drawText(std::string_view text, const Rect& rect, const Font& font, LineBreakMode mode, TextAlignment alignment)
{
    Operation op = makeOperation(Kind::DrawText);
    op.userRect = rect.standardized();
    op.text = text;
    op.font = font;
    op.lineBreak = mode;
    op.alignment = alignment;
    return emitText(op, TextLayout(text, font, op.userRect.size, mode, alignment));
}

}  // namespace cg
