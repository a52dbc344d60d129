#include "trading/QVTradeHoldView.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Timer.h"
#include "platform/uikit/Label.h"
#include "trading/QVTradeData.h"
#include "trading/QVTradeHttp.h"
#include "trading/QVTradeRecordCell.h"
#include "trading/QVTradeUtils.h"

namespace {

constexpr int kRowLabels = 3;
constexpr int kDetailLabels = 11;
constexpr const char* kDone = "操作成功!";
constexpr const char* kSummaryFields[] = { "name", "currentequity", "floatpl", "availablemargin", "usedmargin",
    "frozenmargin", "frozecommission", "riskrate" };

std::string str(std::string_view text) { return std::string(text); }

}  // namespace

QVTradeHoldView::QVTradeHoldView()
    : QVTradeTabView(kLayoutName)
    , m_summary(std::size(kSummaryFields))
{
    bindOutlet("listTableView", m_listTableView);
    for (std::size_t i = 0; i < m_summary.size(); ++i)
        bindOutlet(kSummaryFields[i], m_summary[i]);
}

QVTradeHoldView::~QVTradeHoldView() { stopTimer(); }

void QVTradeHoldView::viewDidLoad()
{
    QVTradeTabView::viewDidLoad();
    QVTradeHttp::manager()->setHoldDelegate(weakAs<QVTradeHoldViewDelegate>());
    m_listTableView->setSeparatorStyle(ui::TableView::SeparatorStyle::None);
    m_listTableView->setDataSource(weakAs<ui::TableViewDataSource>());
    m_listTableView->setDelegate(weakAs<ui::TableViewDelegate>());
}

void QVTradeHoldView::viewWillAppear(bool animated)
{
    QVTradeTabView::viewWillAppear(animated);
    startTimer();
}

void QVTradeHoldView::viewWillDisappear(bool animated)
{
    QVTradeTabView::viewWillDisappear(animated);
    stopTimer();
}

void QVTradeHoldView::startTimer()
{
    stopTimer();
    httpTradeData();
    m_timer = ns::Timer::scheduled(kRefreshInterval, true, [this](ns::Timer&) { onTimer(); });
}

void QVTradeHoldView::stopTimer()
{
    if (!m_timer)
        return;
    m_timer->invalidate();
    m_timer.reset();
}

void QVTradeHoldView::onTimer() { httpTradeData(); }

void QVTradeHoldView::httpTradeData()
{
    // A chain still on its way answers for this tick too.
    if (m_isRun)
        return;
    m_isRun = true;
    QVTradeHttp::manager()->httpTradeUserData();
}

void QVTradeHoldView::httpTradeUserDataFinash()
{
    refreshUserData();
    QVTradeHttp::manager()->httpTradeTata(3);
}

void QVTradeHoldView::httpTradeUserDataFailure() { m_isRun = false; }

void QVTradeHoldView::httpTradeHoldFinash()
{
    m_isRun = false;
    refreshData();
}

void QVTradeHoldView::httpTradeHoldFailure() { m_isRun = false; }

void QVTradeHoldView::refreshUserData()
{
    const auto& account = QVTradeData::manager()->userDataDict();
    for (std::size_t i = 0; i < m_summary.size(); ++i) {
        if (!m_summary[i])
            continue;
        std::string value = account ? str(account->value(kSummaryFields[i])) : std::string();
        m_summary[i]->setText(
            std::string_view(kSummaryFields[i]) == "riskrate" && account ? ns::format("%@ %@", value, "%") : value);
    }
}

void QVTradeHoldView::refreshData()
{
    m_rows.setRecords(QVTradeData::manager()->holdArray());
    if (m_listTableView) {
        m_listTableView->setScrollEnabled(m_rows.insertRow() == -1);
        m_listTableView->reloadData();
    }
}

void QVTradeHoldView::destroy()
{
    stopTimer();
    // Leaving the client drops the replies on their way: none will clear it.
    m_isRun = false;
    m_rows.clear();
    if (m_listTableView)
        m_listTableView->reloadData();
    for (const auto& label : m_summary)
        if (label)
            label->setText({});
}

// ---- Table

int QVTradeHoldView::numberOfRows(ui::TableView&, int) { return m_rows.count(); }

