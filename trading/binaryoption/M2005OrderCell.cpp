/*
 * Fills the row of one open position and keeps its price label in step with the pushed quotes.
 * setM2005OrderModel writes the record's texts and forgets the last heard price; initCellUDP
 * subscribes the row; each notification then passes through handleUdpNotification, which picks the
 * quotes of the row's code, to refreshData, which colours and flashes the label. The label's own
 * text serves as the previous price, so the order of reading and writing it matters.
 */
#include "trading/binaryoption/M2005OrderCell.h"

#include "AFLib/AFUdpManager.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/uikit/CellLayoutLoader.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "quotes/PatternLabel.h"
#include "trading/binaryoption/M2005PositionRecord.h"

std::shared_ptr<M2005OrderCell> M2005OrderCell::m2005OrderCell()
{
    // m_nowPrice is a PatternLabel, so the class is registered before the loader builds the
    // layout.
    PatternLabel::registerLayoutClass();
    auto cell = std::make_shared<M2005OrderCell>();
    ui::CellLayoutLoader::fill(*cell, kLayoutName, cell->m_bindings);
    cell->setSelectionStyle(SelectionStyle::None);
    return cell;
}

M2005OrderCell::M2005OrderCell()
    : ui::TableViewCell(Style::Default, kReuseIdentifier)
{
    setBackgroundColor(ui::Color::clear());
    // Binding only ties names to members; the labels stay null until m2005OrderCell() runs the
    // fill, which is why other methods test m_nowPrice first.
    m_bindings.bindOutlet("underlyingAssetName", m_underlyingAssetName);
    m_bindings.bindOutlet("position", m_position);
    m_bindings.bindOutlet("nowPrice", m_nowPrice);
    m_bindings.bindOutlet("executivePrice", m_executivePrice);
    m_bindings.bindOutlet("time", m_time);
    m_bindings.bindOutlet("investment", m_investment);
    m_bindings.bindOutlet("expirationTime", m_expirationTime);
    m_bindings.bindOutlet("direction", m_direction);
}

M2005OrderCell::~M2005OrderCell()
{
    if (m_observing)
        ns::NotificationCenter::defaultCenter().removeObserver(this);
}

void M2005OrderCell::setM2005OrderModel(const M2005OrderModel& model)
{
    ns::requireMainThread();
    m_model = model;
    m_kindCode = model.underlyingAssetCode;
    // A reused row starts without the live price of the position it showed.
    m_kindLast.reset();
    if (!m_nowPrice)
        return;  // no layout: nothing to show
    m_underlyingAssetName->setText(model.underlyingAssetName);
    m_position->setText(model.position);
    // The record's price stands here until a push arrives, so the first quote is compared with it.
    m_nowPrice->setText(model.nowPrice);
    m_executivePrice->setText(model.executivePrice);
    m_investment->setText(ns::format("$%@", model.investment));
    m_time->setText(model.time);
    m_expirationTime->setText(model.expirationTime);
    m_direction->setImage(ui::Image::named(M2005PositionRecord::directionImage(model.direction)));
    // With m_kindLast just cleared this ends any flash left by the row's previous position and
    // sets result 0 and green.
    refreshData(false);
}

void M2005OrderCell::initCellUDP()
{
    ns::requireMainThread();
    if (m_observing)
        return;
    m_observing = true;
    // shared_from_this() needs a shared_ptr that already owns the cell, so this method cannot be
    // called from the constructor.
    auto self = std::static_pointer_cast<M2005OrderCell>(shared_from_this());
    ns::NotificationCenter::defaultCenter().addObserver<M2005OrderCell>(self, AFUdpManager::kNotifList, nullptr,
        [](M2005OrderCell& cell, const ns::Notification& n) { cell.handleUdpNotification(n); });
}

void M2005OrderCell::handleUdpNotification(const ns::Notification& notification)
{
    ns::requireMainThread();
    if (m_kindCode.empty())
        return;
    // The batch's quotes of this code, oldest first: the newest is shown.
    bool heard = false;
    for (const AFQuote& quote : AFUdpManager::quotesOf(notification)) {
        // A quote without a last price is skipped, so it neither replaces m_kindLast nor starts a
        // flash.
        if (quote.code() != m_kindCode || !quote.has(AFQuote::Last))
            continue;
        m_kindLast = quote.text(AFQuote::Last);
        heard = true;
    }
    if (heard)
        refreshData(true);
}

void M2005OrderCell::refreshData(bool isUdp)
{
    ns::requireMainThread();
    if (!m_nowPrice)
        return;
    if (m_kindLast) {
        // Prices of at most 15 significant digits compare as doubles exactly
        // as they do as decimals.
        double live = ns::doubleValue(*m_kindLast);
        // Read before the label is overwritten below, while it still holds the previous price:
        // 101.5 over a shown 101.2 gives 1 and red, and a second 101.5 gives 0 and white.
        double shown = ns::doubleValue(m_nowPrice->text());
        m_result = live > shown ? 1 : live < shown ? -1 : 0;
        m_kindColor = m_result > 0 ? ui::Color::red() : m_result < 0 ? ui::Color::green() : ui::Color::white();
        m_nowPrice->setText(*m_kindLast);
    } else {
        m_result = 0;
        m_kindColor = ui::Color::green();
    }
    m_nowPrice->setTextColor(m_kindColor);
    if (isUdp && m_kindLast)
        m_nowPrice->flashPrice(m_result, m_kindColor);
    else
        m_nowPrice->endFlash(m_kindColor);
}
