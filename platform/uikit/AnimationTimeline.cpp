/*
 * Runs one animation on two main-loop timers: a repeating one that reports linear progress and one
 * that closes it. Both are set from the same begin time. The closing timer leads to finish(),
 * which clears timers and callbacks through cancel() before it calls the end callback.
 */
#include "platform/uikit/AnimationTimeline.h"

#include "platform/foundation/Clock.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace ui {

std::shared_ptr<AnimationTimeline> AnimationTimeline::start(double delay, double duration, Frame frame, End end)
{
    std::shared_ptr<AnimationTimeline> timeline(
        new AnimationTimeline(delay, duration, std::move(frame), std::move(end)));
    auto& loop = ns::RunLoop::main();
    // The timers hold the timeline; ending it cancels them, which lets go.
    timeline->m_endTimer =
        loop.addTimer(timeline->m_begin + timeline->m_duration, 0, [timeline] { timeline->finish(); });
    if (timeline->m_duration > 0 && timeline->m_frame)
        timeline->m_frameTimer =
            loop.addTimer(timeline->m_begin + kFrameInterval, kFrameInterval, [timeline] { timeline->tick(); });
    return timeline;
}

// Negative, infinite and NaN times count as 0, so the timers get finite dates.
AnimationTimeline::AnimationTimeline(double delay, double duration, Frame frame, End end)
    : m_begin(ns::Clock::current().monotonic() + (std::isfinite(delay) ? std::max(0.0, delay) : 0))
    , m_duration(std::isfinite(duration) ? std::max(0.0, duration) : 0)
    , m_frame(std::move(frame))
    , m_end(std::move(end))
    , m_inFlight(ns::InFlight::onRealClock())
{
}

double AnimationTimeline::eased(double linear)
{
    // Half a cosine wave: 0.25 maps to about 0.15, 0.5 to 0.5 and 1 to 1. Input outside 0 to 1 is
    // clamped.
    return 0.5 - std::cos(std::clamp(linear, 0.0, 1.0) * std::numbers::pi) / 2;
}

void AnimationTimeline::tick()
{
    if (!m_frame || m_duration <= 0)
        return;
    double linear = (ns::Clock::current().monotonic() - m_begin) / m_duration;
    // The last frame is the end's: a tick that lands on it waits for it.
    if (linear < 1)
        m_frame(linear);
}

void AnimationTimeline::finish()
{
    // Cancelling the timers may drop the last other reference to this object. The end callback is
    // moved out first because cancel() clears it, and it runs last so that it finds isRunning()
    // false.
    auto keepAlive = shared_from_this();
    End end = std::move(m_end);
    cancel();
    if (end)
        end();
}

void AnimationTimeline::cancel()
{
    auto& loop = ns::RunLoop::main();
    // The id is zeroed as it is cancelled, so a second call finds nothing to do.
    if (m_frameTimer)
        loop.cancelTimer(std::exchange(m_frameTimer, 0));
    if (m_endTimer)
        loop.cancelTimer(std::exchange(m_endTimer, 0));
    m_frame = nullptr;
    m_end = nullptr;
    if (m_inFlight)
        m_inFlight->end();
}

}  // namespace ui
