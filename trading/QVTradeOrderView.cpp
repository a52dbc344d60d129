#include "trading/QVTradeOrderView.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Timer.h"
#include "trading/QVTradeData.h"
#include "trading/QVTradeHttp.h"
#include "trading/QVTradeRecordCell.h"
#include "trading/QVTradeUtils.h"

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
    m_rows.setRecords(QVTradeData::manager()->orderArray());
    if (m_listTableView) {
        m_listTableView->setScrollEnabled(m_rows.insertRow() == -1);
        m_listTableView->reloadData();
    }
}

void QVTradeOrderView::destroy()
{
    stopTimer();
    // Leaving the client drops the replies on their way: none will clear it.
    m_isRun = false;
    m_rows.clear();
    if (m_listTableView)
        m_listTableView->reloadData();
}

// ---- Table

int QVTradeOrderView::numberOfRows(ui::TableView&, int) { return m_rows.count(); }

std::optional<double> QVTradeOrderView::heightForRow(ui::TableView&, const ui::IndexPath& indexPath)
{
    return indexPath.row == m_rows.insertRow() ? kDetailHeight : kRowHeight;
}

std::shared_ptr<ui::TableViewCell> QVTradeOrderView::cellForRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    bool detail = indexPath.row == m_rows.insertRow();
    const char* layout = detail ? kDetailLayout : kRowLayout;
    auto cell = std::dynamic_pointer_cast<QVTradeRecordCell>(table.dequeueReusableCell(layout));
    if (!cell)
        cell = QVTradeRecordCell::loadFromLayout(layout, detail ? kDetailLabels : kRowLabels, !detail);
    if (!cell)
        return std::make_shared<ui::TableViewCell>();
    const QVTradeRecord& order = m_rows.at(indexPath.row);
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
    if (m_rows.insertRow() != -1) {
        removeTableCell();
        return;
    }
    int row = m_rows.open(indexPath.row);
    if (row == -1)
        return;
    ui::IndexPath detail { 0, row };
    table.insertRows({ detail }, ui::TableViewRowAnimation::Bottom);
    table.scrollToRow(detail, ui::TableView::ScrollPosition::Bottom, true);
    table.setScrollEnabled(false);
}

void QVTradeOrderView::removeTableCell()
{
    int row = m_rows.close();
    if (row == -1)
        return;
    m_listTableView->deleteRows({ { 0, row } }, ui::TableViewRowAnimation::None);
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
