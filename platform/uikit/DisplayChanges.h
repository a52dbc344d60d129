#pragma once
// Tells a front-end that what the views would draw may have changed, and
// where, so it draws a frame only then and repaints only that area. Views
// note a change when they need display or layout, move, show or hide, fade,
// or reorder their subviews, and when an animation completes. The observer
// is called on the first change after a frame was drawn (markDisplayed),
// once until the next frame. Layer properties set through View::layer() are
// not noted; they show with the next change of their area.
//
// Main thread only, like the views.

#include "platform/uikit/DirtyRegion.h"

#include <cstdint>
#include <functional>

namespace ui {

class DisplayChanges {
public:
    // A change whose area is not known: the whole window is repainted.
    static void note();
    // A change of this area of the window, in its points.
    static void noteArea(const Rect& inWindow);
    // A change that shows through the areas it leads to (a layout to run,
    // a view in no window, which is noted when it enters one): a frame is
    // due, but it repaints nothing of its own.
    static void noteWithoutArea();
    // Changes noted since the program started.
    static std::uint64_t count();
    // True from a change until the next markDisplayed().
    static bool isPending();
    // What changed since the last take (everything at the start); a front
    // -end takes it when it draws.
    static DirtyRegion takeDirtyRegion();
    // The frame just drawn shows every change taken (all of them when the
    // front-end took none). Areas noted since the take make the next frame
    // due at once.
    static void markDisplayed();
    // Called on the change that makes the display pending; empty removes it.
    static void setObserver(std::function<void()> observer);
};

}  // namespace ui
