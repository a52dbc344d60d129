/*
 * Builds a table row from a layout and fills it from a record. The constructor binds the outlets,
 * loadFromLayout then fills them, and initData writes to those that are set.
 */
#include "shell/SocialCell.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/CellLayoutLoader.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"

std::shared_ptr<SocialCell> SocialCell::loadFromLayout()
{
    auto cell = std::make_shared<SocialCell>();
    ui::CellLayoutLoader::fill(*cell, "SocialCell", cell->m_bindings);
    return cell;
}

SocialCell::SocialCell()
    : ui::TableViewCell(Style::Default, kReuseIdentifier)
{
    m_bindings.bindOutlet("item_image", m_itemImage);
    m_bindings.bindOutlet("item_name", m_itemName);
    m_bindings.bindOutlet("icon_new", m_iconNew);
}

void SocialCell::initData(const ns::Value& row)
{
    ns::requireMainThread();
    // A missing key, a value that is not a string or a row that is not an object gives empty text.
    auto text = [&row](const char* key) {
        return row.is_object() && row.contains(key) && row[key].is_string() ? row[key].get<std::string>() : std::string();
    };
    if (m_itemImage)
        m_itemImage->setImage(ui::Image::named(text("imageName")));
    // Without the layout's label the title goes to the cell's built-in one, so the row still shows
    // its name.
    if (m_itemName)
        m_itemName->setText(text("name"));
    else
        textLabel()->setText(text("name"));
}
