#include "trading/QVTradeOrderView.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Timer.h"
#include "trading/QVTradeData.h"
#include "trading/QVTradeHttp.h"
#include "trading/QVTradeRecordCell.h"
#include "trading/QVTradeUtils.h"

#include <algorithm>

namespace {

constexpr int kRowLabels = 2;
constexpr int kDetailLabels = 9;
constexpr int kConfirmButton = 1;
constexpr const char* kCancelFailed = "网络请求异常!";

std::string str(std::string_view text) { return std::string(text); }

std::string productName(std::string_view code)
{
    return QVTradeData::manager()->productNameWithCode(code).value_or(str(code));
}

}  // namespace

QVTradeOrderView::QVTradeOrderView()
    : QVTradeTabView(kLayoutName)
{
    bindOutlet("listTableView", m_listTableView);
}

QVTradeOrderView::~QVTradeOrderView() { stopTimer(); }

void QVTradeOrderView::viewDidLoad()
{
    QVTradeTabView::viewDidLoad();
    QVTradeHttp::manager()->setOrderDelegate(weakAs<QVTradeOrderViewDelegate>());
    m_listTableView->setSeparatorStyle(ui::TableView::SeparatorStyle::None);
    m_listTableView->setDataSource(weakAs<ui::TableViewDataSource>());
    m_listTableView->setDelegate(weakAs<ui::TableViewDelegate>());
    m_insertRow = -1;
}

void QVTradeOrderView::viewWillAppear(bool animated)
{
    QVTradeTabView::viewWillAppear(animated);
    startTimer();
}

void QVTradeOrderView::viewWillDisappear(bool animated)
{
    QVTradeTabView::viewWillDisappear(animated);
    stopTimer();
}

void QVTradeOrderView::startTimer()
{
    stopTimer();
    httpTradeData();
    m_timer = ns::Timer::scheduled(kRefreshInterval, true, [this](ns::Timer&) { onTimer(); });
}

void QVTradeOrderView::stopTimer()
{
    if (!m_timer)
        return;
    m_timer->invalidate();
    m_timer.reset();
}

void QVTradeOrderView::onTimer() { httpTradeData(); }

void QVTradeOrderView::httpTradeData()
{
    // A request still on its way answers for this tick too.
    if (m_isRun)
        return;
    m_isRun = true;
    QVTradeHttp::manager()->httpTradeTata(4);
}

void QVTradeOrderView::httpTradeOrderFinash()
{
    m_isRun = false;
    refreshData();
}

void QVTradeOrderView::httpTradeOrderFailure() { m_isRun = false; }

void QVTradeOrderView::refreshData()
{
    m_orderArray = QVTradeData::manager()->orderArray();
    m_insertRow = -1;
    if (m_openTicket) {
        // The detail row stays under its own order, wherever that now stands.
        auto found = std::find_if(m_orderArray.begin(), m_orderArray.end(),
            [&](const QVTradeRecord& order) { return order.value("ticketid") == *m_openTicket; });
        if (found == m_orderArray.end()) {
            m_openTicket.reset();
        } else {
            m_insertRow = int(found - m_orderArray.begin()) + 1;
            QVTradeRecord copy = *found;
            m_orderArray.insert(m_orderArray.begin() + m_insertRow, std::move(copy));
        }
    }
    if (m_listTableView) {
        m_listTableView->setScrollEnabled(m_insertRow == -1);
        m_listTableView->reloadData();
    }
}

void QVTradeOrderView::destroy()
{
    stopTimer();
    m_insertRow = -1;
    m_openTicket.reset();
    // Leaving the client drops the replies on their way: none will clear it.
    m_isRun = false;
    m_orderArray.clear();
    if (m_listTableView)
        m_listTableView->reloadData();
}

// ---- Table

const QVTradeRecord& QVTradeOrderView::recordAt(int row) const { return m_orderArray[std::size_t(row)]; }

int QVTradeOrderView::numberOfRows(ui::TableView&, int) { return int(m_orderArray.size()); }

std::optional<double> QVTradeOrderView::heightForRow(ui::TableView&, const ui::IndexPath& indexPath)
{
    return indexPath.row == m_insertRow ? kDetailHeight : kRowHeight;
}

