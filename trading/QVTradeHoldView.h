#pragma once
// The holdings tab: the account summary and the open positions, asked for
// at once and every 5 s while the tab shows as a chain (account record,
// then positions), one chain in flight at most (a tick meanwhile is
// dropped). A tap opens a detail row under a position, kept by ticket id
// as in the pending-orders tab. A position's trade button offers the
// closes and, for a stop-loss or take-profit that is set, its cancel
// (request 10: the position's levels sent again with the cancelled one 0).

#include "platform/uikit/ActionSheet.h"
#include "trading/QVTradeDelegates.h"
#include "trading/QVTradePolledTabView.h"
#include "trading/QVTradeRecord.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Label;
}
class QVTradeOpenCloseView;

class QVTradeHoldView : public QVTradePolledTabView, public QVTradeHoldViewDelegate, public ui::ActionSheetDelegate {
public:
    static constexpr const char* kLayoutName = "QVTradeHoldView_iPhone";
    static constexpr const char* kTitle = "持仓";
    static constexpr const char* kRowLayout = "QVTradeHoldCell";
    static constexpr const char* kDetailLayout = "QVTradeHoldDetailCell";
    static constexpr double kRowHeight = 60;
    static constexpr double kDetailHeight = 124;
    static constexpr const char* kCloseAtMarket = "市价平仓";
    static constexpr const char* kCloseAtLimit = "指价平仓";
    static constexpr const char* kCancelStopLoss = "撤销止损";
    static constexpr const char* kCancelTakeProfit = "撤销止盈";

    QVTradeHoldView();

    void viewDidLoad() override;
    void refreshUserData();
    void destroy() override;

    // The row's trade button: the action sheet of the position.
    void qvTradeHoldCellTrade(const QVTradeRecord& position);

    void httpTradeUserDataFinash() override;
    void httpTradeUserDataFailure() override;
    void httpTradeHoldFinash() override;
    void httpTradeHoldFailure() override;
    void httpTradeHoldCancelledFinash(const std::string& code) override;
    void httpTradeHoldCancelledFailure() override;

    void actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex) override;

    // The order ticket, once a close opened it.
    const std::shared_ptr<QVTradeOpenCloseView>& openCloseView() const { return m_openCloseView; }

protected:
    void sendRefresh() override;
    std::vector<QVTradeRecord> records() const override;
    void fillCell(QVTradeRecordCell& cell, const QVTradeRecord& position, bool detail) override;

private:
    void cancelStop(bool stopLoss);
    void openTicket(unsigned type);

    std::vector<std::shared_ptr<ui::Label>> m_summary;  // one label per account field
    std::optional<QVTradeRecord> m_tradeDict;  // the position the action sheet is about
    std::shared_ptr<ui::ActionSheet> m_sheet;
    std::shared_ptr<QVTradeOpenCloseView> m_openCloseView;
};
