/*
 * Paints a table's children through drawRows while a run of rows is set, and through the engine's
 * own paint when that returns false.
 */
#include "platform/web/WebTable.h"

namespace ui {

WebTable::WebTable(const std::shared_ptr<litehtml::document>& doc)
    : litehtml::el_table(doc)
    , WebTableRows(*this, m_grid)
{
}

void WebTable::draw_children(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip,
    litehtml::draw_flag flag, int zindex)
{
    if (!drawRows(hdc, x, y, clip, flag, zindex))
        litehtml::el_table::draw_children(hdc, x, y, clip, flag, zindex);
}

}  // namespace ui
