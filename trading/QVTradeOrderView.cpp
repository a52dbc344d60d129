/*
 * Lists the pending orders and cancels one on request. The polled base class asks for data through
 * sendRefresh, and the reply either redraws the rows from the store or just ends the refresh. A
 * press in a row stores that order in m_tradeDict and asks for confirmation; on a yes the stored
 * order is sent as a cancel request, whose reply stops the animation and shows the outcome.
 */
#include "trading/QVTradeOrderView.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "trading/QVTradeData.h"
#include "trading/QVTradeHttp.h"
#include "trading/QVTradeRecordCell.h"
#include "trading/QVTradeUtils.h"

namespace {

// These counts go to the base class and must match the number of texts fillCell sets: two for a
// row, nine for a detail.
constexpr int kRowLabels = 2;
constexpr int kDetailLabels = 9;
constexpr int kConfirmButton = 1;
constexpr const char* kCancelFailed = "网络请求异常!";

std::string str(std::string_view text) { return std::string(text); }

// A product the store has no name for is shown by its code.
std::string productName(std::string_view code)
{
    return QVTradeData::manager()->productNameWithCode(code).value_or(str(code));
}

}  // namespace

QVTradeOrderView::QVTradeOrderView()
    : QVTradePolledTabView(
        kLayoutName, { kRowLayout, kRowLabels, kRowHeight, kDetailLayout, kDetailLabels, kDetailHeight })
{
}

void QVTradeOrderView::viewDidLoad()
{
    QVTradePolledTabView::viewDidLoad();
    QVTradeHttp::manager()->setOrderDelegate(weakAs<QVTradeOrderViewDelegate>());
}

void QVTradeOrderView::sendRefresh() { QVTradeHttp::manager()->httpTradeTata(4); }

void QVTradeOrderView::httpTradeOrderFinash()
{
    // The refresh is ended before the rows are redrawn; a failure ends it as well but keeps the
    // old rows.
    refreshEnded();
    refreshData();
}

void QVTradeOrderView::httpTradeOrderFailure() { refreshEnded(); }

std::vector<QVTradeRecord> QVTradeOrderView::records() const { return QVTradeData::manager()->orderArray(); }

void QVTradeOrderView::fillCell(QVTradeRecordCell& cell, const QVTradeRecord& order, bool detail)
{
    std::string side = QVTradeData::nameWithBuySell(order.value("buysell"));
    if (detail) {
        // The texts are matched to labels by position, so their order has to follow the detail
        // layout.
        cell.setTexts({ str(order.value("ticketid")), side, str(order.value("units")), str(order.value("limitprice")),
            str(order.value("sl")), str(order.value("tp")), str(order.value("frozenmargin")),
            str(order.value("frozencommission")), str(order.value("opentime")) });
        return;
    }
    cell.setTexts({ ns::format("%@ %@/%@手", productName(order.value("code")), side, order.value("units")),
        str(order.value("limitprice")) });
    // The handler keeps its own copy of the order, because a refresh can replace the list between
    // drawing the row and the press.
    cell.onTrade([this, order] { qvTradeOrderCellTrade(order); });
}

// ---- Cancel

void QVTradeOrderView::qvTradeOrderCellTrade(const QVTradeRecord& order)
{
    // Stored before the question appears, as the alert's answer brings a button index and not the
    // order.
    m_tradeDict = order;
    m_question = std::make_shared<ui::AlertView>(
        "提示", kConfirmCancel, weakAs<ui::AlertViewDelegate>(), "取消", std::vector<std::string> { "撤销" });
    m_question->show();
}

void QVTradeOrderView::alertViewClickedButtonAtIndex(ui::AlertView&, int buttonIndex)
{
    m_question.reset();
    // Button 0 is the alert's own cancel button and leaves the order alone.
    if (buttonIndex == kConfirmButton)
        qvTradeOrderTradeCancel();
}

void QVTradeOrderView::qvTradeOrderTradeCancel()
{
    if (!m_tradeDict)
        return;
    const QVTradeRecord& order = *m_tradeDict;
    auto data = QVTradeData::manager();
    // The units go as a whole number, the integer part of the order's.
    std::vector<std::string> fields { "Cancelled", str(order.value("code")),
        ns::format("%i", ns::intValue(order.value("units"))),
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
    // The rows are not touched here; a cancelled order leaves the list when a later refresh brings
    // the new one.
    QVTradeUtils::alertWithMsg(code == QVTradeHttp::kAccepted ? kCancelled : QVTradeUtils::messageForCode(code));
}

void QVTradeOrderView::httpTradeOrderCancelledFailure()
{
    stopAnim();
    QVTradeUtils::alertWithMsg(kCancelFailed);
}
