#pragma once
// One row of the "我" tab: an icon and a title, from the layout
// "SocialCell". Main thread only.

#include "platform/foundation/ValueFwd.h"
#include "platform/uikit/LayoutBindings.h"
#include "platform/uikit/TableViewCell.h"

#include <memory>

namespace ui {
class ImageView;
class Label;
}

class SocialCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "K_SocialCellIdentifier";
    static constexpr double kRowHeight = 50;

    // A new cell from the layout; a plain cell when it cannot be loaded.
    static std::shared_ptr<SocialCell> loadFromLayout();

    SocialCell();
    // The row record: {"name": title, "imageName": icon image name}.
    void initData(const ns::Value& row);

    const std::shared_ptr<ui::Label>& itemName() const { return m_itemName; }

private:
    ui::LayoutBindings m_bindings;
    std::shared_ptr<ui::ImageView> m_itemImage;
    std::shared_ptr<ui::Label> m_itemName;
    std::shared_ptr<ui::ImageView> m_iconNew;
};
