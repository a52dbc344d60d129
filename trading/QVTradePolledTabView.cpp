/*
 * Keeps a polled record list and its one detail row in step with the table. The timer calls
 * httpTradeData, which hands over to the subclass's sendRefresh; refreshData later copies
 * records() into m_rows and reloads. The table callbacks read m_rows alone, comparing indexes with
 * insertRow() to tell a detail row from a record. m_isRun stays set until refreshEnded or destroy,
 * so a subclass must call refreshEnded on failure as well, or no further refresh is sent.
 */
#include "trading/QVTradePolledTabView.h"

#include "platform/foundation/Timer.h"
#include "trading/QVTradeRecordCell.h"

QVTradePolledTabView::QVTradePolledTabView(std::string layoutName, Rows rows)
    : QVTradeTabView(std::move(layoutName))
    , m_layouts(rows)
{
    bindOutlet("listTableView", m_listTableView);
}

QVTradePolledTabView::~QVTradePolledTabView() { stopTimer(); }

void QVTradePolledTabView::viewDidLoad()
{
    QVTradeTabView::viewDidLoad();
    m_listTableView->setSeparatorStyle(ui::TableView::SeparatorStyle::None);
    m_listTableView->setDataSource(weakAs<ui::TableViewDataSource>());
    m_listTableView->setDelegate(weakAs<ui::TableViewDelegate>());
}

void QVTradePolledTabView::viewWillAppear(bool animated)
{
    QVTradeTabView::viewWillAppear(animated);
    startTimer();
}

void QVTradePolledTabView::viewWillDisappear(bool animated)
{
    QVTradeTabView::viewWillDisappear(animated);
    stopTimer();
}

void QVTradePolledTabView::startTimer()
{
    // Dropping the old timer first means a second start never leaves two timers running.
    stopTimer();
    httpTradeData();
    // The callback holds a bare this, which is why the destructor has to invalidate the timer.
    m_timer = ns::Timer::scheduled(kRefreshInterval, true, [this](ns::Timer&) { onTimer(); });
}

void QVTradePolledTabView::stopTimer()
{
    if (!m_timer)
        return;
    m_timer->invalidate();
    m_timer.reset();
}

void QVTradePolledTabView::onTimer() { httpTradeData(); }

void QVTradePolledTabView::httpTradeData()
{
    // A refresh still on its way answers for this tick too.
    if (m_isRun)
        return;
    // Set before sendRefresh, so a refresh that ends inside that call still leaves the flag
    // cleared.
    m_isRun = true;
    sendRefresh();
}

void QVTradePolledTabView::refreshData()
{
    m_rows.setRecords(records());
    if (m_listTableView) {
        // Scrolling comes back here when the new records no longer include the one whose detail
        // was open.
        m_listTableView->setScrollEnabled(m_rows.insertRow() == -1);
        m_listTableView->reloadData();
    }
}

void QVTradePolledTabView::destroy()
{
    stopTimer();
    // Leaving the client drops the replies on their way: none will clear it.
    m_isRun = false;
    m_rows.clear();
    if (m_listTableView)
        m_listTableView->reloadData();
}

// ---- Table

int QVTradePolledTabView::numberOfRows(ui::TableView&, int) { return m_rows.count(); }

std::optional<double> QVTradePolledTabView::heightForRow(ui::TableView&, const ui::IndexPath& indexPath)
{
    return indexPath.row == m_rows.insertRow() ? m_layouts.detailHeight : m_layouts.rowHeight;
}

std::shared_ptr<ui::TableViewCell> QVTradePolledTabView::cellForRow(
    ui::TableView& table, const ui::IndexPath& indexPath)
{
    bool detail = indexPath.row == m_rows.insertRow();
    const char* layout = detail ? m_layouts.detailLayout : m_layouts.rowLayout;
    // The layout name is the reuse key, so record cells and detail cells are never swapped.
    auto cell = std::dynamic_pointer_cast<QVTradeRecordCell>(table.dequeueReusableCell(layout));
    if (!cell)
        cell =
            QVTradeRecordCell::loadFromLayout(layout, detail ? m_layouts.detailLabels : m_layouts.rowLabels, !detail);
    if (!cell || indexPath.row < 0 || indexPath.row >= m_rows.count())
        return cell ? cell : std::make_shared<ui::TableViewCell>();
    fillCell(*cell, m_rows.at(indexPath.row), detail);
    return cell;
}

void QVTradePolledTabView::didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath)
{
    if (m_rows.insertRow() != -1) {
        removeTableCell();
        return;
    }
    // open() has already changed the row count that numberOfRows reports, as insertRows requires;
    // -1 means there is nothing to insert.
    int row = m_rows.open(indexPath.row);
    if (row == -1)
        return;
    ui::IndexPath detail { 0, row };
    table.insertRows({ detail }, ui::TableViewRowAnimation::Bottom);
    table.scrollToRow(detail, ui::TableView::ScrollPosition::Bottom, true);
    table.setScrollEnabled(false);
}

void QVTradePolledTabView::removeTableCell()
{
    // The row leaves m_rows before the table deletes it, so the count matches the deletion.
    int row = m_rows.close();
    if (row == -1)
        return;
    m_listTableView->deleteRows({ { 0, row } }, ui::TableViewRowAnimation::None);
    m_listTableView->setScrollEnabled(true);
}
