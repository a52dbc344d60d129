/*
 * Shows the account and its positions, and turns a row's trade button into a close or a cancel.
 * sendRefresh asks for the account, whose reply asks for the positions; refreshEnded marks the end
 * of that chain, at the positions' reply or at the first failure. In the other direction, fillCell
 * hands a row's record to qvTradeHoldCellTrade, which keeps a copy in m_tradeDict while the action
 * sheet is up, and the chosen title leads to openTicket or cancelStop.
 */
#include "trading/QVTradeHoldView.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/uikit/Label.h"
#include "trading/QVTradeData.h"
#include "trading/QVTradeHttp.h"
#include "trading/QVTradeOpenCloseView.h"
#include "trading/QVTradeRecordCell.h"
#include "trading/QVTradeUtils.h"

namespace {

// These counts match the texts fillCell passes to setTexts: three for a row, eleven for a detail.
// A text added there needs its label counted here.
constexpr int kRowLabels = 3;
constexpr int kDetailLabels = 11;
constexpr const char* kDone = "操作成功!";
// Each name serves twice, as the layout's outlet and as the field of the account record, and its
// position is the label's index in m_summary.
constexpr const char* kSummaryFields[] = { "name", "currentequity", "floatpl", "availablemargin", "usedmargin",
    "frozenmargin", "frozecommission", "riskrate" };

std::string str(std::string_view text) { return std::string(text); }

}  // namespace

QVTradeHoldView::QVTradeHoldView()
    : QVTradePolledTabView(
        kLayoutName, { kRowLayout, kRowLabels, kRowHeight, kDetailLayout, kDetailLabels, kDetailHeight })
    , m_summary(std::size(kSummaryFields))
{
    for (std::size_t i = 0; i < m_summary.size(); ++i)
        bindOutlet(kSummaryFields[i], m_summary[i]);
}

void QVTradeHoldView::viewDidLoad()
{
    QVTradePolledTabView::viewDidLoad();
    QVTradeHttp::manager()->setHoldDelegate(weakAs<QVTradeHoldViewDelegate>());
}

// The chain: the account record, then the positions.
void QVTradeHoldView::sendRefresh() { QVTradeHttp::manager()->httpTradeUserData(); }

void QVTradeHoldView::httpTradeUserDataFinash()
{
    // The summary is drawn before the positions are asked for, so it is up to date even when the
    // second request fails.
    refreshUserData();
    QVTradeHttp::manager()->httpTradeTata(3);
}

// Without an account reply the positions are not requested; the chain has to be ended here so that
// the next tick can start a new one.
void QVTradeHoldView::httpTradeUserDataFailure() { refreshEnded(); }

void QVTradeHoldView::httpTradeHoldFinash()
{
    refreshEnded();
    refreshData();
}

void QVTradeHoldView::httpTradeHoldFailure() { refreshEnded(); }

void QVTradeHoldView::refreshUserData()
{
    const auto& account = QVTradeData::manager()->userDataDict();
    for (std::size_t i = 0; i < m_summary.size(); ++i) {
        // An outlet the layout did not bind is skipped, and its field is simply not shown.
        if (!m_summary[i])
            continue;
        // With no account record every label goes blank, and the risk rate gets no lone percent
        // sign. With one, a riskrate of "12.5" shows as "12.5 %".
        std::string value = account ? str(account->value(kSummaryFields[i])) : std::string();
        m_summary[i]->setText(
            std::string_view(kSummaryFields[i]) == "riskrate" && account ? ns::format("%@ %@", value, "%") : value);
    }
}

std::vector<QVTradeRecord> QVTradeHoldView::records() const { return QVTradeData::manager()->holdArray(); }

void QVTradeHoldView::destroy()
{
    QVTradePolledTabView::destroy();
    for (const auto& label : m_summary)
        if (label)
            label->setText({});
    // The kept order ticket outlives a single close, so it is cleared along with the tab.
    if (m_openCloseView)
        m_openCloseView->destroy();
}

