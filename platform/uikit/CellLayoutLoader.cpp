/*
 * Loads a named layout, sizes the cell to it and puts it in the cell's content view; the cell is
 * touched only once loading has succeeded.
 */
#include "platform/uikit/CellLayoutLoader.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"
#include "platform/uikit/LayoutLoader.h"
#include "platform/uikit/TableViewCell.h"

namespace ui {

bool CellLayoutLoader::fill(TableViewCell& cell, std::string_view layoutName, LayoutBindings& bindings)
{
    ns::Error error;
    std::shared_ptr<View> content = LayoutLoader::load(layoutName, &bindings, &error);
    if (!content) {
        ns::log(std::string(layoutName) + ": " + error.localizedDescription());
        return false;
    }
    // Only the layout's size is taken. The cell's frame goes first because the content view copies
    // the resulting bounds.
    cell.setFrame({ { 0, 0 }, content->frame().size });
    cell.contentView()->setFrame(cell.bounds());
    cell.contentView()->addSubview(content);
    return true;
}

}  // namespace ui
