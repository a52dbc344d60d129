#pragma once
// One View::animate block. The block's changes apply at once; a transform
// set in it is drawn moving from where it was drawn to the new one over the
// duration (the view's presentationTransform), on an AnimationTimeline. The
// completion runs once the delay and duration have passed, with `finished`
// false when a later change took one of the block's views over. With
// animations disabled, or a zero duration, the end state shows at once and
// the completion runs on a later turn of the loop. Main thread only.

#include "platform/uikit/View.h"

#include <memory>
#include <vector>

namespace ui {

class ViewAnimation {
public:
    static void run(double duration, double delay, const View::Animations& animations, View::Completion completion);

    // Inside an animated block: the view's transform moves to its new value
    // with the block (true); outside one the caller shows it at once (false).
    static bool takeTransform(View& view);

private:
    struct Track {
        std::weak_ptr<View> view;
        unsigned generation { 0 };  // the view's transform change this track draws
        AffineTransform from, to;
    };

    // The drawn transform at this eased progress, for the views no later
    // change took over; answers whether all of them were still the block's.
    bool show(double progress);

    std::vector<Track> m_tracks;
};

}  // namespace ui
