#pragma once
// One open position: its asset, number, direction, price at submission,
// investment and times, and the asset's live price. The row listens to the
// pushed quotes of the list feed and takes those of its own code: the live
// price turns red above the shown one, green below, white when equal, and
// flashes (PatternLabel) until 0.5 s after the last push.
// Main thread only.

#include "platform/uikit/Geometry.h"
#include "platform/uikit/LayoutBindings.h"
#include "platform/uikit/TableViewCell.h"
#include "quotes/PatternLabel.h"
#include "trading/binaryoption/M2005OrderModel.h"

#include <memory>
#include <optional>
#include <string>

namespace ns {
struct Notification;
}
namespace ui {
class ImageView;
class Label;
}  // namespace ui
class PatternLabel;

class M2005OrderCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "optionsOrderIdentifier";
    static constexpr const char* kLayoutName = "M2005OrderCell";

    // A new row from the layout (an empty one when it cannot be loaded).
    static std::shared_ptr<M2005OrderCell> m2005OrderCell();

    M2005OrderCell();
    ~M2005OrderCell() override;

    void setM2005OrderModel(const M2005OrderModel& model);
    const M2005OrderModel& m2005OrderModel() const { return m_model; }
    // Follows the pushed quotes from now on (once, however often reused).
    void initCellUDP();
    void handleUdpNotification(const ns::Notification& notification);
    void refreshData(bool isUdp);

    // -1 fell, 0 equal, 1 rose: the last live price against the shown one.
    int result() const { return m_result; }
    const ui::Color& kindColor() const { return m_kindColor; }
    bool isFlashing() const { return m_nowPrice && m_nowPrice->isFlashing(); }
    const std::shared_ptr<PatternLabel>& nowPrice() const { return m_nowPrice; }
    const std::shared_ptr<ui::ImageView>& direction() const { return m_direction; }

private:
    ui::LayoutBindings m_bindings;
    std::shared_ptr<ui::Label> m_underlyingAssetName;
    std::shared_ptr<ui::Label> m_position;
    std::shared_ptr<PatternLabel> m_nowPrice;
    std::shared_ptr<ui::Label> m_executivePrice;
    std::shared_ptr<ui::Label> m_time;
    std::shared_ptr<ui::Label> m_investment;
    std::shared_ptr<ui::Label> m_expirationTime;
    std::shared_ptr<ui::ImageView> m_direction;

    M2005OrderModel m_model;
    std::string m_kindCode;
    std::optional<std::string> m_kindLast;
    ui::Color m_kindColor { ui::Color::green() };
    int m_result { 0 };
    bool m_observing { false };
};
