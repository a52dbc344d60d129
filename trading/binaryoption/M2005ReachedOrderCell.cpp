/*
 * Builds and fills the row of an expired position. The factory loads the layout into the bound
 * outlets, and setM2005ReachedOrderModel writes the texts from the model; the row subscribes to no
 * quotes, so it stays as set until it is given another model.
 */
#include "trading/binaryoption/M2005ReachedOrderCell.h"

#include "platform/foundation/Format.h"
#include "platform/uikit/CellLayoutLoader.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "trading/binaryoption/M2005PositionRecord.h"

std::shared_ptr<M2005ReachedOrderCell> M2005ReachedOrderCell::m2005ReachedOrderCell()
{
    auto cell = std::make_shared<M2005ReachedOrderCell>();
    ui::CellLayoutLoader::fill(*cell, kLayoutName, cell->m_bindings);
    cell->setSelectionStyle(SelectionStyle::None);
    return cell;
}

M2005ReachedOrderCell::M2005ReachedOrderCell()
    : ui::TableViewCell(Style::Default, kReuseIdentifier)
{
    setBackgroundColor(ui::Color::clear());
    // The factory hands these bindings to the loader right after construction, so they must be
    // complete by then.
    m_bindings.bindOutlet("underlyingAssetName", m_underlyingAssetName);
    m_bindings.bindOutlet("position", m_position);
    m_bindings.bindOutlet("expirationPrice", m_expirationPrice);
    m_bindings.bindOutlet("executivePrice", m_executivePrice);
    m_bindings.bindOutlet("time", m_time);
    m_bindings.bindOutlet("investment", m_investment);
    m_bindings.bindOutlet("expirationTime", m_expirationTime);
    m_bindings.bindOutlet("proceeds", m_proceeds);
    m_bindings.bindOutlet("direction", m_direction);
    m_bindings.bindOutlet("gainOrLoss", m_gainOrLoss);
}

void M2005ReachedOrderCell::setM2005ReachedOrderModel(const M2005ReachedOrderModel& model)
{
    m_model = model;
    // This one outlet stands for the whole layout: when it is set, the others are used without a
    // test.
    if (!m_gainOrLoss)
        return;  // no layout: nothing to show
    m_underlyingAssetName->setText(model.underlyingAssetName);
    m_position->setText(model.position);
    m_expirationPrice->setText(model.expirationPrice);
    m_executivePrice->setText(model.executivePrice);
    m_time->setText(model.time);
    m_investment->setText(ns::format("$%@", model.investment));
    m_proceeds->setText(model.proceeds);
    m_expirationTime->setText(model.expirationTime);
    m_direction->setImage(ui::Image::named(M2005PositionRecord::directionImage(model.direction)));
    // A call entered at 1.2000 that expired at 1.1990 is lost and shows green; an expiry at
    // exactly 1.2000 counts as won and shows red.
    const bool won = model.isWon();
    m_gainOrLoss->setText(won ? "盈" : "亏");
    m_gainOrLoss->setTextColor(won ? ui::Color::red() : ui::Color::green());
}
