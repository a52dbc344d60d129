#pragma once
// A <table> whose paint may be held to a run of its grid's rows: the layout
// engine paints a table from its grid, every row and cell of it, once for
// each of its passes, so a page laid out as the rows of one table cost a
// paint in proportion to its thousands of rows. WebPaintCulling sets the
// rows that reach the area for the paint and lets go after it. Internal to
// WebPage.

#include <litehtml/el_table.h>
#include <litehtml/litehtml.h>

#include <memory>

namespace ui {

class WebTable final : public litehtml::el_table {
public:
    explicit WebTable(const std::shared_ptr<litehtml::document>& doc);

    // Its grid as laid out; null when it is not shown as a table.
    litehtml::table_grid* grid() const { return m_grid.get(); }

    // Until paintAllRows, only rows [first, end) of its grid are painted,
    // each with the cells that start in it (a cell spanning rows is painted
    // from its first).
    void paintRows(int first, int end);
    void paintAllRows();

    void draw_children(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip,
        litehtml::draw_flag flag, int zindex) override;

private:
    int m_first { 0 };
    int m_end { -1 };  // every row when negative
};

}  // namespace ui
