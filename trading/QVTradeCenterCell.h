#pragma once
// A row of the products tab: a product's name and its buy, sell, high and
// low prices as the price poll last gave them (empty before the first),
// redrawn on every price notification, with a buy and a sell button.

#include "platform/uikit/LayoutBindings.h"
#include "platform/uikit/TableViewCell.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {
class Button;
class Control;
class Label;
}  // namespace ui

class QVTradeCenterCell : public ui::TableViewCell {
public:
    static constexpr const char* kLayoutName = "QVTradeCenterCell";
    static constexpr const char* kReuseIdentifier = "QVTradeCenterCellDentifier";
    static constexpr int kBuy = 0;
    static constexpr int kSell = 1;

    // A new cell from the layout, or null when it cannot be loaded (logged).
    static std::shared_ptr<QVTradeCenterCell> loadFromLayout();

    QVTradeCenterCell();
    ~QVTradeCenterCell() override;

    // Follows the price notifications from now on.
    void initCell();
    void initCode(const std::string& code);
    void refreshData();
    void butAction(ui::Control& sender);
    // What a buy or sell button does, with the side and the product.
    void onBuySell(std::function<void(int side, const std::string& code)> action) { m_buySell = std::move(action); }

    const std::string& code() const { return m_code; }
    std::string text(const char* outlet) const;

private:
    ui::LayoutBindings m_bindings;
    std::string m_code;
    std::shared_ptr<ui::Label> m_codeName;
    std::shared_ptr<ui::Label> m_buy;
    std::shared_ptr<ui::Label> m_sell;
    std::shared_ptr<ui::Label> m_high;
    std::shared_ptr<ui::Label> m_low;
    std::shared_ptr<ui::Button> m_buyBut;
    std::shared_ptr<ui::Button> m_sellBut;
    std::function<void(int, const std::string&)> m_buySell;
};
