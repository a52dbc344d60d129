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
#include "platform/uikit/TableView.h"
#include "trading/QVTradeDelegates.h"
#include "trading/QVTradeDetailRows.h"
#include "trading/QVTradeRecord.h"
#include "trading/QVTradeTabView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ns {
class Timer;
}

class QVTradeOrderView : public QVTradeTabView,
                         public QVTradeOrderViewDelegate,
                         public ui::TableViewDataSource,
                         public ui::TableViewDelegate,
                         public ui::AlertViewDelegate {
public:
    static constexpr const char* kLayoutName = "QVTradeOrderView_iPhone";
    static constexpr const char* kTitle = "委托";
    static constexpr const char* kRowLayout = "QVTradeOrderCell";
    static constexpr const char* kDetailLayout = "QVTradeOrderDetailCell";
    static constexpr double kRefreshInterval = 5.0;
    static constexpr double kRowHeight = 60;
    static constexpr double kDetailHeight = 104;
    static constexpr const char* kConfirmCancel = "是否撤销委托单?";
    static constexpr const char* kCancelled = "撤销委托单成功!";

    QVTradeOrderView();
    ~QVTradeOrderView() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void startTimer();
    void stopTimer();
    void onTimer();
    // Asks for the pending orders unless a request is on its way.
    void httpTradeData();
    void refreshData();
    void destroy() override;

    // The row's "撤销": asks whether to cancel the order.
    void qvTradeOrderCellTrade(const QVTradeRecord& order);
    void qvTradeOrderTradeCancel();

    void httpTradeOrderFinash() override;
    void httpTradeOrderFailure() override;
    void httpTradeOrderCancelledFinash(const std::string& code) override;
    void httpTradeOrderCancelledFailure() override;

    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath& indexPath) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    void alertViewClickedButtonAtIndex(ui::AlertView&, int buttonIndex) override;

    const std::shared_ptr<ui::TableView>& listTableView() const { return m_listTableView; }
    // The detail row's index, -1 when none is open.
    int insertRow() const { return m_rows.insertRow(); }
    bool isRun() const { return m_isRun; }
    bool isRefreshing() const { return m_timer != nullptr; }

private:
    void removeTableCell();

    std::shared_ptr<ui::TableView> m_listTableView;
    QVTradeDetailRows m_rows;
    std::optional<QVTradeRecord> m_tradeDict;  // the order the cancel question is about
    std::shared_ptr<ui::AlertView> m_question;
    bool m_isRun { false };
    std::shared_ptr<ns::Timer> m_timer;
};
