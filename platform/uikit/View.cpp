/*
 * Keeps a tree of views and carries geometry, repainting, layout and touches through it. Changes
 * report the area they affect upwards to DisplayChanges, and a later paint walks down through
 * drawSubtree, skipping what lies outside the area or under an opaque cover. Layout works the same
 * way: requests set flags towards the root, and layoutIfNeeded follows them down. Superviews own
 * their subviews through shared pointers while the way back up is a raw pointer, so every attach
 * and detach must keep both in step. A view has two spaces: frame space, with its top left at
 * zero, and bounds coordinates, which add the bounds origin.
 */
#include "platform/uikit/View.h"

#include "platform/graphics/Context.h"
#include "platform/uikit/ClearingViews.h"
#include "platform/uikit/DisplayChanges.h"
#include "platform/uikit/GestureRecognizer.h"
#include "platform/uikit/ViewAnimation.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/ViewTransition.h"
#include "platform/uikit/Window.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace ui {

namespace {

// One switch for the whole program, not one per view.
bool g_animationsEnabled = true;

// Moves and sizes one axis of a subview when its superview's length changes
// by `delta`: the flexible parts share the change in proportion to their
// lengths, or equally when they are all zero.
void resizeAxis(double& origin, double& length, double oldParentLength, double delta, bool flexibleLead,
    bool flexibleLength, bool flexibleTrail)
{
    int count = flexibleLead + flexibleLength + flexibleTrail;
    if (count == 0 || delta == 0)
        return;
    // With lead 20, length 60 and trail 20 in a parent of 100 that grows by 50, flexible length
    // and trail total 80: the length gains 37.5 and the trail is left with the other 12.5.
    double lead = origin;
    double trail = oldParentLength - origin - length;
    double total = (flexibleLead ? lead : 0) + (flexibleLength ? length : 0) + (flexibleTrail ? trail : 0);
    auto share = [&](bool flexible, double part) {
        if (!flexible)
            return 0.0;
        return total > 0 ? delta * part / total : delta / count;
    };
    // Both shares are worked out before either value changes. The trailing part is never stored;
    // it is whatever the new origin and length leave over.
    double leadShare = share(flexibleLead, lead);
    double lengthShare = share(flexibleLength, length);
    origin += leadShare;
    length = std::max(0.0, length + lengthShare);
}

void addRoundedRect(cg::Context& context, const Rect& r, double radius)
{
    // The radius stops at half the shorter side, so a 40 by 20 box asked for 15 gets 10 and
    // opposite arcs never overlap.
    radius = std::min({ radius, r.width() / 2, r.height() / 2 });
    if (radius <= 0) {
        context.addRect(r);
        return;
    }
    constexpr double pi = std::numbers::pi;
    // Starts on the top edge just past the left corner; each arc is joined to the previous one by
    // a straight line.
    context.moveTo(r.minX() + radius, r.minY());
    context.addArc({ r.maxX() - radius, r.minY() + radius }, radius, -pi / 2, 0, false);
    context.addArc({ r.maxX() - radius, r.maxY() - radius }, radius, 0, pi / 2, false);
    context.addArc({ r.minX() + radius, r.maxY() - radius }, radius, pi / 2, pi, false);
    context.addArc({ r.minX() + radius, r.minY() + radius }, radius, pi, 3 * pi / 2, false);
    context.closePath();
}

}  // namespace

View::View(Rect frame)
    : m_origin(frame.origin)
    , m_size(frame.size)
{
}

View::~View()
{
    // Subviews and recognizers may be held elsewhere and outlive this view, so their raw pointers
    // back to it are cleared.
    for (auto& subview : m_subviews)
        subview->m_superview = nullptr;
    for (auto& recognizer : m_recognizers)
        recognizer->m_view = nullptr;
}

// ---- Geometry ---------------------------------------------------------------

void View::setFrame(const Rect& frame)
{
    // Compared before moveTo overwrites the size; a pure move needs no new layout.
    bool resized = frame.size != m_size;
    moveTo(frame.origin, frame.size, m_boundsOrigin);
    if (resized)
        setNeedsLayout();
}

void View::setBounds(const Rect& bounds)
{
    // Resizing keeps the centre in place: a 100 by 100 view at the origin given bounds of 200 by
    // 100 ends up with its origin at (-50, 0).
    Point oldCenter = center();
    Point origin { oldCenter.x - bounds.size.width / 2, oldCenter.y - bounds.size.height / 2 };
    moveTo(origin, bounds.size, bounds.origin);
    setNeedsLayout();
}

