#pragma once
// A change of a view's content drawn as a turning cube. begin() takes a
// picture of what the view shows now; the caller then changes the view, and
// for the duration the view is drawn as two faces of a cube turning about
// its vertical middle axis: the old picture turns away and the new content
// (drawn live each frame) turns in from the side the subtype names. Each
// face is drawn in thin vertical slices, each scaled by the perspective at
// its column, as the drawing context has affine transforms only. The faces
// stand out of the view's frame while the cube's edge turns towards the
// viewer. With animations disabled the change shows at once. Main thread
// only, on an AnimationTimeline.

#include "platform/graphics/Image.h"
#include "platform/uikit/Geometry.h"

#include <memory>

namespace cg {
class Context;
}

namespace ui {

class AnimationTimeline;
class View;

class ViewTransition : public std::enable_shared_from_this<ViewTransition> {
public:
    enum class Type { Cube };
    // The side the new content comes in from.
    enum class Subtype { FromLeft, FromRight };

    // Replaces a transition the view is in; none when animations are
    // disabled or the duration is not positive.
    static std::shared_ptr<ViewTransition> begin(View& view, Type type, Subtype subtype, double duration);
    // The transition the view is drawn through now, if any.
    static std::shared_ptr<ViewTransition> running(const View& view);

    Type type() const { return m_type; }
    Subtype subtype() const { return m_subtype; }
    double duration() const { return m_duration; }
    // From 0 (the old content) to 1 (the new), in proportion to time.
    double progress() const { return m_progress; }

    // The view's drawing while the transition runs: the cube in place of
    // the view's own drawing (false, so the view draws itself, while the
    // transition takes its picture).
    bool drawInstead(View& view, cg::Context& context);

private:
    ViewTransition(Type type, Subtype subtype, double duration);
    void step(View& view, double progress);
    void end(View& view);
    // The view's own drawing as a picture of its frame's size.
    cg::Image picture(View& view, double scale);
    // Draws one face turned by `angle` (radians, 0 facing the viewer).
    void drawFace(cg::Context& context, const cg::Image& face, Size size, double angle) const;
    // Where the cube is drawn at the present progress, in the frame's space.
    Rect extent(Size size) const;

    Type m_type;
    Subtype m_subtype;
    double m_duration;
    double m_progress { 0 };
    bool m_picturing { false };
    cg::Image m_old;
    Rect m_lastExtent;
    std::shared_ptr<AnimationTimeline> m_timeline;
};

}  // namespace ui
