#pragma once
// The notification-status row, from the layout "M0002SettingCell": the
// row's name, "已开启" / "已关闭", and where to change it.

#include "platform/uikit/LayoutBindings.h"
#include "platform/uikit/TableViewCell.h"

#include "platform/foundation/ValueFwd.h"

namespace ui {
class Label;
}

class M0002SettingCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "K_M0002SettingCellCellIdentifier";

    M0002SettingCell();
    static std::shared_ptr<M0002SettingCell> load();

    void initCell();
    void initData(const ns::Value& row);
    void statusRefresh();

private:
    ui::LayoutBindings m_bindings;
    std::shared_ptr<ui::Label> m_itemName;
    std::shared_ptr<ui::Label> m_itemStatus;
    std::shared_ptr<ui::Label> m_itemDetail;
};