void View::setCenter(Point c) { moveTo({ c.x - m_size.width / 2, c.y - m_size.height / 2 }, m_size, m_boundsOrigin); }

void View::moveTo(Point origin, Size size, Point boundsOrigin)
{
    if (origin == m_origin && size == m_size && boundsOrigin == m_boundsOrigin)
        return;
    // Frame, bounds and centre changes all end here. The old extent must be taken before the
    // fields change, so that both the place left behind and the new place get repainted.
    Rect before = extentInSuperview();
    Size oldSize = m_size;
    m_origin = origin;
    m_size = size;
    m_boundsOrigin = boundsOrigin;
    if (oldSize != m_size) {
        // Needs the old size to work out the change, and runs before the new extent is reported so
        // that the extent includes the resized subviews.
        resizeSubviews(oldSize);
        m_needsDisplay = true;
    }
    noteInSuperview(before);
    noteInSuperview(extentInSuperview());
}

// The result is in frame space. Subviews may draw outside the box, so a subview sticking out by 20
// on the right widens the result by 20, unless this view clips. Hidden subviews add nothing.
Rect View::drawnExtent() const
{
    Rect box { {}, m_size };
    if (m_layer.masksToBounds)
        return box;
    Rect all = box;
    for (const auto& subview : m_subviews)
        if (!subview->m_hidden)
            all = all.united(subview->extentInSuperview().offsetBy(-m_boundsOrigin.x, -m_boundsOrigin.y));
    return all;
}

void View::noteArea(const Rect& inFrame) const
{
    // Carries the area up one level at a time. Each clipping view trims it, then it moves into the
    // superview's coordinates, and subtracting the superview's bounds origin puts it in that
    // view's frame space for the next round.
    Rect area = inFrame;
    const View* view = this;
    for (;; view = view->m_superview) {
        if (view->m_layer.masksToBounds)
            area = area.intersection({ {}, view->m_size });
        if (!view->m_superview)
            break;
        const View& superview = *view->m_superview;
        area = view->toSuperview(area).offsetBy(-superview.m_boundsOrigin.x, -superview.m_boundsOrigin.y);
    }
    // An area only has a meaning in a window; a tree that is not in one reports a change without a
    // place.
    if (dynamic_cast<const Window*>(view))
        DisplayChanges::noteArea(area);
    else
        DisplayChanges::noteWithoutArea();
}

void View::noteInSuperview(const Rect& inSuperview) const
{
    // Takes a rectangle in the superview's bounds coordinates, whereas noteArea expects frame
    // space, hence the shift.
    if (m_superview)
        m_superview->noteArea(inSuperview.offsetBy(-m_superview->m_boundsOrigin.x, -m_superview->m_boundsOrigin.y));
    else if (dynamic_cast<const Window*>(this))
        DisplayChanges::note();  // the whole window moved
    else
        DisplayChanges::noteWithoutArea();
}

void View::resizeSubviews(Size oldSize)
{
    double dx = m_size.width - oldSize.width;
    double dy = m_size.height - oldSize.height;
    for (auto& subview : m_subviews) {
        unsigned mask = subview->m_autoresizingMask;
        if (mask == FlexibleNone)
            continue;
        Rect f = subview->frame();
        resizeAxis(f.origin.x, f.size.width, oldSize.width, dx, mask & FlexibleLeftMargin, mask & FlexibleWidth,
            mask & FlexibleRightMargin);
        resizeAxis(f.origin.y, f.size.height, oldSize.height, dy, mask & FlexibleTopMargin, mask & FlexibleHeight,
            mask & FlexibleBottomMargin);
        // Going through setFrame makes the change recurse, as a resized subview resizes its own
        // subviews in turn.
        subview->setFrame(f);
    }
}

// Maps frame space to the superview's bounds coordinates. The transform works about the centre:
// for a 100 by 50 view at (10, 10) scaled by 2, the corner (0, 0) goes to (-50, -25), (-100, -50),
// (-50, -25) and finally (-40, -15).
AffineTransform View::frameToSuperview() const
{
    const auto moved = AffineTransform::translation(m_origin.x, m_origin.y);
    if (m_presentationTransform.isIdentity())
        return moved;
    const double cx = m_size.width / 2, cy = m_size.height / 2;
    return AffineTransform::translation(-cx, -cy)
        .concat(m_presentationTransform)
        .concat(AffineTransform::translation(cx, cy))
        .concat(moved);
}

