#pragma once
// The avatar row of the account page, from the layout "M0001UserAvatarCell":
// an image and a name, shown as the layout holds them (no picture is
// loaded).

#include "platform/uikit/LayoutBindings.h"
#include "platform/uikit/TableViewCell.h"

#include <memory>

namespace ui {
class ImageView;
class Label;
}  // namespace ui

class M0001UserAvatarCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "K_M0001UserAvatarCellIdentifier";
    static constexpr const char* kLayoutName = "M0001UserAvatarCell";

    M0001UserAvatarCell();
    // A new row from the layout; an empty row when the layout cannot be loaded.
    static std::shared_ptr<M0001UserAvatarCell> load();

    const std::shared_ptr<ui::ImageView>& itemImage() const { return m_itemImage; }
    const std::shared_ptr<ui::Label>& itemName() const { return m_itemName; }

private:
    ui::LayoutBindings m_bindings;
    std::shared_ptr<ui::ImageView> m_itemImage;
    std::shared_ptr<ui::Label> m_itemName;
};