void QVTradeHoldView::fillCell(QVTradeRecordCell& cell, const QVTradeRecord& position, bool detail)
{
    std::string side = QVTradeData::nameWithBuySell(position.value("buysell"));
    if (detail) {
        cell.setTexts({ str(position.value("ticketid")), side, str(position.value("units")),
            str(position.value("limitprice")), str(position.value("keepprice")), str(position.value("lastprice")),
            str(position.value("sl")), str(position.value("tp")), str(position.value("floatpl")),
            str(position.value("usedmargin")), str(position.value("opentime")) });
        return;
    }
    std::string code = str(position.value("code"));
    cell.setTexts({ ns::format("%@ %@/%@手", QVTradeData::manager()->productNameWithCode(code).value_or(code), side,
                        position.value("units")),
        ns::format("%@ -> %@", position.value("keepprice"), position.value("lastprice")),
        str(position.value("floatpl")) });
    // The lambda holds its own copy of the record, so the button acts on the position the cell was
    // filled with, even if the list has been replaced since.
    cell.onTrade([this, position] { qvTradeHoldCellTrade(position); });
}

// ---- Trade button

void QVTradeHoldView::qvTradeHoldCellTrade(const QVTradeRecord& position)
{
    m_tradeDict = position;
    std::vector<std::string> others { kCloseAtLimit };
    // A level of 0 means that none is set, so its cancel is not offered: "sl" 1.10 with "tp" 0
    // adds only the stop-loss button.
    if (ns::doubleValue(position.value("sl")) != 0)
        others.push_back(kCancelStopLoss);
    if (ns::doubleValue(position.value("tp")) != 0)
        others.push_back(kCancelTakeProfit);
    m_sheet = std::make_shared<ui::ActionSheet>(
        "", weakAs<ui::ActionSheetDelegate>(), "取消", kCloseAtMarket, std::move(others));
    m_sheet->show();
}

void QVTradeHoldView::actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex)
{
    ns::logf(" buttonIndex = %i", buttonIndex);
    // The optional buttons shift the indexes, so the choice is recognised by its title. The title
    // is read before m_sheet lets go of the sheet. "取消" matches no branch and nothing is sent.
    std::string title = sheet.buttonTitleAtIndex(buttonIndex);
    m_sheet.reset();
    if (title == kCloseAtMarket)
        openTicket(QVTradeOpenCloseView::kMarketClose);
    else if (title == kCloseAtLimit)
        openTicket(QVTradeOpenCloseView::kLimitClose);
    else if (title == kCancelStopLoss)
        cancelStop(true);
    else if (title == kCancelTakeProfit)
        cancelStop(false);
}

// The order ticket, made once and kept, closes the position; its side
// comes from the position.
void QVTradeHoldView::openTicket(unsigned type)
{
    if (!m_tradeDict)
        return;
    if (!m_openCloseView)
        m_openCloseView = std::make_shared<QVTradeOpenCloseView>();
    // The ticket is filled anew on each use, because the same view serves every position and both
    // kinds of close.
    m_openCloseView->initDataWithHttpType(type, m_tradeDict->dictionary(), QVTradeOpenCloseView::kSideOfRecord);
    presentViewController(m_openCloseView, true);
}

void QVTradeHoldView::cancelStop(bool stopLoss)
{
    if (!m_tradeDict)
        return;
    const QVTradeRecord& position = *m_tradeDict;
    auto data = QVTradeData::manager();
    // The closing side is the position's opposite; the units go as a whole number.
    std::string closingSide = ns::intValue(position.value("buysell")) != 0 ? "0" : "1";
    // The order of the fields is what the server reads, ending with user and token. For "sl" 1.10
    // and "tp" 1.30, cancelling the stop-loss sends "0" then "1.30", and cancelling the
    // take-profit sends "1.10" then "0".
    std::vector<std::string> fields { "LimitClose", str(position.value("code")),
        ns::format("%i", ns::intValue(position.value("units"))),
        str(position.value("keepprice")), closingSide, stopLoss ? "0" : str(position.value("sl")),
        stopLoss ? str(position.value("tp")) : "0", str(position.value("ticketid")), data->USER(), data->TOKEN() };
    ns::logf(" cancel %@ ticketid = %@", stopLoss ? "sl" : "tp", position.value("ticketid"));
    // Stopped by either of the two cancelled callbacks below.
    startAnim();
    QVTradeHttp::manager()->httpTradeCancelledSlSp(fields);
}

void QVTradeHoldView::httpTradeHoldCancelledFinash(const std::string& code)
{
    stopAnim();
    QVTradeUtils::alertWithMsg(code == QVTradeHttp::kAccepted ? kDone : QVTradeUtils::messageForCode(code));
}

void QVTradeHoldView::httpTradeHoldCancelledFailure() { stopAnim(); }
