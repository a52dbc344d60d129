#pragma once
// One expired position: its asset, number, direction, the prices at
// submission and at expiry, investment, payout, times, and whether it was
// won ("盈") or lost ("亏").

#include "platform/uikit/LayoutBindings.h"
#include "platform/uikit/TableViewCell.h"
#include "trading/binaryoption/M2005ReachedOrderModel.h"

#include <memory>

namespace ui {
class ImageView;
class Label;
}  // namespace ui

class M2005ReachedOrderCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "optionsReachedOrderIdentifier";
    static constexpr const char* kLayoutName = "M2005ReachedOrderCell";

    // A new row from the layout (an empty one when it cannot be loaded).
    static std::shared_ptr<M2005ReachedOrderCell> m2005ReachedOrderCell();

    M2005ReachedOrderCell();

    void setM2005ReachedOrderModel(const M2005ReachedOrderModel& model);
    const M2005ReachedOrderModel& m2005ReachedOrderModel() const { return m_model; }
    const std::shared_ptr<ui::Label>& gainOrLoss() const { return m_gainOrLoss; }

private:
    ui::LayoutBindings m_bindings;
    std::shared_ptr<ui::Label> m_underlyingAssetName;
    std::shared_ptr<ui::Label> m_position;
    std::shared_ptr<ui::Label> m_expirationPrice;
    std::shared_ptr<ui::Label> m_executivePrice;
    std::shared_ptr<ui::Label> m_time;
    std::shared_ptr<ui::Label> m_investment;
    std::shared_ptr<ui::Label> m_expirationTime;
    std::shared_ptr<ui::Label> m_proceeds;
    std::shared_ptr<ui::ImageView> m_direction;
    std::shared_ptr<ui::Label> m_gainOrLoss;
    M2005ReachedOrderModel m_model;
};
