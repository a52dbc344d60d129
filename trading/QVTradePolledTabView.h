#pragma once
// What the holdings and pending-orders tabs share: a list of the trading
// server's records asked for at once and every 5 s while the tab shows, one
// refresh in flight at most (a tick meanwhile is dropped, never stacked),
// and a detail row that a tap opens under a record. The detail row follows
// its record by ticket id across refreshes (QVTradeDetailRows); any tap
// while it is open closes it, and the table does not scroll while it is.
//
// A subclass names its layouts and heights, starts a refresh (sendRefresh),
// ends it (refreshEnded) and fills its cells (fillCell).

#include "platform/uikit/TableView.h"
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
class QVTradeRecordCell;

class QVTradePolledTabView : public QVTradeTabView, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr double kRefreshInterval = 5.0;

    // The cell layouts of a record and of its detail row, with their label
    // counts and heights.
    struct Rows {
        const char* rowLayout;
        int rowLabels;
        double rowHeight;
        const char* detailLayout;
        int detailLabels;
        double detailHeight;
    };

    QVTradePolledTabView(std::string layoutName, Rows rows);
    ~QVTradePolledTabView() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // One refresh at once, then one every 5 s.
    void startTimer();
    void stopTimer();
    void onTimer();
    // Starts a refresh unless one is on its way.
    void httpTradeData();
    // Shows the records the last refresh brought.
    void refreshData();
    // Leaving the client: the timer stops and the list empties, so a later
    // session never shows another account's records.
    void destroy() override;

    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath& indexPath) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath) override;

    const std::shared_ptr<ui::TableView>& listTableView() const { return m_listTableView; }
    // The detail row's index, -1 when none is open.
    int insertRow() const { return m_rows.insertRow(); }
    bool isRun() const { return m_isRun; }
    bool isRefreshing() const { return m_timer != nullptr; }

protected:
    // Sends the refresh's first request.
    virtual void sendRefresh() = 0;
    // The records of the store that the list shows.
    virtual std::vector<QVTradeRecord> records() const = 0;
    virtual void fillCell(QVTradeRecordCell& cell, const QVTradeRecord& record, bool detail) = 0;
    // The refresh has ended, answered or not.
    void refreshEnded() { m_isRun = false; }

private:
    void removeTableCell();

    Rows m_layouts;
    std::shared_ptr<ui::TableView> m_listTableView;
    QVTradeDetailRows m_rows;
    bool m_isRun { false };
    std::shared_ptr<ns::Timer> m_timer;
};
