#pragma once
// Tells a front-end that what the views would draw may have changed, so it
// draws a frame only then. Views note a change when they need display or
// layout, move, show or hide, fade, or reorder their subviews, and when an
// animation completes. The observer is called on the first change after a
// frame was drawn (markDisplayed), once until the next frame. Layer
// properties set through View::layer() are not noted; they show with the
// next change that is.
//
// Main thread only, like the views.

#include <cstdint>
#include <functional>

namespace ui {

class DisplayChanges {
public:
    static void note();
    // Changes noted since the program started.
    static std::uint64_t count();
    // True from a change until the next markDisplayed().
    static bool isPending();
    // The frame just drawn shows every change noted so far.
    static void markDisplayed();
    // Called on the change that makes the display pending; empty removes it.
    static void setObserver(std::function<void()> observer);
};

}  // namespace ui
