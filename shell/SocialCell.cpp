#include "shell/SocialCell.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/LayoutLoader.h"

std::shared_ptr<SocialCell> SocialCell::loadFromLayout()
{
    auto cell = std::make_shared<SocialCell>();
    ns::Error error;
    std::shared_ptr<ui::View> content = ui::LayoutLoader::load("SocialCell", &cell->m_bindings, &error);
    if (!content) {
        ns::log("SocialCell: " + error.localizedDescription());
        return cell;
    }
    cell->setFrame({ { 0, 0 }, content->frame().size });
    cell->contentView()->setFrame(cell->bounds());
    cell->contentView()->addSubview(content);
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
    auto text = [&row](const char* key) {
        return row.is_object() && row.contains(key) && row[key].is_string() ? row[key].get<std::string>() : std::string();
    };
    if (m_itemImage)
        m_itemImage->setImage(ui::Image::named(text("imageName")));
    if (m_itemName)
        m_itemName->setText(text("name"));
    else
        textLabel()->setText(text("name"));
}
