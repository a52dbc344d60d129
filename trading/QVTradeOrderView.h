#pragma once
// The pending-orders tab: the limit orders waiting for execution, asked
// for (request 4) at once and every 5 s while the tab shows, one request in
// flight at most (a tick meanwhile is dropped). A tap opens a detail row
// under an order; the detail row follows its order by ticket id across
// refreshes and closes when the order is gone. Any tap while it is open
// closes it. An order's "撤销" button asks for confirmation, then sends the
// cancel (request 11); the list shows the outcome at the next refresh.
// Leaving the client (destroy) clears the list: a later session never
// shows another account's orders.

#include "platform/uikit/AlertView.h"
#include "trading/QVTradeDelegates.h"
#include "trading/QVTradePolledTabView.h"
#include "trading/QVTradeRecord.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QVTradeOrderView : public QVTradePolledTabView, public QVTradeOrderViewDelegate, public ui::AlertViewDelegate {
public:
    static constexpr const char* kLayoutName = "QVTradeOrderView_iPhone";
    static constexpr const char* kTitle = "委托";
    static constexpr const char* kRowLayout = "QVTradeOrderCell";
    static constexpr const char* kDetailLayout = "QVTradeOrderDetailCell";
    static constexpr double kRowHeight = 60;
    static constexpr double kDetailHeight = 104;
    static constexpr const char* kConfirmCancel = "是否撤销委托单?";
    static constexpr const char* kCancelled = "撤销委托单成功!";

    QVTradeOrderView();

    void viewDidLoad() override;

    // The row's "撤销": asks whether to cancel the order.
    void qvTradeOrderCellTrade(const QVTradeRecord& order);
    void qvTradeOrderTradeCancel();

    void httpTradeOrderFinash() override;
    void httpTradeOrderFailure() override;
    void httpTradeOrderCancelledFinash(const std::string& code) override;
    void httpTradeOrderCancelledFailure() override;

    void alertViewClickedButtonAtIndex(ui::AlertView&, int buttonIndex) override;

protected:
    void sendRefresh() override;
    std::vector<QVTradeRecord> records() const override;
    void fillCell(QVTradeRecordCell& cell, const QVTradeRecord& order, bool detail) override;

private:
    std::optional<QVTradeRecord> m_tradeDict;  // the order the cancel question is about
    std::shared_ptr<ui::AlertView> m_question;
};
