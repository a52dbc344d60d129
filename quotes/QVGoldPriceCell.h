#pragma once
// One product row of a brand's gold prices (layout "QVGoldPriceCell"): the
// product with its update time under it, the price coloured by the
// record's CHANGE ("涨" red, "跌" green, anything else black) and the
// degree ("0" shown as "-"). Main thread only.

#include "platform/foundation/ValueFwd.h"
#include "platform/uikit/LayoutBindings.h"
#include "platform/uikit/TableViewCell.h"

#include <memory>
#include <string>

namespace ui {
class Label;
}

class QVGoldPriceCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "QVGoldPriceCellIdentifier";
    static constexpr const char* kLayoutName = "QVGoldPriceCell";

    // A new row from the layout; a plain row (logged) when it cannot load.
    static std::shared_ptr<QVGoldPriceCell> loadFromLayout();

    QVGoldPriceCell();

    // The brand name is not shown.
    void initName(const std::string& brandName, const ns::Value& record);

    const std::string& change() const { return m_change; }
    const std::shared_ptr<ui::Label>& product() const { return m_product; }
    const std::shared_ptr<ui::Label>& price() const { return m_price; }
    const std::shared_ptr<ui::Label>& degree() const { return m_degree; }
    const std::shared_ptr<ui::Label>& updateTime() const { return m_updateTime; }

private:
    ui::LayoutBindings m_bindings;
    std::shared_ptr<ui::Label> m_product;
    std::shared_ptr<ui::Label> m_price;
    std::shared_ptr<ui::Label> m_degree;
    std::shared_ptr<ui::Label> m_updateTime;
    std::string m_change;
};
