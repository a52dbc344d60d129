#include "platform/web/WebTable.h"

#include <algorithm>

namespace ui {

WebTable::WebTable(const std::shared_ptr<litehtml::document>& doc)
    : litehtml::el_table(doc)
{
}

void WebTable::paintRows(int first, int end)
{
    m_first = first;
    m_end = end;
}

void WebTable::paintAllRows()
{
    m_first = 0;
    m_end = -1;
}

void WebTable::draw_children(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip,
    litehtml::draw_flag flag, int zindex)
{
    const bool grid = m_grid && (m_display == litehtml::display_table || m_display == litehtml::display_inline_table);
    if (!grid || m_end < 0) {
        litehtml::el_table::draw_children(hdc, x, y, clip, flag, zindex);
        return;
    }
    // The engine's own grid paint, over the rows asked for.
    litehtml::position pos = m_pos;
    pos.x += x;
    pos.y += y;
    const int end = std::min(m_end, m_grid->rows_count());
    for (int row = std::max(m_first, 0); row < end; ++row) {
        if (flag == litehtml::draw_block)
            m_grid->row(row).el_row->draw_background(hdc, pos.x, pos.y, clip);
        for (int col = 0; col < m_grid->cols_count(); ++col) {
            litehtml::table_cell* cell = m_grid->cell(col, row);
            if (!cell || !cell->el)
                continue;
            if (flag == litehtml::draw_block)
                cell->el->draw(hdc, pos.x, pos.y, clip);
            cell->el->draw_children(hdc, pos.x, pos.y, clip, flag, zindex);
        }
    }
}

}  // namespace ui
