#pragma once
// The drawing API of views: a graphics state stack, a current path, and the
// operations that paint with them. Two backends: RasterContext paints
// pixels with cairo, RecordingContext keeps the operations for tests.
//
// Coordinates are points with the origin at the top left. The current
// transform maps user space to the context's points; path points are
// transformed as they are added, line widths and dashes when stroked.
// A context is used by one thread at a time.

#include "platform/graphics/GraphicsState.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/TextLayout.h"
#include "platform/graphics/TextLayoutCache.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

typedef struct _PangoContext PangoContext;

namespace cg {

class Image;
struct Operation;

class Context {
public:
    virtual ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // ---- Graphics state ------------------------------------------------
    // save() keeps the state and the clip; restore() brings back the last
    // saved ones (a restore without a save does nothing). The path is not
    // part of the state.
    void save();
    void restore();

    void translate(double tx, double ty);
    void scale(double sx, double sy);
    void rotate(double angle);  // radians, clockwise on screen
    void concat(const AffineTransform& transform);
    const AffineTransform& transform() const { return m_state.transform; }

    void setStrokeColor(const Color& color) { m_state.strokeColor = color; }
    void setFillColor(const Color& color) { m_state.fillColor = color; }
    void setLineWidth(double width);
    void setLineCap(LineCap cap) { m_state.lineCap = cap; }
    void setLineJoin(LineJoin join) { m_state.lineJoin = join; }
    // Dashes start `phase` into the pattern. No lengths switch dashing off,
    // and so do lengths with a negative or non-finite value, or all zero.
    void setLineDash(double phase, std::vector<double> lengths);
    // Multiplies the alpha of everything painted.
    void setAlpha(double alpha);
    const GraphicsState& state() const { return m_state; }

    // ---- Path ----------------------------------------------------------
    void beginPath() { m_path = Path(); }
    void moveTo(Point p) { m_path.moveTo(m_state.transform.apply(p)); }
    void moveTo(double x, double y) { moveTo(Point { x, y }); }
    void lineTo(Point p) { m_path.lineTo(m_state.transform.apply(p)); }
    void lineTo(double x, double y) { lineTo(Point { x, y }); }
    void addCurveTo(Point control1, Point control2, Point end);
    void addRect(const Rect& rect) { m_path.addRect(rect, m_state.transform); }
    // See Path for the meaning of `clockwise`.
    void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise)
    {
        m_path.addArc(center, radius, startAngle, endAngle, clockwise, m_state.transform);
    }
    void addArcToPoint(Point p1, Point p2, double radius) { m_path.addArcToPoint(p1, p2, radius, m_state.transform); }
    void closePath() { m_path.close(); }
    // In the context's points.
    const Path& path() const { return m_path; }

    // These paint the current path and then clear it.
    void strokePath();
    void fillPath(FillRule rule = FillRule::NonZero);
    // Intersects the clip with the current path, then clears the path.
    void clip(FillRule rule = FillRule::NonZero);

    // ---- Rectangles (the stroke and fill clear the current path) -------
    void strokeRect(const Rect& rect);
    void fillRect(const Rect& rect);
    // Makes the rectangle transparent.
    void clearRect(const Rect& rect);
    // How many clearRect calls this context has had: a caller that drew
    // without a transparency layer learns that the drawing needed one.
    std::uint64_t clearCount() const { return m_clearCount; }
    void clipToRect(const Rect& rect);
    // Clips to the rectangle as clipToRect does, but only once a paint would
    // change pixels that the clip takes away: a view's clip to its bounds,
    // which its drawing mostly stays inside, costs nothing then.
    void clipToRectIfReached(const Rect& rect);

    // ---- Transparency layers -------------------------------------------
    // What is painted between begin and end is composed on its own and then
    // laid over what was there, so clearRect inside a layer clears only the
    // layer: a view's own drawing cannot wipe its superview's. Layers nest
    // and pair with save/restore calls made between them.
    void beginTransparencyLayer();
    void endTransparencyLayer();

    // ---- Images and text -----------------------------------------------
    // The image upright in the rectangle, scaled to fill it.
    void drawImage(const Image& image, const Rect& rect);
    // Text laid out for painting in this context at the current transform
    // (see TextLayout for the bounds): measure it with its frame, paint it
    // with drawText, so the text is laid out once. The context keeps its
    // layouts, so a text drawn again in it is not laid out again.
    TextLayout layoutText(std::string_view text, const Font& font);
    TextLayout layoutText(std::string_view text, const Font& font, Size bounds, LineBreakMode mode,
        TextAlignment alignment = TextAlignment::Left);
    // A layout of this context's in the fill colour from its top left;
    // returns the rectangle the kept lines took, in user space.
    Rect drawText(const TextLayout& layout, Point topLeft);
    // Text in the fill colour, in one line from its top left; returns the
    // rectangle it took, in user space.
    Rect drawText(std::string_view text, Point topLeft, const Font& font);
    // Text laid out in the rectangle (see TextLayout); returns the
    // rectangle the kept lines took, in user space.
    Rect drawText(std::string_view text, const Rect& rect, const Font& font,
        LineBreakMode mode = LineBreakMode::WordWrap, TextAlignment alignment = TextAlignment::Left);

protected:
    Context() = default;

    // The backend's part: paint (or keep) one operation, and follow the
    // state stack for what it keeps itself (the clip).
    virtual void perform(const Operation& operation) = 0;
    virtual void didSave() {}
    virtual void didRestore() {}
    virtual void didBeginLayer() {}
    virtual void didEndLayer() {}
    // Gives the context's pango context what the backend's surface asks of
    // text (its font options), once when it is made.
    virtual void prepareTextContext(PangoContext*) {}
    // Pixels per point (a backend without pixels treats points as pixels).
    virtual double pixelsPerPoint() const { return 1; }

private:
    // Stamps the operation with the current state and performs it.
    void emit(Operation& operation);
    // Where the operation may change pixels, in the context's points.
    Rect reach(const Operation& operation) const;
    // Clips to m_dueClip now, when there is one.
    void applyDueClip();
    void emitRect(Operation& operation, const Rect& rect);
    // The pango context text is laid out in, made on first use (again if
    // the context moves to another thread, whose fonts are its own) and
    // kept at the current transform's scale and rotation.
    PangoContext* textContext();

    GraphicsState m_state;
    // A clip asked for (in the context's points) and not yet needed; saved
    // and restored with the state.
    std::optional<Rect> m_dueClip;
    struct Saved {
        GraphicsState state;
        std::optional<Rect> dueClip;
    };
    std::vector<Saved> m_saved;
    std::vector<std::size_t> m_layerDepths;  // save depth inside each open layer
    Path m_path;
    PangoContext* m_textContext { nullptr };
    TextLayoutCache m_layouts;
    std::uint64_t m_clearCount { 0 };
};

}  // namespace cg
