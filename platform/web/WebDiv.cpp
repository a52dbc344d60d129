/*
 * Offers each paint of the children to WebTableRows first and falls back to the layout engine's
 * own drawing when drawRows answers false.
 */
#include "platform/web/WebDiv.h"

namespace ui {

WebDiv::WebDiv(const std::shared_ptr<litehtml::document>& doc)
    : litehtml::el_div(doc)
    , WebTableRows(*this, m_grid)
{
}

void WebDiv::draw_children(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip,
    litehtml::draw_flag flag, int zindex)
{
    if (!drawRows(hdc, x, y, clip, flag, zindex))
        litehtml::el_div::draw_children(hdc, x, y, clip, flag, zindex);
}

}  // namespace ui
