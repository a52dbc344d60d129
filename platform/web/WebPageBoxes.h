#pragma once
// Where the layout engine put an element, as what a page files for presses
// (WebPressIndex, made in WebPage.cpp) and for paints (WebPaintCulling)
// reads it. Internal to WebPage.

#include <litehtml/litehtml.h>

#include <algorithm>
#include <limits>

namespace ui {

// A place on the page: a page's style can put a box past what an int holds
// when added to where its parent is.
inline int placeOnPage(long long origin, long long offset)
{
    return int(std::clamp(origin + offset, (long long)std::numeric_limits<int>::min(),
        (long long)std::numeric_limits<int>::max()));
}

// An element's border box, in the coordinates of its parent's content.
inline litehtml::position borderBoxOf(litehtml::element& element)
{
    litehtml::position box = element.get_position();
    const litehtml::margins padding = element.get_paddings(), borders = element.get_borders();
    box.x -= padding.left + borders.left;
    box.y -= padding.top + borders.top;
    box.width += padding.left + padding.right + borders.left + borders.right;
    box.height += padding.top + padding.bottom + borders.top + borders.bottom;
    return box;
}

}  // namespace ui