Rect View::toSuperview(const Rect& inFrame) const
{
    if (m_presentationTransform.isIdentity())
        return inFrame.offsetBy(m_origin.x, m_origin.y);
    return frameToSuperview().apply(inFrame);
}

// The inverse of frameToSuperview with the bounds origin added, so the result is in bounds
// coordinates: with origin (10, 20) and bounds origin (0, 100), the point (15, 25) becomes (5,
// 105). A transform that cannot be inverted gives no value.
std::optional<Point> View::fromSuperview(Point p) const
{
    if (m_presentationTransform.isIdentity())
        return Point { p.x - m_origin.x + m_boundsOrigin.x, p.y - m_origin.y + m_boundsOrigin.y };
    auto inverse = frameToSuperview().inverted();
    if (!inverse)
        return std::nullopt;
    Point inFrame = inverse->apply(p);
    return Point { inFrame.x + m_boundsOrigin.x, inFrame.y + m_boundsOrigin.y };
}

Point View::convertPointToWindow(Point p) const
{
    // Stops at the root without applying the root's own origin or transform. For a view outside a
    // window the result is in the topmost view's coordinates.
    for (const View* v = this; v->m_superview; v = v->m_superview)
        p = v->frameToSuperview().apply(Point { p.x - v->m_boundsOrigin.x, p.y - v->m_boundsOrigin.y });
    return p;
}

// Recurses to the root first, then converts down one level at a time on the way back.
Point View::convertPointFromWindow(Point p) const
{
    if (!m_superview)
        return p;
    // A view squashed flat has no point for it: its centre stands in.
    return fromSuperview(m_superview->convertPointFromWindow(p)).value_or(bounds().mid());
}

Point View::convertPoint(Point p, const View* to) const
{
    // Goes by way of the root, so the result means something only when both views hang from the
    // same one.
    Point inWindow = convertPointToWindow(p);
    return to ? to->convertPointFromWindow(inWindow) : inWindow;
}

Point View::convertPointFrom(Point p, const View* from) const
{
    return convertPointFromWindow(from ? from->convertPointToWindow(p) : p);
}

