#pragma once
// What a paint of part of a laid-out page may pass over. The layout engine
// paints from the page's root and visits every element of the page, words
// and spaces included, once for each of its passes (blocks, floats,
// inlines), whatever the area asked for: a tile of a 1.25 MB article took
// about 90 ms to paint, once every few screens of a scroll. Each layout
// notes how far up and down each element that holds others reaches on the
// page (its own box and everything inside it: floats hanging out of it,
// positioned elements anywhere); a paint marks the elements that reach
// nowhere near its area as skipped, which the engine's walk passes over
// with all they hold, and unmarks them when it is done. Internal to
// WebPage: the tree it is made from must not change while it is used.

#include <litehtml/litehtml.h>

#include <vector>

namespace ui {

class WebPaintCulling {
public:
    // The reach of the elements of the laid-out tree under `root`, which
    // must outlive it.
    explicit WebPaintCulling(litehtml::element& root);

    // While it lives, the elements that reach nowhere near [top, bottom)
    // of the page (points, from the page's top) are skipped by the
    // engine's paint.
    class Passed {
    public:
        Passed() = default;
        Passed(Passed&& other) noexcept;
        Passed& operator=(Passed&&) = delete;
        ~Passed();

    private:
        friend class WebPaintCulling;
        std::vector<litehtml::element*> m_skipped;
    };
    Passed passOutside(double top, double bottom) const;

private:
    struct Reach {
        int top;
        int bottom;
    };
    // Glyphs may be drawn a little outside their box (an italic's or a
    // large font's overhang), and a border or an outline on its edge: an
    // element is passed over only this far from the area.
    static constexpr int kMargin = 32;

    static bool holdsOthers(const litehtml::element& element);
    // Where an element's own box lies on the page, its parent's content
    // starting at `originY`: its border box; an inline one's line boxes.
    static Reach ownReach(litehtml::element& element, int originY);
    // Where the content of the element's parent starts for the element's
    // paint: `originY`, or the page's top for a fixed element.
    static int drawnFrom(const litehtml::element& element, int originY);

    litehtml::element* m_root;
    // Of the elements that hold others (a word's or an image's reach is its
    // box, worked out when asked), in the order a paint's walk meets them,
    // each with how many holders lie inside it, which a paint passing it
    // over skips: no lookup by element.
    struct Holder {
        Reach reach;
        std::size_t inside;
    };
    std::vector<Holder> m_holders;
};

}  // namespace ui
