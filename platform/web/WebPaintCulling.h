#pragma once
// What a paint of part of a laid-out page may pass over. The layout engine
// paints from the page's root and visits every element of the page, words
// and spaces included, once for each of its passes (blocks, floats,
// inlines, positioned elements), whatever the area asked for: a tile of a
// 1.25 MB article took about 90 ms to paint, once every few screens of a
// scroll. Each layout notes how far up and down each element that holds
// others reaches on the page, in two parts: its own box with what its flow
// paints (floats hanging out of it, negative margins), and the positioned
// elements inside it, which the engine paints in a pass of their own,
// wherever they are placed (a box far below its paragraph does not make the
// paragraph reach down to it). A paint hands the engine, for each element
// that reaches its area, only the children that reach it too, and gives
// them all back when it is done: the engine's walk meets what it draws. An
// element of many children finds them by position (a long paragraph's
// words, a page of tens of thousands of sibling blocks). A table's cells
// and captions stand where its grid puts them and are painted from its
// grid whatever the children it holds: a table of ours (WebTableRows: a
// <table>, or a <div> laid out as one by its style) paints only the grid
// rows found by position to reach the area, with the cells that start in
// them; in any other table (one the engine made around lone rows or cells,
// or another element its style made a table) a cell far from the area is
// painted empty. A caption far from the area is painted empty.
// Internal to WebPage: the tree it is made from must not change while it
// is used.

#include <litehtml/litehtml.h>

#include "platform/web/WebTableRows.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace ui {

class WebPaintCulling {
public:
    // The reach of the elements of the laid-out tree under `root`, which
    // must outlive it.
    explicit WebPaintCulling(litehtml::element& root);

    // While it lives, the elements that reach nowhere near [top, bottom)
    // of the page (points, from the page's top) are not among the
    // children the engine's paint meets.
    class Passed {
    public:
        Passed() = default;
        Passed(Passed&& other) noexcept;
        Passed& operator=(Passed&&) = delete;
        ~Passed();

    private:
        friend class WebPaintCulling;
        // Each element whose children were cut, with all it held.
        std::vector<std::pair<litehtml::html_tag*, litehtml::elements_vector>> m_cut;
        // Each table held to some of its rows.
        std::vector<WebTableRows*> m_rowsHeld;
    };
    Passed passOutside(double top, double bottom) const;

    // Children past which an element's are found by position: more than an
    // ordinary paragraph's words and spaces, whose entries a long article
    // would hold megabytes of.
    static constexpr std::size_t kFoundByPosition = 128;

    // Glyphs may be drawn a little outside their box (an italic's or a
    // large font's overhang), and a border or an outline on its edge: an
    // element is passed over only this far from the area.
    static constexpr int kMargin = 32;

private:
    // Empty when top > bottom.
    struct Reach {
        int top;
        int bottom;
    };
    // How the engine paints an element's children: as a block's (from its
    // children), from a table's grid (a table, and its row groups and rows
    // between it and its cells), or not looked into at all.
    enum class Painted : std::uint8_t { Box, Grid, Whole };

    static bool holdsOthers(const litehtml::element& element);
    static bool isPositioned(const litehtml::element& element);
    // Where an element's own box lies on the page, its parent's content
    // starting at `originY`: its border box; an inline one's line boxes.
    static Reach ownReach(litehtml::element& element, int originY);
    // Its border box's.
    static Reach boxReach(litehtml::element& element, int originY);
    // Where the content of the element's parent starts for the element's
    // paint: `originY`, or the page's top for a fixed element.
    static int drawnFrom(const litehtml::element& element, int originY);

    // Of the elements that hold others (a word's or an image's reach is its
    // box, worked out when asked), in the order of a walk from the root,
    // each with how many holders lie inside it: no lookup by element.
    struct Holder {
        litehtml::html_tag* element;
        Reach flow;  // its own box and what its flow paints
        Reach placed;  // what the positioned elements inside it paint
        std::uint32_t inside;
        int childOriginY;  // where the content it holds starts on the page
        Painted painted;
        // Of an element of many children, where their entries start in
        // m_byPosition; else kNone.
        std::uint32_t entries;
        // Of a table of ours, its place in m_tables; else kNone.
        std::uint32_t rows;
    };
    static constexpr std::uint32_t kNone = UINT32_MAX;
    // A child of an element of many children (or a grid row of a table,
    // with the cells that start in it): its holder (or -1 for one
    // that holds nothing), how far down it and the children before it
    // reach, and how far up it and those after it do (both only grow
    // along the children: a search finds where the area's lie).
    struct Entry {
        std::int32_t holder;
        int bottomSoFar;
        int topFromHere;
    };

    static bool meets(const Reach& reach, long long from, long long to);
    // The entries [first, end) that may reach [from, to]: those before
    // reach no lower than `from`, those from `end` on no higher than `to`.
    static std::pair<std::size_t, std::size_t> reaching(
        const Entry* entries, std::size_t count, long long from, long long to);
    bool holderMeets(std::size_t slot, long long from, long long to) const;
    Reach holderReach(std::size_t slot) const;
    // Files the grid rows of the table at `slot`, if it is one of ours, its
    // holders all filed.
    void fileRows(std::size_t slot);

    // A table of ours, and where its grid rows' entries start in m_byRow.
    struct Table {
        WebTableRows* rows;
        std::uint32_t first;
        std::uint32_t count;
    };

    litehtml::element* m_root;
    std::vector<Holder> m_holders;
    std::vector<Entry> m_byPosition;
    std::vector<Entry> m_byRow;
    std::vector<Table> m_tables;
};

}  // namespace ui
