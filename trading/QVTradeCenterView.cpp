/*
 * Lists the store's products as rows and turns a row's button into an order ticket. takeProducts
 * copies the code list and reloads the table, so the row count and the row contents come from one
 * snapshot until viewWillAppear finds that the store's list differs. The cells read prices
 * themselves and reach the screen only through the buy/sell callback.
 */
#include "trading/QVTradeCenterView.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "trading/QVTradeCenterCell.h"
#include "trading/QVTradeData.h"
#include "trading/QVTradeOpenCloseView.h"

QVTradeCenterView::QVTradeCenterView()
    : QVTradeTabView(kLayoutName)
{
    bindOutlet("listTableView", m_listTableView);
}

void QVTradeCenterView::viewDidLoad()
{
    QVTradeTabView::viewDidLoad();
    m_listTableView->setSeparatorStyle(ui::TableView::SeparatorStyle::None);
    m_listTableView->setDataSource(weakAs<ui::TableViewDataSource>());
    m_listTableView->setDelegate(weakAs<ui::TableViewDelegate>());
    takeProducts();
}

void QVTradeCenterView::viewWillAppear(bool animated)
{
    QVTradeTabView::viewWillAppear(animated);
    // A login on another exchange brings that exchange's products.
    if (m_codeArray != QVTradeData::manager()->productCodeArray())
        takeProducts();
}

void QVTradeCenterView::takeProducts()
{
    m_codeArray = QVTradeData::manager()->productCodeArray();
    ns::log(ns::format("codeArray=%@", ns::join(m_codeArray, ",")));
    m_listTableView->reloadData();
}

void QVTradeCenterView::destroy()
{
    if (m_openCloseView)
        m_openCloseView->destroy();
}

int QVTradeCenterView::numberOfRows(ui::TableView&, int) { return int(m_codeArray.size()); }

std::shared_ptr<ui::TableViewCell> QVTradeCenterView::cellForRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    auto cell =
        std::dynamic_pointer_cast<QVTradeCenterCell>(table.dequeueReusableCell(QVTradeCenterCell::kReuseIdentifier));
    // Only a new cell is subscribed and given a callback; a reused one keeps both and just changes
    // its product.
    if (!cell) {
        cell = QVTradeCenterCell::loadFromLayout();
        // The table still gets a cell, though a blank one, when the layout cannot be loaded.
        if (!cell)
            return std::make_shared<ui::TableViewCell>();
        cell->initCell();
        // Held weakly, so that a cell's callback does not keep the screen alive.
        std::weak_ptr<QVTradeCenterView> weak = std::static_pointer_cast<QVTradeCenterView>(sharedSelf());
        cell->onBuySell([weak](int side, const std::string& code) {
            if (auto screen = weak.lock())
                screen->qvTradeCenterCellBuySell(side, code);
        });
    }
    // A row outside the snapshot leaves the cell's product as it was.
    if (indexPath.row >= 0 && std::size_t(indexPath.row) < m_codeArray.size())
        cell->initCode(m_codeArray[std::size_t(indexPath.row)]);
    return cell;
}

void QVTradeCenterView::qvTradeCenterCellBuySell(int side, const std::string& code)
{
    if (!m_openCloseView)
        m_openCloseView = std::make_shared<QVTradeOpenCloseView>();
    // One ticket serves all presses, so product and side are set anew before it is presented.
    m_openCloseView->initDataWithHttpType(QVTradeOpenCloseView::kMarketOpen, ns::Value { { "code", code } }, side);
    presentViewController(m_openCloseView, true);
}