std::shared_ptr<ui::TableViewCell> QVTradeOrderView::cellForRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    bool detail = indexPath.row == m_insertRow;
    const char* layout = detail ? kDetailLayout : kRowLayout;
    auto cell = std::dynamic_pointer_cast<QVTradeRecordCell>(table.dequeueReusableCell(layout));
    if (!cell)
        cell = QVTradeRecordCell::loadFromLayout(layout, detail ? kDetailLabels : kRowLabels, !detail);
    if (!cell)
        return std::make_shared<ui::TableViewCell>();
    const QVTradeRecord& order = recordAt(indexPath.row);
    std::string side = QVTradeData::nameWithBuySell(order.value("buysell"));
    if (detail) {
        cell->setTexts({ str(order.value("ticketid")), side, str(order.value("units")), str(order.value("limitprice")),
            str(order.value("sl")), str(order.value("tp")), str(order.value("frozenmargin")),
            str(order.value("frozencommission")), str(order.value("opentime")) });
    } else {
        cell->setTexts({ ns::format("%@ %@/%@手", productName(order.value("code")), side, order.value("units")),
            str(order.value("limitprice")) });
        cell->onTrade([this, order] { qvTradeOrderCellTrade(order); });
    }
    return cell;
}

void QVTradeOrderView::didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    if (m_insertRow != -1) {
        removeTableCell();
        return;
    }
    if (indexPath.row < 0 || std::size_t(indexPath.row) >= m_orderArray.size())
        return;
    m_insertRow = indexPath.row + 1;
    m_openTicket = str(recordAt(indexPath.row).value("ticketid"));
    QVTradeRecord copy = recordAt(indexPath.row);
    m_orderArray.insert(m_orderArray.begin() + m_insertRow, std::move(copy));
    ui::IndexPath detail { 0, m_insertRow };
    table.insertRows({ detail }, ui::TableViewRowAnimation::Bottom);
    table.scrollToRow(detail, ui::TableView::ScrollPosition::Bottom, true);
    table.setScrollEnabled(false);
}

void QVTradeOrderView::removeTableCell()
{
    if (m_insertRow < 0 || std::size_t(m_insertRow) >= m_orderArray.size())
        return;
    m_orderArray.erase(m_orderArray.begin() + m_insertRow);
    ui::IndexPath detail { 0, m_insertRow };
    m_insertRow = -1;
    m_openTicket.reset();
    m_listTableView->deleteRows({ detail }, ui::TableViewRowAnimation::None);
    m_listTableView->setScrollEnabled(true);
}

// ---- Cancel

void QVTradeOrderView::qvTradeOrderCellTrade(const QVTradeRecord& order)
{
    m_tradeDict = order;
    m_question = std::make_shared<ui::AlertView>(
        "提示", kConfirmCancel, weakAs<ui::AlertViewDelegate>(), "取消", std::vector<std::string> { "撤销" });
    m_question->show();
}

void QVTradeOrderView::alertViewClickedButtonAtIndex(ui::AlertView&, int buttonIndex)
{
    m_question.reset();
    if (buttonIndex == kConfirmButton)
        qvTradeOrderTradeCancel();
}

void QVTradeOrderView::qvTradeOrderTradeCancel()
{
    if (!m_tradeDict)
        return;
    const QVTradeRecord& order = *m_tradeDict;
    auto data = QVTradeData::manager();
    // The units go as received: the server matches them against the order's.
    std::vector<std::string> fields { "Cancelled", str(order.value("code")), str(order.value("units")),
        str(order.value("limitprice")), str(order.value("buysell")), str(order.value("ticketid")), data->USER(),
        data->TOKEN() };
    ns::logf(" qvTradeOrderTradeCancel ticketid = %@", order.value("ticketid"));
    startAnim();
    QVTradeHttp::manager()->httpTradeCancelled(fields);
}

void QVTradeOrderView::httpTradeOrderCancelledFinash(const std::string& code)
{
    ns::logf("httpTradeOrderCancelledFinash = %@ ", code);
    stopAnim();
    QVTradeUtils::alertWithMsg(code == QVTradeHttp::kAccepted ? kCancelled : QVTradeUtils::messageForCode(code));
}

void QVTradeOrderView::httpTradeOrderCancelledFailure()
{
    stopAnim();
    QVTradeUtils::alertWithMsg(kCancelFailed);
}
