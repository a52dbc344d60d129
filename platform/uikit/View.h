#pragma once
// The retained view tree: frames, colours, hidden and alpha, layer corners
// and borders, drawing, layout, hit testing and gesture recognizers.
//
// A view's bounds are its own coordinate space: their size is the frame's
// size and their origin is what scrolling moves. Subviews are owned by
// their superview; the back pointers (superview, window) are non-owning.
// Views live on the main thread.
//
// Drawing is done at render time: drawHierarchy() draws the background,
// calls drawRect() clipped to the bounds, draws the subviews and the border
// on top, honouring hidden, alpha, clipping and corner radius. Every change
// notes the window area it touches (DisplayChanges), so a front-end can
// repaint only that.
//
// A view's transform scales, turns or moves its drawing about its centre;
// the frame and bounds stay the untransformed ones, and touches and point
// conversions follow what is drawn.
//
// Animations apply their end state at once, except for a transform, which
// is drawn moving to its new value over the duration (ViewAnimation); their
// completion runs on the main run loop when the duration has passed on the
// installed clock. A ViewTransition draws a change of a view's content as a
// turning cube.

#include "platform/uikit/Geometry.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/Responder.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cg {
class Context;
}

namespace ui {

class GestureRecognizer;
class ViewController;
class ViewTransition;
class Window;

enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Center };

class View : public Responder {
public:
    // How a view follows its superview's size changes.
    enum Autoresizing : unsigned {
        FlexibleNone = 0,
        FlexibleLeftMargin = 1 << 0,
        FlexibleWidth = 1 << 1,
        FlexibleRightMargin = 1 << 2,
        FlexibleTopMargin = 1 << 3,
        FlexibleHeight = 1 << 4,
        FlexibleBottomMargin = 1 << 5,
    };

    explicit View(Rect frame = {});
    ~View() override;

    // ---- Geometry ------------------------------------------------------
    Rect frame() const { return { m_origin, m_size }; }
    void setFrame(const Rect& frame);
    Rect bounds() const { return { m_boundsOrigin, m_size }; }
    // Keeps the centre; the origin scrolls the content.
    void setBounds(const Rect& bounds);
    Point center() const { return frame().mid(); }
    void setCenter(Point center);
    unsigned autoresizingMask() const { return m_autoresizingMask; }
    void setAutoresizingMask(unsigned mask) { m_autoresizingMask = mask; }

    // Between the bounds spaces of two views of one tree; null means the
    // window (the root of the tree).
    Point convertPoint(Point p, const View* to) const;
    Point convertPointFrom(Point p, const View* from) const;
    Rect convertRect(const Rect& r, const View* to) const;
    Point convertPointToWindow(Point p) const;
    Point convertPointFromWindow(Point p) const;

    // ---- The tree ------------------------------------------------------
    View* superview() const { return m_superview; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return m_subviews; }
    Window* window() const;
    // Moves the view here from any other superview.
    void addSubview(std::shared_ptr<View> view);
    void insertSubview(std::shared_ptr<View> view, std::size_t index);
    void removeFromSuperview();
    void bringSubviewToFront(const View& view);
    void sendSubviewToBack(const View& view);
    bool isDescendantOf(const View& view) const;
    virtual void willMoveToSuperview(View* newSuperview) {}
    virtual void didMoveToSuperview() {}

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    // This view or the first in its subtree (depth first) with the tag.
    std::shared_ptr<View> viewWithTag(int tag);
    // This view and every view in its subtree that matches, depth first.
    std::vector<std::shared_ptr<View>> viewsMatching(const std::function<bool(const View&)>& matches);
    // A name for tests and tools; layout files set it to the outlet name.
    const std::string& identifier() const { return m_identifier; }
    void setIdentifier(std::string identifier) { m_identifier = std::move(identifier); }

