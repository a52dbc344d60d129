#pragma once
// A row of the trading tabs' lists: the labels lab1, lab2, ... of its
// layout show one record's texts in order, and an optional button
// "tradeBut" (butAction:) reports the row's record. The layout decides the look; the
// tab decides the texts. A reused cell gets all its texts again.

#include "platform/uikit/LayoutBindings.h"
#include "platform/uikit/TableViewCell.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class Button;
class Label;
}  // namespace ui

class QVTradeRecordCell : public ui::TableViewCell {
public:
    // A cell of the layout with `labelCount` labels (and the button when
    // `withTradeButton`), reused under the layout's name; null when the
    // layout cannot be loaded (logged).
    static std::shared_ptr<QVTradeRecordCell> loadFromLayout(
        const std::string& layoutName, int labelCount, bool withTradeButton = false);

    QVTradeRecordCell(const std::string& layoutName, int labelCount, bool withTradeButton);

    // Texts beyond the labels are ignored; labels beyond the texts go blank.
    void setTexts(const std::vector<std::string>& texts);
    std::string text(int label) const;
    // What the row's button does (nothing by default).
    void onTrade(std::function<void()> action) { m_trade = std::move(action); }

private:
    ui::LayoutBindings m_bindings;
    std::vector<std::shared_ptr<ui::Label>> m_labels;
    std::shared_ptr<ui::Button> m_tradeBut;
    std::function<void()> m_trade;
};
