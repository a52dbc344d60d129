/*
 * Fills a table with closed trades. loadData sends the request; QVTradeHttp stores the parsed
 * reply in QVTradeData and calls httpTradeHistoryFinash, and refreshData then copies the list into
 * m_historyArray and reloads the table. The table reads only that copy, so its row count and its
 * cells agree until the next reload.
 */
#include "trading/QVTradeHistroyView.h"

#include "platform/foundation/Format.h"
#include "trading/QVTradeData.h"
#include "trading/QVTradeHttp.h"
#include "trading/QVTradeRecordCell.h"

namespace {

// Matches the six texts that cellForRow hands to setTexts.
constexpr int kLabels = 6;

std::string str(std::string_view text) { return std::string(text); }

}  // namespace

QVTradeHistroyView::QVTradeHistroyView()
    : QVTradeTabView(kLayoutName)
{
    bindOutlet("listTableView", m_listTableView);
    bindAction("butAction:", [this] { loadData(); });
}

void QVTradeHistroyView::viewDidLoad()
{
    QVTradeTabView::viewDidLoad();
    // Registered before the loadData() below, so that the first reply already finds this view.
    QVTradeHttp::manager()->setHistoryDelegate(weakAs<QVTradeHistoryViewDelegate>());
    m_listTableView->setSeparatorStyle(ui::TableView::SeparatorStyle::None);
    m_listTableView->setDataSource(weakAs<ui::TableViewDataSource>());
    m_listTableView->setDelegate(weakAs<ui::TableViewDelegate>());
    loadData();
}

void QVTradeHistroyView::viewWillAppear(bool animated)
{
    QVTradeTabView::viewWillAppear(animated);
    // Still false when the view first shows, since viewDidLoad has just sent the request;
    // destroy() sets it for the next visit.
    if (m_loadOnAppear) {
        m_loadOnAppear = false;
        loadData();
    }
}

void QVTradeHistroyView::loadData() { QVTradeHttp::manager()->httpTradeTata(5); }

void QVTradeHistroyView::destroy()
{
    m_historyArray.clear();
    // Leaving the client can come before the view has loaded, when no table is bound yet.
    if (m_listTableView)
        m_listTableView->reloadData();
    m_loadOnAppear = true;
}

void QVTradeHistroyView::httpTradeHistoryFinash() { refreshData(); }

void QVTradeHistroyView::refreshData()
{
    m_historyArray = QVTradeData::manager()->histroyArray();
    m_listTableView->reloadData();
}

int QVTradeHistroyView::numberOfRows(ui::TableView&, int) { return int(m_historyArray.size()); }

std::shared_ptr<ui::TableViewCell> QVTradeHistroyView::cellForRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    auto cell = std::dynamic_pointer_cast<QVTradeRecordCell>(table.dequeueReusableCell(kCellLayout));
    if (!cell)
        cell = QVTradeRecordCell::loadFromLayout(kCellLayout, kLabels);
    if (!cell)
        return std::make_shared<ui::TableViewCell>();
    const QVTradeRecord& trade = m_historyArray[std::size_t(indexPath.row)];
    auto data = QVTradeData::manager();
    std::string code = str(trade.value("code"));
    // The code stands in for an unknown product name. With 2 units closed at 1.25 the third text
    // is the side followed by "/2手/1.25".
    cell->setTexts({ data->productNameWithCode(code).value_or(code), str(trade.value("profitloss")),
        ns::format("%@/%@手/%@", QVTradeData::nameWithBuySell(trade.value("buysell")), trade.value("units"),
            trade.value("closeprice")),
        str(trade.value("closetime")), ns::format("单号 %@", trade.value("id")),
        ns::format("手续费 %@", trade.value("commision")) });
    return cell;
}
