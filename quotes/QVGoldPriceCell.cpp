/*
 * Builds a price row from its layout and fills its labels from one record, skipping a label that
 * was not connected.
 */
#include "quotes/QVGoldPriceCell.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/CellLayoutLoader.h"
#include "platform/uikit/Label.h"

std::shared_ptr<QVGoldPriceCell> QVGoldPriceCell::loadFromLayout()
{
    // The constructor registers the outlets, so they are in m_bindings before the layout is loaded
    // against it.
    auto cell = std::make_shared<QVGoldPriceCell>();
    ui::CellLayoutLoader::fill(*cell, kLayoutName, cell->m_bindings);
    return cell;
}

QVGoldPriceCell::QVGoldPriceCell()
    : ui::TableViewCell(Style::Default, kReuseIdentifier)
{
    m_bindings.bindOutlet("product", m_product);
    m_bindings.bindOutlet("price", m_price);
    m_bindings.bindOutlet("degree", m_degree);
    m_bindings.bindOutlet("updateTime", m_updateTime);
}

void QVGoldPriceCell::initName(const std::string&, const ns::Value& record)
{
    ns::requireMainThread();
    m_change = ns::stringForKey(record, "CHANGE");
    if (m_product)
        m_product->setText(ns::stringForKey(record, "PRODUCT"));
    if (m_updateTime)
        m_updateTime->setText(ns::stringForKey(record, "UPDATETIME"));
    if (m_degree) {
        std::string degree = ns::stringForKey(record, "DEGREE");
        // Compared as text: "0" becomes "-", while "0.0" or an empty value is shown as it is.
        m_degree->setText(degree == "0" ? "-" : degree);
    }
    if (m_price) {
        m_price->setText(ns::stringForKey(record, "PRICE"));
        // Black is set explicitly, because a reused row may still be red or green from its last
        // record.
        m_price->setTextColor(m_change == "涨" ? ui::Color::red()
                : m_change == "跌"              ? ui::Color::green()
                                                : ui::Color::black());
    }
}
