#include "platform/uikit/ViewTransition.h"

#include "platform/graphics/Context.h"
#include "platform/graphics/RasterContext.h"
#include "platform/uikit/AnimationTimeline.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/View.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ui {

namespace {

constexpr double kQuarterTurn = std::numbers::pi / 2;
// The eye's distance from the view, in view widths: enough depth to read as
// a cube without the turning edge standing far out of the frame.
constexpr double kEyeDistance = 2.0;

struct Projected {
    double x;  // in the frame's space
    double scale;  // of the face's height at that column
};

// A column `u` (from -w/2 to w/2 across the face) of a face of a cube of
// width w whose front face lies in the view, turned by `angle` about the
// cube's middle axis, w/2 behind the view.
Projected projectColumn(double u, double angle, Size size)
{
    const double half = size.width / 2;
    const double x = u * std::cos(angle) + half * std::sin(angle);
    const double z = -u * std::sin(angle) + half * std::cos(angle) - half;  // towards the eye
    const double eye = kEyeDistance * size.width;
    const double scale = eye / (eye - z);
    return { half + x * scale, scale };
}

bool facesTheEye(double angle) { return std::cos(angle) > 1e-6; }

}  // namespace

ViewTransition::ViewTransition(Type type, Subtype subtype, double duration)
    : m_type(type)
    , m_subtype(subtype)
    , m_duration(duration)
{
}

std::shared_ptr<ViewTransition> ViewTransition::begin(View& view, Type type, Subtype subtype, double duration)
{
    if (auto previous = view.m_transition) {
        previous->m_timeline->cancel();
        previous->end(view);
    }
    if (!View::areAnimationsEnabled() || !(std::isfinite(duration) && duration > 0))
        return nullptr;
    auto self = std::static_pointer_cast<View>(view.weak_from_this().lock());
    if (!self)
        return nullptr;
    std::shared_ptr<ViewTransition> transition(new ViewTransition(type, subtype, duration));
    view.layoutIfNeeded();
    transition->m_old = transition->picture(view, Screen::main().scale());
    transition->m_lastExtent = Rect { {}, view.bounds().size };
    view.m_transition = transition;
    // The view holds its transition and the transition its timeline: the
    // timeline's steps hold neither, or a view closed mid-turn would keep
    // all three alive once the loop's timers are gone.
    std::weak_ptr<View> weak = self;
    std::weak_ptr<ViewTransition> weakTransition = transition;
    transition->m_timeline = AnimationTimeline::start(
        0, duration,
        [weakTransition, weak](double progress) {
            auto v = weak.lock();
            auto t = weakTransition.lock();
            if (v && t)
                t->step(*v, progress);
        },
        [weakTransition, weak] {
            auto v = weak.lock();
            auto t = weakTransition.lock();
            if (v && t)
                t->end(*v);
        });
    return transition;
}

std::shared_ptr<ViewTransition> ViewTransition::running(const View& view) { return view.m_transition; }

void ViewTransition::step(View& view, double progress)
{
    m_progress = progress;
    Rect now = extent(view.bounds().size);
    view.noteArea(m_lastExtent.united(now));
    m_lastExtent = now;
}

void ViewTransition::end(View& view)
{
    m_progress = 1;
    if (view.m_transition.get() == this)
        view.m_transition.reset();
    view.noteArea(m_lastExtent);
}

cg::Image ViewTransition::picture(View& view, double scale)
{
    auto context = cg::RasterContext::make(view.bounds().size, scale);
    if (!context)
        return {};
    m_picturing = true;
    view.drawHierarchy(*context);
    m_picturing = false;
    return context->image();
}

bool ViewTransition::drawInstead(View& view, cg::Context& context)
{
    if (m_picturing)
        return false;
    const auto& t = context.transform();
    // The new content at the pixel density it is drawn at.
    const double density = std::clamp(std::hypot(t.a, t.b), 1.0, 4.0);
    const cg::Image fresh = picture(view, density);
    const Size size = view.bounds().size;
    const double turn = m_progress * kQuarterTurn * (m_subtype == Subtype::FromLeft ? 1 : -1);
    const double side = m_subtype == Subtype::FromLeft ? -kQuarterTurn : kQuarterTurn;
    drawFace(context, m_old, size, turn);
    drawFace(context, fresh, size, turn + side);
    return true;
}

void ViewTransition::drawFace(cg::Context& context, const cg::Image& face, Size size, double angle) const
{
    if (face.isNull() || !facesTheEye(angle) || size.width <= 0 || size.height <= 0)
        return;
    const double half = size.width / 2;
    const int slices = std::clamp(int(std::ceil(size.width / 2)), 8, 256);
    // Each slice reaches a point into the next, so every pixel on a seam is
    // covered whole by one of them and no background shows through.
    const double overlap = 1;
    for (int i = 0; i < slices; ++i) {
        const double u0 = -half + size.width * i / slices;
        const double u1 = -half + size.width * (i + 1) / slices;
        const Projected left = projectColumn(u0, angle, size), right = projectColumn(u1, angle, size);
        if (!(right.x > left.x))
            continue;
        const double scale = projectColumn((u0 + u1) / 2, angle, size).scale;
        const double height = size.height * scale;
        const double top = size.height / 2 - height / 2;
        // The whole face stretched so that this slice's columns land here.
        const double stretch = (right.x - left.x) / (u1 - u0);
        const Rect slice { left.x, top, right.x - left.x + (i + 1 < slices ? overlap : 0), height };
        context.save();
        context.clipToRect(slice);
        context.drawImage(face, { left.x - (u0 + half) * stretch, top, size.width * stretch, height });
        context.restore();
    }
}

Rect ViewTransition::extent(Size size) const
{
    Rect box { {}, size };
    const double turn = m_progress * kQuarterTurn * (m_subtype == Subtype::FromLeft ? 1 : -1);
    const double side = m_subtype == Subtype::FromLeft ? -kQuarterTurn : kQuarterTurn;
    for (double angle : { turn, turn + side }) {
        if (!facesTheEye(angle))
            continue;
        for (double u : { -size.width / 2, size.width / 2 }) {
            Projected p = projectColumn(u, angle, size);
            double height = size.height * p.scale;
            box = box.united({ p.x, size.height / 2 - height / 2, 0.001, height });
        }
    }
    return box.integral();
}

}  // namespace ui
