/*
 * Paints a table's captions and a chosen run of its grid's rows in place of the whole grid. The
 * run set by paintRows holds for every later drawRows call until paintAllRows, and a negative end
 * stands for no run, which drawRows answers with false so that its caller paints everything.
 */
#include "platform/web/WebTableRows.h"

#include <algorithm>

namespace ui {

// The engine's pointer is kept by reference, not the grid it holds, so a grid put there later is
// the one read.
WebTableRows::WebTableRows(litehtml::element& element, const std::unique_ptr<litehtml::table_grid>& grid)
    : m_element(element)
    , m_engineGrid(grid)
{
}

litehtml::table_grid* WebTableRows::grid() const
{
    const auto display = m_element.get_display();
    const bool table = display == litehtml::display_table || display == litehtml::display_inline_table;
    return table ? m_engineGrid.get() : nullptr;
}

void WebTableRows::paintRows(int first, int end)
{
    m_first = first;
    m_end = end;
}

void WebTableRows::paintAllRows()
{
    m_first = 0;
    m_end = -1;
}

bool WebTableRows::drawRows(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip,
    litehtml::draw_flag flag, int zindex) const
{
    litehtml::table_grid* rows = grid();
    if (!rows || m_end < 0)
        return false;
    litehtml::position pos = m_element.get_position();
    pos.x += x;
    pos.y += y;
    // Its captions, placed from its content as its cells are, come first;
    // the culling leaves one far from the area with nothing inside.
    for (const auto& caption : rows->captions()) {
        // Boxes and row backgrounds belong to the block pass; the other passes only go down into
        // the content.
        if (flag == litehtml::draw_block)
            caption->draw(hdc, pos.x, pos.y, clip);
        caption->draw_children(hdc, pos.x, pos.y, clip, flag, zindex);
    }
    // A run may reach past the grid: rows -2 to 500 of a grid of 40 paint 0 to 39.
    const int end = std::min(m_end, rows->rows_count());
    for (int row = std::max(m_first, 0); row < end; ++row) {
        if (flag == litehtml::draw_block)
            rows->row(row).el_row->draw_background(hdc, pos.x, pos.y, clip);
        for (int col = 0; col < rows->cols_count(); ++col) {
            litehtml::table_cell* cell = rows->cell(col, row);
            if (!cell || !cell->el)
                continue;
            if (flag == litehtml::draw_block)
                cell->el->draw(hdc, pos.x, pos.y, clip);
            cell->el->draw_children(hdc, pos.x, pos.y, clip, flag, zindex);
        }
    }
    return true;
}

}  // namespace ui
