#pragma once
// The parts of a window that changed since its last frame, in the window's
// points: a few rectangles, or everything when a change's area is not
// known. Past a handful the rectangles fold into their bounding box, so a
// frame clips to and uploads a few areas at most.

#include "platform/uikit/Geometry.h"

#include <cstddef>
#include <vector>

namespace ui {

class DirtyRegion {
public:
    static constexpr std::size_t kMaxRects = 8;

    // Empty rectangles add nothing.
    void add(const Rect& rect);
    void addEverything();
    void clear();

    bool isEverything() const { return m_everything; }
    bool isEmpty() const { return !m_everything && m_rects.empty(); }
    // The rectangles, none overlapping another wholly; empty when everything
    // is dirty.
    const std::vector<Rect>& rects() const { return m_rects; }
    // What the rectangles cover, or `everything` when that is dirty.
    Rect bounds(const Rect& everything) const;

private:
    bool m_everything { false };
    std::vector<Rect> m_rects;
};

}  // namespace ui