Rect View::convertRect(const Rect& r, const View* to) const
{
    auto untransformed = [](const View* v) {
        for (; v; v = v->m_superview)
            if (!v->m_presentationTransform.isIdentity())
                return false;
        return true;
    };
    // Without transforms on either path the size cannot change, so converting the origin is
    // enough. Otherwise a 10 by 10 square turned by 45 degrees needs a box about 14.1 wide.
    if (untransformed(this) && untransformed(to))
        return { convertPoint(r.origin, to), r.size };
    // The box around the converted corners.
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (Point corner : { Point { r.minX(), r.minY() }, Point { r.maxX(), r.minY() }, Point { r.minX(), r.maxY() },
             Point { r.maxX(), r.maxY() } }) {
        Point p = convertPoint(corner, to);
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    return { x0, y0, x1 - x0, y1 - y0 };
}

// ---- The tree ---------------------------------------------------------------

Window* View::window() const
{
    const View* root = this;
    while (root->m_superview)
        root = root->m_superview;
    // Null when the topmost view is not a Window, which is how other methods tell that a view is
    // detached.
    return dynamic_cast<Window*>(const_cast<View*>(root));
}

void View::addSubview(std::shared_ptr<View> view)
{
    insertSubview(std::move(view), m_subviews.size());
}

void View::insertSubview(std::shared_ptr<View> view, std::size_t index)
{
    // Refuses null, the view itself and any ancestor of this view; an ancestor would close a loop
    // that the walks up the tree could never leave.
    if (!view || view.get() == this || isDescendantOf(*view))
        return;
    // Must be asked before the move, as window() follows the superview pointers changed below.
    const bool leavesWindow = view->window() && !window();
    if (view->m_superview == this) {
        // Reordering within this view.
        view->noteInSuperview(view->extentInSuperview());
        detachSubview(*view);
    } else {
        // Runs while the view still has its old superview. The old place is then reported before
        // detaching, while its path to the window still exists.
        view->willMoveToSuperview(this);
        if (view->m_superview) {
            view->noteInSuperview(view->extentInSuperview());
            view->m_superview->detachSubview(*view);
        }
    }
    view->m_superview = this;
    // The index counts after any detaching and is capped: in a, b, c, moving a to index 3 finds
    // two views left and puts it last.
    m_subviews.insert(m_subviews.begin() + std::min(index, m_subviews.size()), view);
    // A subtree can arrive with layout pending. setNeedsLayout below flags this view and those
    // above it, but not that something below this view is waiting, so layoutIfNeeded would pass
    // the newcomer by.
    if (view->m_needsLayout || view->m_layoutBelow)
        noteLayoutBelow();
    view->noteInSuperview(view->extentInSuperview());
    view->didMoveToSuperview();
    setNeedsLayout();
    if (leavesWindow)
        view->endEditing(true);
}

// Only takes the view out of the list; the caller looks after m_superview and must hold a
// reference if the list had the last one.
void View::detachSubview(View& view)
{
    std::erase_if(m_subviews, [&](const auto& s) { return s.get() == &view; });
}

void View::removeFromSuperview()
{
    if (!m_superview)
        return;
    // The superview may hold the last reference.
    auto keepAlive = std::static_pointer_cast<View>(shared_from_this());
    // Window and extent are read while the view is still attached; afterwards neither could be
    // reached.
    const bool leavesWindow = window() != nullptr;
    willMoveToSuperview(nullptr);
    noteInSuperview(extentInSuperview());
    View* old = m_superview;
    old->detachSubview(*this);
    m_superview = nullptr;
    old->setNeedsLayout();
    didMoveToSuperview();
    if (leavesWindow)
        endEditing(true);
}

void View::bringSubviewToFront(const View& view)
{
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](const auto& s) { return s.get() == &view; });
    if (it != m_subviews.end()) {
        // Later subviews draw on top. Rotating keeps the others in order: a, b, c, d with b
        // brought forward becomes a, c, d, b.
        std::rotate(it, it + 1, m_subviews.end());
        view.noteInSuperview(view.extentInSuperview());
    }
}

void View::sendSubviewToBack(const View& view)
{
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](const auto& s) { return s.get() == &view; });
    if (it != m_subviews.end()) {
        // The same in reverse: a, b, c with c sent back becomes c, a, b.
        std::rotate(m_subviews.begin(), it, it + 1);
        view.noteInSuperview(view.extentInSuperview());
    }
}

bool View::isDescendantOf(const View& view) const
{
    for (const View* v = this; v; v = v->m_superview)
        if (v == &view)
            return true;
    return false;
}

// Lists matches in drawing order, with a view ahead of its subviews. Views must be owned by a
// shared_ptr for shared_from_this to work.
std::vector<std::shared_ptr<View>> View::viewsMatching(const std::function<bool(const View&)>& matches)
{
    std::vector<std::shared_ptr<View>> found;
    if (matches(*this))
        found.push_back(std::static_pointer_cast<View>(shared_from_this()));
    for (const auto& subview : m_subviews)
        for (auto& match : subview->viewsMatching(matches))
            found.push_back(std::move(match));
    return found;
}

// Searches depth first and starts with this view itself, so with duplicate tags the earliest in
// drawing order wins.
std::shared_ptr<View> View::viewWithTag(int tag)
{
    if (m_tag == tag)
        return std::static_pointer_cast<View>(shared_from_this());
    for (auto& subview : m_subviews)
        if (auto found = subview->viewWithTag(tag))
            return found;
    return nullptr;
}

// ---- Appearance -------------------------------------------------------------

void View::setHidden(bool hidden)
{
    if (hidden != m_hidden)
        noteInSuperview(extentInSuperview());
    m_hidden = hidden;
    // Ends editing even if the view was already hidden, so no text input keeps the keyboard inside
    // a hidden subtree.
    if (hidden)
        endEditing(true);
}

bool View::isOnScreen() const
{
    // At each level up, checks whether a single later sibling covers the whole frame. Two siblings
    // that cover it only together do not count, and transformed siblings are passed over.
    const View* view = this;
    for (; view->m_superview; view = view->m_superview) {
        if (view->m_hidden || view->m_alpha <= kSeeThroughAlpha)
            return false;
        const auto& siblings = view->m_superview->m_subviews;
        auto above = std::find_if(siblings.begin(), siblings.end(), [view](const auto& s) { return s.get() == view; });
        const Rect area = view->frame();
        for (++above; above < siblings.end(); ++above) {
            const View& over = **above;
            if (over.m_presentationTransform.isIdentity()
                && over.coversOpaquely(area.offsetBy(-over.m_origin.x, -over.m_origin.y)))
                return false;
        }
    }
    // The loop ends at the root, which still has to be a visible Window.
    return !view->m_hidden && dynamic_cast<const Window*>(view);
}