    // ---- Appearance ----------------------------------------------------
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);
    // Whether the person may see it: in a window, it and every view it is
    // in shown (not hidden, not see-through), and not under views drawn
    // over it that cover it opaquely (a screen presented over it). A tab
    // not shown is in no window.
    bool isOnScreen() const;
    double alpha() const { return m_alpha; }
    void setAlpha(double alpha);
    // Fainter than this a view is not there for the person: a touch goes
    // through it and no key reaches it.
    static constexpr double kSeeThroughAlpha = 0.01;
    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool opaque) { m_opaque = opaque; }
    const Color& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const Color& color);
    bool clipsToBounds() const { return m_layer.masksToBounds; }
    void setClipsToBounds(bool clips) { m_layer.masksToBounds = clips; }
    ContentMode contentMode() const { return m_contentMode; }
    void setContentMode(ContentMode mode);
    Layer& layer() { return m_layer; }
    const Layer& layer() const { return m_layer; }
    // Identity by default; a transform with a non-finite value is ignored.
    const AffineTransform& transform() const { return m_transform; }
    void setTransform(const AffineTransform& transform);
    // What is drawn now: the transform, or where an animation of it stands.
    const AffineTransform& presentationTransform() const { return m_presentationTransform; }

    // ---- Drawing -------------------------------------------------------
    void setNeedsDisplay();
    // Only this part of the bounds changed: the window repaints that.
    void setNeedsDisplayInRect(const Rect& rect);
    bool needsDisplay() const { return m_needsDisplay; }
    // Draws this view's own content in its bounds space; `rect` is the
    // part to draw (the bounds).
    virtual void drawRect(cg::Context& context, const Rect& rect) {}
    // Whether drawRect does nothing but paint. Such a view is not drawn
    // where none of its paint would show: wholly outside the clip of a view
    // above it. A class answers for itself alone (a class derived from it
    // may draw otherwise); a plain view, which paints only its background,
    // answers yes.
    virtual bool drawingOnlyPaints() const;
    // Draws the view and its subviews with the view's frame at the
    // context's origin.
    void drawHierarchy(cg::Context& context);
    // The same, but only the views that meet `area` (in the same space: the
    // frame's origin at 0, 0); the caller clips the context to it. What an
    // opaque view covers in all of the area is not painted below it.
    void drawHierarchy(cg::Context& context, const Rect& area);
    // Whether drawing `area` (as above) lays opaque pixels over all of it,
    // whatever was there: a view of an opaque background covers it.
    bool coversOpaquely(const Rect& area) const { return topOpaqueCover(area) != nullptr; }
    // Paints `area` anew over what a context kept from an earlier drawing
    // (a window's frame): cleared first where no opaque view covers it,
    // then drawn as drawHierarchy(context, area) draws it. One look for
    // the cover serves both, so a window's repaint walks the tree for it
    // once.
    void repaintHierarchy(cg::Context& context, const Rect& area);

    // ---- Layout --------------------------------------------------------
    void setNeedsLayout();
    bool needsLayout() const { return m_needsLayout; }
    // Runs layoutSubviews where needed in this subtree, top down; a subtree
    // in which no view needs layout is not walked.
    void layoutIfNeeded();
    virtual void layoutSubviews() {}
    virtual Size sizeThatFits(Size size) const { return m_size; }
    void sizeToFit();

    // ---- Events --------------------------------------------------------
    bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { m_userInteractionEnabled = enabled; }
    // The deepest, frontmost view under the point (in this view's bounds
    // space) that takes touches: none that is hidden, nearly transparent
    // or has interaction off, and never outside a view's bounds.
    virtual std::shared_ptr<View> hitTest(Point p);
    virtual bool pointInside(Point p) const;

    void addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
    void removeGestureRecognizer(const GestureRecognizer& recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return m_recognizers; }

    // Resigns the first responder when it lies in this subtree. A subtree
    // that leaves the window, or is hidden, does so by force: keys go only
    // to a field the person can see.
    bool endEditing(bool force);

    // The controller whose view this is, if any.
    ViewController* viewController() const { return m_viewController; }
    Responder* nextResponder() const override;

    // ---- Animations ----------------------------------------------------
    using Animations = std::function<void()>;
    using Completion = std::function<void(bool finished)>;
    static void animate(double duration, const Animations& animations, Completion completion = {});
    static void animate(double duration, double delay, const Animations& animations, Completion completion = {});
    static void setAnimationsEnabled(bool enabled);
    static bool areAnimationsEnabled();

private:
    friend class ViewController;
    friend class ViewAnimation;
    friend class ViewTransition;
    void resizeSubviews(Size oldSize);
    void detachSubview(View& view);
    // Tells this view and its superviews that a view below needs layout.
    void noteLayoutBelow();
    // `area`, while given, bounds what is drawn (this view's frame space).
    // `shown`, while given, bounds what can show there, inside the clips
    // of the views above. `cover`, while it points at a view, is the view
    // whose own content covers the area and the views drawn before it are
    // left out.
    void drawSubtree(cg::Context& context, const Rect* area, const Rect* shown, const View** cover);
    void drawOwnContent(cg::Context& context);
    // The last view, in drawing order, whose own content paints all of
    // `area` (this view's frame space) opaque; none when no view surely does.
    const View* topOpaqueCover(const Rect& area) const;
    bool ownContentIsOpaque() const;

    // Where this view and its visible subviews draw, in the frame's space
    // (its origin at 0, 0); its own hidden flag aside.
    Rect drawnExtent() const;
    // drawnExtent() in the superview's bounds space.
    Rect extentInSuperview() const { return toSuperview(drawnExtent()); }
    // From the frame's space (its origin at 0, 0) to the superview's bounds
    // space, as drawn (the presentation transform about the centre).
    AffineTransform frameToSuperview() const;
    Rect toSuperview(const Rect& inFrame) const;
    // A point of the superview's bounds space in this view's bounds space;
    // none when the drawn transform squashes the view flat.
    std::optional<Point> fromSuperview(Point inSuperview) const;
    void setPresentationTransform(const AffineTransform& transform);
    // Notes a change of this area (in the frame's space) for the window the
    // view is in.
    void noteArea(const Rect& inFrame) const;
    // Notes a change of this area of the superview's bounds space.
    void noteInSuperview(const Rect& inSuperview) const;
    // Sets the geometry, noting where the view drew before and draws now.
    void moveTo(Point origin, Size size, Point boundsOrigin);

    Point m_origin;
    Size m_size;
    Point m_boundsOrigin;
    unsigned m_autoresizingMask { FlexibleNone };
    View* m_superview { nullptr };
    std::vector<std::shared_ptr<View>> m_subviews;
    std::vector<std::shared_ptr<GestureRecognizer>> m_recognizers;
    ViewController* m_viewController { nullptr };
    int m_tag { 0 };
    std::string m_identifier;
    bool m_hidden { false };
    double m_alpha { 1 };
    bool m_opaque { true };
    Color m_backgroundColor { Color::clear() };
    ContentMode m_contentMode { ContentMode::ScaleToFill };
    Layer m_layer;
    AffineTransform m_transform;
    AffineTransform m_presentationTransform;
    unsigned m_transformGeneration { 0 };  // counts setTransform calls
    std::shared_ptr<ViewTransition> m_transition;  // drawn instead while it runs
    bool m_userInteractionEnabled { true };
    bool m_needsDisplay { true };
    bool m_needsLayout { true };
    bool m_layoutBelow { false };  // a view of the subtree needs layout
};

}  // namespace ui
