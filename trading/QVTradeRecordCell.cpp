/*
 * Builds a list row in two steps: the constructor registers the outlets and the button action,
 * then loadFromLayout fills them from the layout. After that setTexts can be called again for each
 * record the row shows.
 */
#include "trading/QVTradeRecordCell.h"

#include "platform/foundation/Log.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/CellLayoutLoader.h"
#include "platform/uikit/Label.h"

std::shared_ptr<QVTradeRecordCell> QVTradeRecordCell::loadFromLayout(
    const std::string& layoutName, int labelCount, bool withTradeButton)
{
    auto cell = std::make_shared<QVTradeRecordCell>(layoutName, labelCount, withTradeButton);
    if (!ui::CellLayoutLoader::fill(*cell, layoutName, cell->m_bindings))
        return nullptr;
    return cell;
}

QVTradeRecordCell::QVTradeRecordCell(const std::string& layoutName, int labelCount, bool withTradeButton)
    : ui::TableViewCell(Style::Default, layoutName)
    , m_labels(std::size_t(labelCount))
{
    setSelectionStyle(SelectionStyle::None);
    setBackgroundColor(ui::Color::fromRGB255(35, 35, 40));
    // Outlet names count from 1 and the vector from 0, so lab1 fills m_labels[0].
    for (int i = 0; i < labelCount; ++i)
        m_bindings.bindOutlet("lab" + std::to_string(i + 1), m_labels[std::size_t(i)]);
    if (!withTradeButton)
        return;
    m_bindings.bindOutlet("tradeBut", m_tradeBut);
    m_bindings.bindAction("butAction:", [this] {
        // m_trade is looked up at the tap, so a handler set or replaced after loading takes
        // effect.
        if (m_trade)
            m_trade();
    });
}

void QVTradeRecordCell::setTexts(const std::vector<std::string>& texts)
{
    for (std::size_t i = 0; i < m_labels.size(); ++i)
        if (m_labels[i])
            m_labels[i]->setText(i < texts.size() ? texts[i] : std::string());
}

std::string QVTradeRecordCell::text(int label) const
{
    // Label 0 wraps to a huge index, fails the bounds test and gives an empty text.
    auto index = std::size_t(label - 1);
    return index < m_labels.size() && m_labels[index] ? m_labels[index]->text() : std::string();
}