void View::setAlpha(double alpha)
{
    // NaN and infinities become 1, since clamp cannot bring NaN into range.
    double clamped = std::clamp(std::isfinite(alpha) ? alpha : 1.0, 0.0, 1.0);
    if (clamped != m_alpha)
        noteInSuperview(extentInSuperview());
    m_alpha = clamped;
}

void View::setTransform(const AffineTransform& transform)
{
    const auto& t = transform;
    if (!std::isfinite(t.a) || !std::isfinite(t.b) || !std::isfinite(t.c) || !std::isfinite(t.d) || !std::isfinite(t.tx)
        || !std::isfinite(t.ty))
        return;
    // m_transform takes the target at once, while m_presentationTransform is what drawing, hit
    // testing and conversion use. When a running animation takes the change, it decides when the
    // presented value moves.
    m_transform = transform;
    ++m_transformGeneration;
    if (!ViewAnimation::takeTransform(*this))
        setPresentationTransform(transform);
}

void View::setPresentationTransform(const AffineTransform& transform)
{
    if (transform == m_presentationTransform)
        return;
    // As in moveTo, the old extent is taken before the change so that both places are repainted.
    Rect before = extentInSuperview();
    m_presentationTransform = transform;
    noteInSuperview(before);
    noteInSuperview(extentInSuperview());
}

void View::setBackgroundColor(const Color& color)
{
    m_backgroundColor = color;
    setNeedsDisplay();
}

void View::setContentMode(ContentMode mode)
{
    m_contentMode = mode;
    setNeedsDisplay();
}

// ---- Drawing ----------------------------------------------------------------

void View::setNeedsDisplay()
{
    m_needsDisplay = true;
    // Reports only this view's own box, because its subviews' content has not changed.
    noteArea({ {}, m_size });
}

void View::setNeedsDisplayInRect(const Rect& rect)
{
    m_needsDisplay = true;
    // The rectangle arrives in bounds coordinates and noteArea wants frame space.
    noteArea(rect.offsetBy(-m_boundsOrigin.x, -m_boundsOrigin.y));
}

namespace {

// A class by where its name lies, one place per class in the program:
// hashing the name's characters costs more than drawing a plain view.
struct ByNameAddress {
    std::size_t operator()(const std::type_index& type) const { return std::hash<const void*>()(type.name()); }
};

// Whether a view class's drawRect clears (clearRect), by what its drawing
// did so far: such a view draws in a transparency layer of its own, so the
// clearing shows its superview instead of wiping it. A class not yet seen
// gets a layer only when its family said it clears (ClearingViews); the
// others draw straight into their superview's context, which spares
// allocating, zeroing and composing a layer per view (on the first frame,
// every class is new).
std::unordered_map<std::type_index, bool, ByNameAddress>& clearingByClass()
{
    static std::unordered_map<std::type_index, bool, ByNameAddress> classes;
    return classes;
}

std::vector<ClearingViews::Membership>& clearingFamilies()
{
    // Built on first use, so families can be added while other files' static objects are still
    // being initialised.
    static std::vector<ClearingViews::Membership> families;
    return families;
}

}  // namespace

bool ClearingViews::add(Membership isMember)
{
    clearingFamilies().push_back(std::move(isMember));
    return true;
}

bool ClearingViews::contains(const View& view)
{
    const auto& families = clearingFamilies();
    return std::any_of(families.begin(), families.end(), [&](const Membership& isMember) { return isMember(view); });
}

void View::drawHierarchy(cg::Context& context)
{
    context.save();
    // With no area, nothing is skipped for lying outside one and no cover is looked for.
    drawSubtree(context, nullptr, nullptr, nullptr);
    context.restore();
}

void View::drawHierarchy(cg::Context& context, const Rect& area)
{
    // A repaint of a changed area paints only what shows: an advert banner
    // stepping on the home screen is not painted over three backgrounds.
    const View* cover = context.state().alpha >= 1 ? topOpaqueCover(area) : nullptr;
    context.save();
    drawSubtree(context, &area, &area, &cover);
    context.restore();
}

