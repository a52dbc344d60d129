/*
 * Runs a block of view changes and draws the transforms set in it moving to their new values.
 * run() keeps a ViewAnimation in g_open while the block runs, and takeTransform() adds a track to
 * the one that is open. The timeline then feeds progress to show(), which draws the tracks whose
 * views had no later transform.
 */
#include "platform/uikit/ViewAnimation.h"

#include "platform/uikit/AnimationTimeline.h"
#include "platform/uikit/DisplayChanges.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// The animated block whose animations run now (nested blocks stack).
ViewAnimation* g_open = nullptr;

double mixValue(double from, double to, double progress) { return from + (to - from) * progress; }

// Component by component: exact for the scales and moves screens animate.
AffineTransform mixTransform(const AffineTransform& from, const AffineTransform& to, double progress)
{
    return { mixValue(from.a, to.a, progress), mixValue(from.b, to.b, progress), mixValue(from.c, to.c, progress),
        mixValue(from.d, to.d, progress), mixValue(from.tx, to.tx, progress), mixValue(from.ty, to.ty, progress) };
}

}  // namespace

void ViewAnimation::run(double duration, double delay, const View::Animations& animations, View::Completion completion)
{
    const bool enabled = View::areAnimationsEnabled();
    duration = enabled && std::isfinite(duration) ? std::max(0.0, duration) : 0;
    delay = enabled && std::isfinite(delay) ? std::max(0.0, delay) : 0;
    auto animation = std::make_shared<ViewAnimation>();
    if (animations) {
        ViewAnimation* outer = g_open;
        // With no duration g_open is null, so takeTransform() answers false even inside an outer
        // animated block.
        g_open = duration > 0 ? animation.get() : nullptr;
        animations();
        g_open = outer;
    }
    if (!completion && animation->m_tracks.empty())
        return;
    AnimationTimeline::start(
        delay, duration, [animation](double progress) { animation->show(AnimationTimeline::eased(progress)); },
        [animation, completion = std::move(completion)] {
            bool finished = animation->show(1);
            // What the completion changes notes its own areas.
            DisplayChanges::noteWithoutArea();
            if (completion)
                completion(finished);
        });
}

// Takes the drawn transform as the start and the set one as the end, so the new value and its
// generation must be in place before the call.
bool ViewAnimation::takeTransform(View& view)
{
    // A view no one shares cannot be followed: it shows the change at once.
    auto self = std::static_pointer_cast<View>(view.weak_from_this().lock());
    if (!g_open || !self)
        return false;
    auto& tracks = g_open->m_tracks;
    // A view drawn at scale 1 and set to 2, then 3, in one block keeps one track, 1 to 3; the
    // older track's stale generation would make show() answer false.
    std::erase_if(tracks, [&](const Track& t) { return t.view.lock() == self; });
    tracks.push_back({ self, view.m_transformGeneration, view.m_presentationTransform, view.m_transform });
    return true;
}

bool ViewAnimation::show(double progress)
{
    bool allCurrent = true;
    for (const Track& track : m_tracks) {
        auto view = track.view.lock();
        if (!view || view->m_transformGeneration != track.generation) {
            // A view that is gone does not count as taken over; a live one with another generation
            // does.
            allCurrent = allCurrent && view == nullptr;
            continue;
        }
        // The end uses `to` itself, since from + (to - from) can be off by rounding.
        view->setPresentationTransform(progress >= 1 ? track.to : mixTransform(track.from, track.to, progress));
    }
    return allCurrent;
}

}  // namespace ui
