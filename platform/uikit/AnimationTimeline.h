#pragma once
// The time of one animation on the main run loop's clock: a frame every
// 1/60 s with the progress, then the end exactly when the delay and
// the duration have passed (so a test advancing a virtual clock by the
// duration finds the end state). On the real clock a running timeline
// counts as work in flight (ns::InFlight), so the screen tour pictures a
// screen once its animations are over. Main thread only.

#include "platform/foundation/InFlight.h"
#include "platform/foundation/RunLoop.h"

#include <functional>
#include <memory>
#include <optional>

namespace ui {

class AnimationTimeline : public std::enable_shared_from_this<AnimationTimeline> {
public:
    static constexpr double kFrameInterval = 1.0 / 60;

    // Progress from 0 to 1, in proportion to the time passed.
    using Frame = std::function<void(double progress)>;
    using End = std::function<void()>;

    // Starts now; `frame` runs from the end of the delay on (not at all for
    // a zero duration). Even a zero-length timeline ends on a later turn of
    // the loop. The loop keeps the timeline alive until it ends.
    static std::shared_ptr<AnimationTimeline> start(double delay, double duration, Frame frame, End end);

    // No frame and no end after this (idempotent).
    void cancel();
    bool isRunning() const { return m_endTimer != 0; }

    // Ease in, ease out: slow at both ends, as the platform's default curve.
    static double eased(double linear);

private:
    AnimationTimeline(double delay, double duration, Frame frame, End end);
    void tick();
    void finish();

    double m_begin { 0 };  // monotonic time the frames start (after the delay)
    double m_duration { 0 };
    Frame m_frame;
    End m_end;
    ns::RunLoop::TimerId m_frameTimer { 0 };
    ns::RunLoop::TimerId m_endTimer { 0 };
    std::optional<ns::InFlight> m_inFlight;
};

}  // namespace ui
