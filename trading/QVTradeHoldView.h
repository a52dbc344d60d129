#pragma once
// The holdings tab: the account summary and the open positions, asked for
// at once and every 5 s while the tab shows as a chain (account record,
// then positions), one chain in flight at most (a tick meanwhile is
// dropped). A tap opens a detail row under a position, kept by ticket id
// as in the pending-orders tab. A position's trade button offers the
// closes and, for a stop-loss or take-profit that is set, its cancel
// (request 10: the position's levels sent again with the cancelled one 0).

#include "platform/uikit/ActionSheet.h"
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
namespace ui {
class Label;
}

class QVTradeHoldView : public QVTradeTabView,
                        public QVTradeHoldViewDelegate,
                        public ui::TableViewDataSource,
                        public ui::TableViewDelegate,
                        public ui::ActionSheetDelegate {
public:
    static constexpr const char* kLayoutName = "QVTradeHoldView_iPhone";
    static constexpr const char* kTitle = "持仓";
    static constexpr const char* kRowLayout = "QVTradeHoldCell";
    static constexpr const char* kDetailLayout = "QVTradeHoldDetailCell";
    static constexpr double kRefreshInterval = 5.0;
    static constexpr double kRowHeight = 60;
    static constexpr double kDetailHeight = 124;
    static constexpr const char* kCancelStopLoss = "撤销止损";
    static constexpr const char* kCancelTakeProfit = "撤销止盈";

    QVTradeHoldView();
    ~QVTradeHoldView() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void startTimer();
    void stopTimer();
    void onTimer();
    // Starts a chain unless one is on its way.
    void httpTradeData();
    void refreshUserData();
    void refreshData();
    void destroy() override;

    // The row's trade button: the action sheet of the position.
    void qvTradeHoldCellTrade(const QVTradeRecord& position);

    void httpTradeUserDataFinash() override;
    void httpTradeUserDataFailure() override;
    void httpTradeHoldFinash() override;
    void httpTradeHoldFailure() override;
    void httpTradeHoldCancelledFinash(const std::string& code) override;
    void httpTradeHoldCancelledFailure() override;

    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath& indexPath) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    void actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex) override;

    const std::shared_ptr<ui::TableView>& listTableView() const { return m_listTableView; }
    int insertRow() const { return m_rows.insertRow(); }
    bool isRun() const { return m_isRun; }
    bool isRefreshing() const { return m_timer != nullptr; }

private:
    void removeTableCell();
    void cancelStop(bool stopLoss);

    std::shared_ptr<ui::TableView> m_listTableView;
    std::vector<std::shared_ptr<ui::Label>> m_summary;  // one label per account field
    QVTradeDetailRows m_rows;
    std::optional<QVTradeRecord> m_tradeDict;  // the position the action sheet is about
    std::shared_ptr<ui::ActionSheet> m_sheet;
    bool m_isRun { false };
    std::shared_ptr<ns::Timer> m_timer;
};