void View::repaintHierarchy(cg::Context& context, const Rect& area)
{
    const View* cover = topOpaqueCover(area);
    // Without a cover, parts of the area may stay unpainted, and clearing keeps the previous frame
    // from showing there.
    if (!cover)
        context.clearRect(area);
    if (context.state().alpha < 1)
        cover = nullptr;
    context.save();
    drawSubtree(context, &area, &area, &cover);
    context.restore();
}

// Finds the last view in drawing order whose opaque content fills the area, given in this view's
// frame space. Everything painted before it can be left out.
const View* View::topOpaqueCover(const Rect& area) const
{
    // Translucency applies to the whole subtree, and a transition may draw something else in its
    // place, so nothing inside can serve as a cover.
    if (m_hidden || m_alpha < 1 || m_transition)
        return nullptr;
    const Rect box { {}, m_size };
    // Its clip leaves out what lies outside its box or in its corners.
    if (m_layer.masksToBounds && (m_layer.cornerRadius > 0 || !box.contains(area)))
        return nullptr;
    const View* cover = box.contains(area) && ownContentIsOpaque() ? this : nullptr;
    for (const auto& subview : m_subviews) {
        // drawSubtree stops skipping only when it reaches the cover, so a cover must never sit in
        // a subtree it might leave out, such as one squashed flat.
        if (!subview->m_presentationTransform.isIdentity())
            continue;
        // An area at (30, 40) becomes (20, 30) for a subview at (10, 10) when the bounds origin is
        // zero. Later finds replace earlier ones because they draw on top.
        const Point at = subview->m_origin;
        if (const View* found =
                subview->topOpaqueCover(area.offsetBy(m_boundsOrigin.x - at.x, m_boundsOrigin.y - at.y)))
            cover = found;
    }
    return cover;
}

bool View::ownContentIsOpaque() const
{
    if (m_backgroundColor.a() < 1 || m_layer.cornerRadius > 0)
        return false;
    // A class that clears in drawRect may wipe its own background.
    const auto& clearing = clearingByClass();
    auto known = clearing.find(std::type_index(typeid(*this)));
    // A class that has not drawn yet counts as not opaque, so it cannot be a cover before its
    // first drawing has been recorded.
    return known != clearing.end() && !known->second;
}

