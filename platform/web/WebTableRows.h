#pragma once
// The run of its grid's rows that a table's paint is held to: the layout
// engine paints a table from its grid, every row and cell of it, once for
// each of its passes, so a page laid out as the rows of one table cost a
// paint in proportion to its thousands of rows. WebPaintCulling sets the
// rows that reach the area for the paint and lets go after it. A part of
// each element of ours that the engine may lay out as a table (WebTable,
// WebDiv), which paints through drawRows. Internal to WebPage.

#include <litehtml/litehtml.h>

#include <memory>

namespace ui {

class WebTableRows {
public:
    WebTableRows(const WebTableRows&) = delete;
    WebTableRows& operator=(const WebTableRows&) = delete;

    // Its grid as laid out; null when it is not shown as a table.
    litehtml::table_grid* grid() const;

    // Until paintAllRows, only rows [first, end) of its grid are painted,
    // each with the cells that start in them (a cell spanning rows is
    // painted from its first), and its captions.
    void paintRows(int first, int end);
    void paintAllRows();

protected:
    // Of `element`, whose grid the engine keeps in `grid`: both outlive it.
    WebTableRows(litehtml::element& element, const std::unique_ptr<litehtml::table_grid>& grid);
    ~WebTableRows() = default;

    // The engine's own grid paint, over its captions and the rows asked
    // for; false (nothing painted) when every row is to be painted, as the
    // engine does.
    bool drawRows(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip, litehtml::draw_flag flag,
        int zindex) const;

private:
    litehtml::element& m_element;
    const std::unique_ptr<litehtml::table_grid>& m_engineGrid;
    int m_first { 0 };
    int m_end { -1 };  // every row when negative
};

}  // namespace ui
