#pragma once
// Where the layout engine put an element, as what a page files for presses
// (WebPressIndex, made in WebPage.cpp through WebPaintWalk) and for paints
// (WebPaintCulling), and a text field's frame and caret, read it. Internal
// to WebPage.

#include <litehtml/litehtml.h>

#include <algorithm>
#include <limits>
#include <vector>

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

// Where the coordinates of an element's box start on the page as the engine
// paints it, given where its parent's content starts: a fixed element is
// painted from the view's top left, which is the page's as the engine lays
// it out and paints it.
inline litehtml::position boxOriginOnPage(const litehtml::element& element, const litehtml::position& parentContent)
{
    return element.get_element_position() == litehtml::element_position_fixed ? litehtml::position() : parentContent;
}

// Where an element's content starts on the page, its box's coordinates
// starting at `boxOrigin`. A table places its rows and cells from its own
// content, not through its row groups and rows: they move nothing.
inline litehtml::position contentOriginOnPage(litehtml::element& element, const litehtml::position& boxOrigin)
{
    switch (element.get_display()) {
    case litehtml::display_table_row:
    case litehtml::display_table_row_group:
    case litehtml::display_table_header_group:
    case litehtml::display_table_footer_group: return litehtml::position(boxOrigin.x, boxOrigin.y, 0, 0);
    default: break;
    }
    const litehtml::position& pos = element.get_position();
    return litehtml::position(placeOnPage(boxOrigin.x, pos.x), placeOnPage(boxOrigin.y, pos.y), 0, 0);
}

// An element's content box on the page as the engine paints it: the
// engine's own placement sums its ancestors' positions as if a fixed one
// lay in the flow. Without recursion: a hostile page nests tens of
// thousands deep.
inline litehtml::position placedOnPage(litehtml::element& element)
{
    std::vector<litehtml::element*> above;
    for (auto parent = element.parent(); parent; parent = parent->parent())
        above.push_back(parent.get());
    litehtml::position content;
    for (auto at = above.rbegin(); at != above.rend(); ++at)
        content = contentOriginOnPage(**at, boxOriginOnPage(**at, content));
    litehtml::position placed = contentOriginOnPage(element, boxOriginOnPage(element, content));
    placed.width = element.get_position().width;
    placed.height = element.get_position().height;
    return placed;
}

}  // namespace ui
