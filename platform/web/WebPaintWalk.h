#pragma once
// The elements of a laid-out page in the order the layout engine paints
// them, each with where it is painted, so that what is drawn over what can
// be told without painting. The engine paints the root, then the root's
// stacking context: the positioned elements of a negative z-index, the
// blocks of the flow, its floats, its inline content, then the positioned
// elements of z-index auto or 0 and those of a positive one. Every
// positioned element is a stacking context of its own, whatever its
// z-index, holding the positioned elements inside it; a float or an inline
// block paints its blocks, floats and inline content where it is painted
// itself, its positioned elements left to the context around it. A table
// paints its captions and its grid's rows and cells, placed from its
// content, not its children. Internal to WebPage.

#include "platform/web/WebPressIndex.h"

#include <litehtml/litehtml.h>

#include <cstdint>
#include <optional>

namespace ui {

class WebPaintWalk {
public:
    using Box = WebPressIndex::Box;

    // An element as it is drawn.
    struct Drawn {
        litehtml::element* element;
        // Where its box's coordinates start on the page: where its
        // parent's content is painted from.
        litehtml::position origin;
        // What of the page its ancestors' overflow leaves it.
        std::optional<Box> clip;
        // The mark it carries (Visitor::markOf).
        std::uint32_t mark;
    };

    class Visitor {
    public:
        // The mark an element carries, given the one of the element it is
        // painted in (kUnmarked at the root).
        virtual std::uint32_t markOf(litehtml::element& element, std::uint32_t around) = 0;
        // Called for each element drawn, in the order of the paint. A word
        // or a space is not reported: it paints no box.
        virtual void drawn(const Drawn& drawn) = 0;

    protected:
        ~Visitor() = default;
    };
    static constexpr std::uint32_t kUnmarked = UINT32_MAX;

    // Without recursion: a hostile page nests tens of thousands deep.
    static void walk(litehtml::element& root, Visitor& visitor);

    // Where the content of the element drawn from `origin` starts on the page.
    static litehtml::position contentOrigin(litehtml::element& element, const litehtml::position& origin);
    // The part of `box` inside `clip`: empty (right <= left) where none is.
    static Box clipped(const Box& box, const Box& clip);
};

}  // namespace ui
