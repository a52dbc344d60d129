/*
 * The constructor registers the two outlets before load() passes the same bindings to the layout
 * loader; load() ignores the loader's result, so the caller gets a cell either way.
 */
#include "community/account/M0001UserAvatarCell.h"

#include "platform/uikit/CellLayoutLoader.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"

M0001UserAvatarCell::M0001UserAvatarCell()
    : ui::TableViewCell(Style::Default, kReuseIdentifier)
{
    m_bindings.bindOutlet("item_image", m_itemImage);
    m_bindings.bindOutlet("item_name", m_itemName);
}

std::shared_ptr<M0001UserAvatarCell> M0001UserAvatarCell::load()
{
    auto cell = std::make_shared<M0001UserAvatarCell>();
    ui::CellLayoutLoader::fill(*cell, kLayoutName, cell->m_bindings);
    return cell;
}
