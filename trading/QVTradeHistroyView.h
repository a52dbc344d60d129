#pragma once
// The history tab: the closed trades (request 5), loaded when the view
// loads and again on the "刷新" button. A failed load keeps the trades of
// the last successful one and shows nothing. Leaving the client (destroy)
// clears the list, so a later session never shows another account's
// trades, and the tab loads again when it next shows.

#include "platform/uikit/TableView.h"
#include "trading/QVTradeDelegates.h"
#include "trading/QVTradeRecord.h"
#include "trading/QVTradeTabView.h"

#include <memory>
#include <vector>

class QVTradeHistroyView : public QVTradeTabView,
                           public QVTradeHistoryViewDelegate,
                           public ui::TableViewDataSource,
                           public ui::TableViewDelegate {
public:
    static constexpr const char* kLayoutName = "QVTradeHistroyView_iPhone";
    static constexpr const char* kTitle = "历史";
    static constexpr const char* kCellLayout = "QVTradeHistoryCell";
    static constexpr double kRowHeight = 80;

    QVTradeHistroyView();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void loadData();
    void destroy() override;
    void refreshData();

    void httpTradeHistoryFinash() override;
    void httpTradeHistoryFailure() override { }

    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return kRowHeight; }

    const std::shared_ptr<ui::TableView>& listTableView() const { return m_listTableView; }

private:
    std::shared_ptr<ui::TableView> m_listTableView;
    std::vector<QVTradeRecord> m_historyArray;
    bool m_loadOnAppear { false };
};