// Draws in the caller's graphics state and leaves it changed: the caller
// saves before and restores after, as it does for each subview anyway.
void View::drawSubtree(cg::Context& context, const Rect* area, const Rect* shown, const View** cover)
{
    if (m_hidden || m_alpha <= 0)
        return;
    if (m_transition && m_transition->drawInstead(*this, context))
        return;
    const Rect box { {}, m_size };
    // Declared out here because area and shown are pointed at them and must stay valid through the
    // recursion below.
    Rect masked, maskedShown;
    if (m_layer.masksToBounds) {
        if (area) {
            masked = area->intersection(box);
            if (masked.isEmpty())
                return;
            area = &masked;
        }
        // In a full draw shown is null until the first clipping view; from there down it holds
        // that view's visible part.
        maskedShown = shown ? shown->intersection(box) : box;
        shown = &maskedShown;
    }
    const bool drawsOwn = !area || area->intersects(box);
    // Outside what can show, its paint would be clipped away; a drawing
    // that does more than paint still runs.
    const bool showsOwn = drawsOwn && (!shown || shown->intersects(box));
    // Only a plain View may be skipped for being out of sight, as a subclass's drawRect may have
    // other effects.
    const bool leftOut = !showsOwn && drawingOnlyPaints();
    if (drawsOwn && leftOut)
        m_needsDisplay = false;  // drawn as far as anyone can see
    // Subviews may reach beyond this box, so only a view without any can stop here.
    if ((!drawsOwn || leftOut) && m_subviews.empty())
        return;
    // Alphas multiply down the tree: 0.5 inside 0.5 paints at 0.25.
    context.setAlpha(context.state().alpha * m_alpha);
    if (m_layer.masksToBounds && m_layer.cornerRadius > 0) {
        context.beginPath();
        addRoundedRect(context, box, m_layer.cornerRadius);
        context.clip();
    } else if (m_layer.masksToBounds) {
        context.clipToRectIfReached(box);
    }
    // Clearing the shared pointer before the test below lets the cover paint itself and everything
    // after it.
    if (cover && *cover == this)
        *cover = nullptr;
    // Under the cover its content would not show.
    const bool covered = cover && *cover;
    if (drawsOwn && !covered && !leftOut)
        drawOwnContent(context);
    else if (covered)
        m_needsDisplay = false;

    // A subview may remove itself or others while drawing; keep them alive.
    auto subviews = m_subviews;
    for (auto& subview : subviews) {
        // The areas in the subview's frame space.
        Rect subviewArea, subviewShown;
        // drawSubtree leaves its alpha, clip and translation behind, so each subview needs its own
        // save and restore.
        context.save();
        context.translate(-m_boundsOrigin.x, -m_boundsOrigin.y);
        if (subview->m_presentationTransform.isIdentity()) {
            Point at = subview->m_origin;
            const double dx = m_boundsOrigin.x - at.x, dy = m_boundsOrigin.y - at.y;
            if (area)
                subviewArea = area->offsetBy(dx, dy);
            if (shown)
                subviewShown = shown->offsetBy(dx, dy);
            context.translate(at.x, at.y);
        } else {
            const AffineTransform toSuperview = subview->frameToSuperview();
            auto inverse = toSuperview.inverted();
            if (!inverse) {  // squashed flat: nothing shows
                context.restore();
                continue;
            }
            // The area goes through the inverse so the subview can compare it with its own
            // untransformed box.
            if (area)
                subviewArea = inverse->apply(area->offsetBy(m_boundsOrigin.x, m_boundsOrigin.y));
            if (shown)
                subviewShown = inverse->apply(shown->offsetBy(m_boundsOrigin.x, m_boundsOrigin.y));
            context.concat(toSuperview);
        }
        subview->drawSubtree(context, area ? &subviewArea : nullptr, shown ? &subviewShown : nullptr, cover);
        context.restore();
    }

    // Drawn after the subviews so the border lies on top of them. While the cover is still ahead
    // in drawing order, the border would be painted over, so it is skipped.
    if (showsOwn && m_layer.borderWidth > 0 && !(cover && *cover)) {
        double w = m_layer.borderWidth;
        context.setStrokeColor(m_layer.borderColor);
        context.setLineWidth(w);
        context.beginPath();
        // A stroke is centred on its path, so the path moves in by half the width: a border of 4
        // with radius 10 follows a box inset by 2 with radius 8 and stays inside the view.
        addRoundedRect(context, box.insetBy(w / 2, w / 2), std::max(0.0, m_layer.cornerRadius - w / 2));
        context.strokePath();
    }
}

// An exact type match, not a cast, so that every subclass answers false.
bool View::drawingOnlyPaints() const { return typeid(*this) == typeid(View); }

void View::drawOwnContent(cg::Context& context)
{
    const Rect box { {}, m_size };
    auto& clearing = clearingByClass();
    const std::type_index type = typeid(*this);
    auto known = clearing.find(type);
    // Alpha is applied per paint step: a layer keeps overlapping steps from
    // showing through one another.
    const bool ownLayer = m_alpha < 1 || (known == clearing.end() ? ClearingViews::contains(*this) : known->second);
    // Comparing this count after drawRect shows whether the class cleared, without the class
    // having to say so.
    const std::uint64_t clearsBefore = context.clearCount();
    context.save();
    context.clipToRectIfReached(box);
    if (ownLayer)
        context.beginTransparencyLayer();
    if (m_backgroundColor.a() > 0) {
        context.setFillColor(m_backgroundColor);
        if (m_layer.cornerRadius > 0) {
            context.beginPath();
            addRoundedRect(context, box, m_layer.cornerRadius);
            context.fillPath();
        } else {
            context.fillRect(box);
        }
    }
    // The background fills the box in frame space; drawRect works in bounds coordinates, so the
    // shift comes between them.
    context.translate(-m_boundsOrigin.x, -m_boundsOrigin.y);
    drawRect(context, bounds());
    if (ownLayer)
        context.endTransparencyLayer();
    context.restore();
    m_needsDisplay = false;
    const bool cleared = context.clearCount() != clearsBefore;
    if (cleared && !ownLayer)
        noteArea(box);  // it wiped what lies below: drawn again, in a layer
    // Once true, an entry stays true: a later drawing that happens not to clear does not take the
    // layer away again.
    if (cleared || known == clearing.end())
        clearing[type] = cleared;
}