std::optional<double> QVTradeHoldView::heightForRow(ui::TableView&, const ui::IndexPath& indexPath)
{
    return indexPath.row == m_rows.insertRow() ? kDetailHeight : kRowHeight;
}

std::shared_ptr<ui::TableViewCell> QVTradeHoldView::cellForRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    bool detail = indexPath.row == m_rows.insertRow();
    const char* layout = detail ? kDetailLayout : kRowLayout;
    auto cell = std::dynamic_pointer_cast<QVTradeRecordCell>(table.dequeueReusableCell(layout));
    if (!cell)
        cell = QVTradeRecordCell::loadFromLayout(layout, detail ? kDetailLabels : kRowLabels, !detail);
    if (!cell)
        return std::make_shared<ui::TableViewCell>();
    const QVTradeRecord& position = m_rows.at(indexPath.row);
    std::string side = QVTradeData::nameWithBuySell(position.value("buysell"));
    if (detail) {
        cell->setTexts({ str(position.value("ticketid")), side, str(position.value("units")),
            str(position.value("limitprice")), str(position.value("keepprice")), str(position.value("lastprice")),
            str(position.value("sl")), str(position.value("tp")), str(position.value("floatpl")),
            str(position.value("usedmargin")), str(position.value("opentime")) });
    } else {
        std::string code = str(position.value("code"));
        cell->setTexts({ ns::format("%@ %@/%@手", QVTradeData::manager()->productNameWithCode(code).value_or(code),
                             side, position.value("units")),
            ns::format("%@ -> %@", position.value("keepprice"), position.value("lastprice")),
            str(position.value("floatpl")) });
        cell->onTrade([this, position] { qvTradeHoldCellTrade(position); });
    }
    return cell;
}

void QVTradeHoldView::didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath)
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

void QVTradeHoldView::removeTableCell()
{
    int row = m_rows.close();
    if (row == -1)
        return;
    m_listTableView->deleteRows({ { 0, row } }, ui::TableViewRowAnimation::None);
    m_listTableView->setScrollEnabled(true);
}

// ---- Trade button

void QVTradeHoldView::qvTradeHoldCellTrade(const QVTradeRecord& position)
{
    m_tradeDict = position;
    std::vector<std::string> others { "指价平仓" };
    if (ns::doubleValue(position.value("sl")) != 0)
        others.push_back(kCancelStopLoss);
    if (ns::doubleValue(position.value("tp")) != 0)
        others.push_back(kCancelTakeProfit);
    m_sheet =
        std::make_shared<ui::ActionSheet>("", weakAs<ui::ActionSheetDelegate>(), "取消", "市价平仓", std::move(others));
    m_sheet->show();
}

void QVTradeHoldView::actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex)
{
    ns::logf(" buttonIndex = %i", buttonIndex);
    std::string title = sheet.buttonTitleAtIndex(buttonIndex);
    m_sheet.reset();
    // The closes at market and at a limit go through the order ticket.
    if (title == kCancelStopLoss)
        cancelStop(true);
    else if (title == kCancelTakeProfit)
        cancelStop(false);
}

void QVTradeHoldView::cancelStop(bool stopLoss)
{
    if (!m_tradeDict)
        return;
    const QVTradeRecord& position = *m_tradeDict;
    auto data = QVTradeData::manager();
    // The closing side is the position's opposite; the units go as received.
    std::string closingSide = ns::intValue(position.value("buysell")) != 0 ? "0" : "1";
    std::vector<std::string> fields { "LimitClose", str(position.value("code")), str(position.value("units")),
        str(position.value("keepprice")), closingSide, stopLoss ? "0" : str(position.value("sl")),
        stopLoss ? str(position.value("tp")) : "0", str(position.value("ticketid")), data->USER(), data->TOKEN() };
    ns::logf(" cancel %@ ticketid = %@", stopLoss ? "sl" : "tp", position.value("ticketid"));
    startAnim();
    QVTradeHttp::manager()->httpTradeCancelledSlSp(fields);
}

void QVTradeHoldView::httpTradeHoldCancelledFinash(const std::string& code)
{
    stopAnim();
    QVTradeUtils::alertWithMsg(code == QVTradeHttp::kAccepted ? kDone : QVTradeUtils::messageForCode(code));
}

void QVTradeHoldView::httpTradeHoldCancelledFailure() { stopAnim(); }