// ---- Layout -----------------------------------------------------------------

void View::setNeedsLayout()
{
    // Only sets flags; layoutSubviews runs when layoutIfNeeded next passes through, so repeated
    // requests cost one layout.
    m_needsLayout = true;
    if (m_superview)
        m_superview->noteLayoutBelow();
    DisplayChanges::noteWithoutArea();
}

void View::noteLayoutBelow()
{
    // Stops at the first view already flagged, relying on the views above a flagged one being
    // flagged too.
    for (View* view = this; view && !view->m_layoutBelow; view = view->m_superview)
        view->m_layoutBelow = true;
}

void View::layoutIfNeeded()
{
    if (m_needsLayout) {
        // Cleared before the call so that a request made during layoutSubviews is kept for another
        // pass.
        m_needsLayout = false;
        layoutSubviews();
    }
    if (!m_layoutBelow)
        return;
    // Also cleared first, after this view's own layout, which may have resized subviews and
    // flagged them; those are handled in this same pass. The copied list lets subviews come and go
    // meanwhile.
    m_layoutBelow = false;
    auto subviews = m_subviews;
    for (auto& subview : subviews)
        subview->layoutIfNeeded();
}

void View::sizeToFit()
{
    Size fitting = sizeThatFits(m_size);
    setFrame({ m_origin, fitting });
}

// ---- Events -----------------------------------------------------------------

std::shared_ptr<View> View::hitTest(Point p)
{
    // The point is in bounds coordinates. A subview's part outside this view's bounds is not hit,
    // because pointInside is asked before any subview.
    if (m_hidden || m_alpha < kSeeThroughAlpha || !m_userInteractionEnabled || !pointInside(p))
        return nullptr;
    // Goes from the last subview to the first, so the one drawn on top gets the touch.
    for (auto it = m_subviews.rbegin(); it != m_subviews.rend(); ++it) {
        auto inSubview = (*it)->fromSuperview(p);
        if (!inSubview)
            continue;
        if (auto hit = (*it)->hitTest(*inSubview))
            return hit;
    }
    return std::static_pointer_cast<View>(shared_from_this());
}

bool View::pointInside(Point p) const
{
    return bounds().contains(p);
}

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer)
{
    if (!recognizer)
        return;
    // A recognizer belongs to one view at a time. The by-value pointer keeps it alive while the
    // old view drops it; adding it again to the same view moves it to the end.
    if (recognizer->m_view)
        recognizer->m_view->removeGestureRecognizer(*recognizer);
    recognizer->m_view = this;
    m_recognizers.push_back(std::move(recognizer));
}

void View::removeGestureRecognizer(const GestureRecognizer& recognizer)
{
    std::erase_if(m_recognizers, [&](const auto& r) {
        if (r.get() != &recognizer)
            return false;
        // Clears the pointer back before the list's reference goes, as others may still hold the
        // recognizer.
        r->m_view = nullptr;
        return true;
    });
}

bool View::endEditing(bool force)
{
    auto responder = Responder::firstResponder();
    auto view = std::dynamic_pointer_cast<View>(responder);
    // Nothing being edited inside this view counts as success.
    if (!view || !view->isDescendantOf(*this))
        return true;
    // Forcing skips the input's permission to end editing.
    bool resigned = view->resignFirstResponder();
    if (!resigned && force) {
        // The qualified call bypasses the view's own override, which has just refused. So false
        // comes back only for a refusal without force.
        view->Responder::resignFirstResponder();
        resigned = true;
    }
    return resigned;
}

Responder* View::nextResponder() const
{
    // The controller comes between its view and the superview in the chain, which ends with null
    // at a root without a controller.
    if (m_viewController)
        return m_viewController;
    return m_superview;
}

// ---- Animations -------------------------------------------------------------

void View::animate(double duration, const Animations& animations, Completion completion)
{
    animate(duration, 0, animations, std::move(completion));
}

void View::animate(double duration, double delay, const Animations& animations, Completion completion)
{
    ViewAnimation::run(duration, delay, animations, std::move(completion));
}

void View::setAnimationsEnabled(bool enabled)
{
    g_animationsEnabled = enabled;
}

bool View::areAnimationsEnabled()
{
    return g_animationsEnabled;
}

}  // namespace ui
