/*
 * Shows sections of rows in a scroll view, with cells made just for the rows in or near view.
 * measure turns the data source's counts and the delegate's heights into m_sections, and layout,
 * hit testing and scrolling all read their positions from there. Most settings just mark
 * m_needsReload, which the next layout acts on, while row insertions and deletions are gathered,
 * checked against the new counts and applied to the cells on screen. Touches and swipes lead to a
 * selection, a delete button or a dragged row, and edits end in a call to the data source.
 */
#include "platform/uikit/TableView.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/PanGestureRecognizer.h"
#include "platform/uikit/SwipeGestureRecognizer.h"
#include "platform/uikit/TableViewCell.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace ui {

namespace {

// A dragged row's finger this near an edge scrolls the table, a step of
// its own each interval.
constexpr double kAutoScrollEdge = 40;
// At 30 steps a second this scrolls 240 points a second.
constexpr double kAutoScrollStep = 8;
constexpr double kAutoScrollInterval = 1.0 / 30;

// A missing answer takes the fallback; a negative, infinite or NaN height becomes 0. Row tops
// therefore never decrease, which the binary search in indexPathForRowAtPoint depends on.
double validHeight(std::optional<double> answer, double fallback)
{
    double h = answer.value_or(fallback);
    return std::isfinite(h) && h > 0 ? h : 0;
}

}  // namespace

TableView::TableView(Rect frame, Style style)
    : ScrollView(frame)
    , m_style(style)
{
    setBackgroundColor(style == Style::Plain ? Color::white() : Color::fromRGB(0xEFEFF4));
    setAlwaysBounceVertical(true);
    // Through the recognizer's view, which is cleared when this view goes.
    auto swipe = SwipeGestureRecognizer::make(SwipeGestureRecognizer::Left, [](GestureRecognizer& r) {
        if (auto self = dynamic_cast<TableView*>(r.view()))
            if (auto row = self->indexPathForRowAtPoint(r.locationInView(self)))
                self->showDeleteConfirmation(*row);
    });
    // Refusing here, before the swipe is recognized, keeps it from acting on rows that cannot be
    // deleted.
    swipe->shouldBegin = [](GestureRecognizer& r) {
        auto self = dynamic_cast<TableView*>(r.view());
        return self && self->swipeShouldBegin(r);
    };
    addGestureRecognizer(swipe);
    // The finger that drags a row by its handle does not scroll the table.
    auto& pan = *panGestureRecognizer();
    // The scroll view's own condition is moved into the new one and still asked while no row is
    // dragged. If there was none, the pan may begin.
    pan.shouldBegin = [scroll = std::move(pan.shouldBegin)](GestureRecognizer& r) {
        auto self = dynamic_cast<TableView*>(r.view());
        return !(self && self->m_reorder) && (!scroll || scroll(r));
    };
}

TableView::~TableView() = default;

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> dataSource)
{
    m_dataSource = std::move(dataSource);
    // The reload waits for the next layout, so setting the data source, the delegate and the row
    // height in a row costs one reload, not three.
    m_needsReload = true;
    setNeedsLayout();
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate)
{
    // The scroll view keeps the same object as its own delegate, so it gets a copy before the move
    // below empties the parameter.
    ScrollView::setDelegate(std::weak_ptr<ScrollViewDelegate>(delegate));
    m_tableDelegate = std::move(delegate);
    m_needsReload = true;
    setNeedsLayout();
}

void TableView::setRowHeight(double height)
{
    m_rowHeight = height;
    m_needsReload = true;
    setNeedsLayout();
}

void TableView::setSeparatorStyle(SeparatorStyle style)
{
    m_separatorStyle = style;
    for (auto& [indexPath, cell] : m_visibleCells)
        cell->setSeparator(style == SeparatorStyle::None ? Color::clear() : m_separatorColor, 15);
}

void TableView::setSeparatorColor(const Color& color)
{
    m_separatorColor = color;
    // Setting the same style again repaints the visible cells, and keeps the lines clear when the
    // style is None.
    setSeparatorStyle(m_separatorStyle);
}

// The view's frame height counts: measure reads it at the next reload and starts the first section
// below it. The width is set to the table's in layoutSubviews.
void TableView::setTableHeaderView(std::shared_ptr<View> view)
{
    if (m_tableHeaderView)
        m_tableHeaderView->removeFromSuperview();
    m_tableHeaderView = std::move(view);
    if (m_tableHeaderView)
        addSubview(m_tableHeaderView);
    m_needsReload = true;
    setNeedsLayout();
}

void TableView::setTableFooterView(std::shared_ptr<View> view)
{
    if (m_tableFooterView)
        m_tableFooterView->removeFromSuperview();
    m_tableFooterView = std::move(view);
    if (m_tableFooterView)
        addSubview(m_tableFooterView);
    m_needsReload = true;
    setNeedsLayout();
}

// ---- Data -------------------------------------------------------------------

void TableView::reloadData()
{
    // Done at once and not at the next layout, because the offset check below needs the new
    // content size.
    reloadNow();
    setNeedsLayout();
    Point max = maximumContentOffset();
    // Content that shrank may leave the offset past its end, so it is pulled back, though not
    // under a finger that is still dragging.
    if (contentOffset().y > max.y && !isDragging())
        setContentOffset({ contentOffset().x, max.y });
}

void TableView::reloadNow()
{
    // Cleared before the data source is called, so that a layout started from there does not
    // reload again.
    m_needsReload = false;
    m_reorder.reset();
    // Must come before the visible cells are cleared, since the cell with the button is looked up
    // among them.
    hideDeleteConfirmation();
    for (auto& [indexPath, cell] : m_visibleCells)
        enqueue(cell);
    m_visibleCells.clear();
    // measure carries section views over by section number, so they are dropped here to have a
    // reload build them anew.
    for (auto& section : m_sections) {
        for (auto* view : { &section.headerView, &section.footerView }) {
            if (*view)
                (*view)->removeFromSuperview();
            view->reset();
        }
    }
    m_selected.reset();
    std::vector<int> counts;
    if (auto ds = dataSource()) {
        int sections = std::max(0, ds->numberOfSections(*this));
        for (int s = 0; s < sections; ++s)
            counts.push_back(std::max(0, ds->numberOfRows(*this, s)));
    }
    measure(std::move(counts));
}

// Works in two passes: first the heights from the delegate, or the defaults, then the running
// tops. It does not ask for the counts itself, so that applyUpdates can check them against the old
// sections first.
void TableView::measure(std::vector<int> counts)
{
    auto ds = dataSource();
    auto d = tableDelegate();
    std::vector<Section> sections(counts.size());
    for (std::size_t s = 0; s < counts.size(); ++s) {
        int section = static_cast<int>(s);
        Section& sec = sections[s];
        // After row updates the header and footer views on screen stay in use; after a reload
        // there are none left to take over.
        if (s < m_sections.size()) {
            sec.headerView = std::move(m_sections[s].headerView);
            sec.footerView = std::move(m_sections[s].footerView);
        }
        // The default header height applies just to sections with a title, so an untitled one
        // takes no room unless the delegate gives it a height.
        bool headerTitle = ds && !ds->titleForHeader(*this, section).empty();
        sec.headerHeight = validHeight(d ? d->heightForHeader(*this, section) : std::nullopt,
            headerTitle ? m_sectionHeaderHeight : 0);
        for (int r = 0; r < counts[s]; ++r)
            sec.rowHeights.push_back(
                validHeight(d ? d->heightForRow(*this, { section, r }) : std::nullopt, m_rowHeight));
        bool footerTitle = ds && !ds->titleForFooter(*this, section).empty();
        sec.footerHeight = validHeight(d ? d->heightForFooter(*this, section) : std::nullopt,
            footerTitle ? m_sectionFooterHeight : 0);
    }
    m_sections = std::move(sections);

    // With a table header of 100, a section header of 28 and two rows of 44, the section's top is
    // 100, its rows start at 128 and 172, and the next section at 216.
    double y = m_tableHeaderView ? m_tableHeaderView->frame().height() : 0;
    for (auto& sec : m_sections) {
        sec.top = y;
        y += sec.headerHeight;
        sec.rowTops.clear();
        for (double h : sec.rowHeights) {
            sec.rowTops.push_back(y);
            y += h;
        }
        y += sec.footerHeight;
    }
    if (m_tableFooterView)
        y += m_tableFooterView->frame().height();
    setContentSize({ bounds().width(), y });
}

int TableView::numberOfRows(int section) const
{
    // Answers from the last measure, not from the data source. applyUpdates relies on this to know
    // the counts before a change. A section out of range has 0 rows, which also makes isValid
    // refuse it.
    return section >= 0 && section < numberOfSections() ? static_cast<int>(m_sections[section].rowHeights.size()) : 0;
}

bool TableView::isValid(const IndexPath& indexPath) const
{
    return indexPath.row >= 0 && indexPath.row < numberOfRows(indexPath.section);
}

// Gives null when no cell of this kind is waiting, and the data source then makes its own. A cell
// handed out leaves the pool, so it cannot serve two rows.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier)
{
    auto pool = m_reusePool.find(identifier);
    if (pool == m_reusePool.end() || pool->second.empty())
        return nullptr;
    auto cell = std::move(pool->second.back());
    pool->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

void TableView::enqueue(std::shared_ptr<TableViewCell> cell)
{
    cell->removeFromSuperview();
    cell->setHighlighted(false);
    cell->setSelected(false);
    cell->hideDeleteConfirmation();
    // A cell without an identifier is not kept, so it goes away once nobody else holds it.
    if (!cell->reuseIdentifier().empty())
        m_reusePool[cell->reuseIdentifier()].push_back(std::move(cell));
}

// ---- Layout -----------------------------------------------------------------

void TableView::layoutSubviews()
{
    // Comes first, as the footer's place below depends on the content size the reload sets.
    if (m_needsReload)
        reloadNow();
    double width = bounds().width();
    if (m_tableHeaderView)
        m_tableHeaderView->setFrame({ 0, 0, width, m_tableHeaderView->frame().height() });
    if (m_tableFooterView) {
        double h = m_tableFooterView->frame().height();
        m_tableFooterView->setFrame({ 0, contentSize().height - h, width, h });
    }
    // Puts cells and section views at their resting places. placeReorderedViews shifts them from
    // there, so it has to follow.
    updateVisibleViews();
    if (m_reorder)
        placeReorderedViews();
}

void TableView::contentOffsetDidChange()
{
    layoutIfNeeded();
}

// The delegate's view wins over the data source's title. With neither the result is null, and the
// section's space stays empty.
std::shared_ptr<View> TableView::makeHeaderView(int section, bool footer)
{
    if (auto d = tableDelegate())
        if (auto view = footer ? d->viewForFooter(*this, section) : d->viewForHeader(*this, section))
            return view;
    auto ds = dataSource();
    std::string title = !ds ? std::string() : footer ? ds->titleForFooter(*this, section) : ds->titleForHeader(*this, section);
    if (title.empty())
        return nullptr;
    auto view = std::make_shared<View>();
    view->setBackgroundColor(m_style == Style::Plain ? Color::fromRGB(0xF7F7F7) : Color::clear());
    auto label = std::make_shared<Label>(Rect { 15, 0, bounds().width() - 30, 0 });
    label->setText(std::move(title));
    label->setFont(footer ? cg::Font::systemFont(13) : cg::Font::boldSystemFont(14));
    label->setTextColor(Color::fromRGB(0x6D6D72));
    label->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    view->addSubview(label);
    return view;
}

void TableView::updateVisibleViews()
{
    // The origin of the bounds is the scroll offset, so this rectangle is in the same coordinates
    // as the row tops.
    Rect visible = bounds();
    // Rows making room for a dragged one come from a row's height outside.
    if (m_reorder) {
        double h = m_reorder->cell->frame().height();
        visible = { visible.minX(), visible.minY() - h, visible.width(), visible.height() + 2 * h };
    }
    // Cells that left the view are recycled before new ones are asked for, so the data source can
    // reuse them in the same pass.
    for (auto it = m_visibleCells.begin(); it != m_visibleCells.end();) {
        // The dragged cell stays under the finger even when its own row has scrolled out of view,
        // so it must not be recycled.
        bool dragged = m_reorder && it->first == m_reorder->from;
        if (dragged || rectForRow(it->first).intersects(visible)) {
            ++it;
            continue;
        }
        enqueue(it->second);
        it = m_visibleCells.erase(it);
    }

    auto ds = dataSource();
    auto d = tableDelegate();
    Color separator = m_separatorStyle == SeparatorStyle::None ? Color::clear() : m_separatorColor;
    for (int s = 0; s < numberOfSections(); ++s) {
        for (int r = 0; r < numberOfRows(s); ++r) {
            IndexPath indexPath { s, r };
            Rect rect = rectForRow(indexPath);
            if (rect.maxY() <= visible.minY() || rect.height() <= 0)
                continue;
            // Tops rise within a section, so its remaining rows lie below the view too. The
            // section's header and footer are still looked at, as are the later sections.
            if (rect.minY() >= visible.maxY())
                break;
            if (auto existing = m_visibleCells.find(indexPath); existing != m_visibleCells.end()) {
                existing->second->setFrame(rect);
                continue;
            }
            std::shared_ptr<TableViewCell> cell = ds ? ds->cellForRow(*this, indexPath) : nullptr;
            if (!cell) {
                ns::logf("TableView: no cell for row %d of section %d; showing an empty one", r, s);
                cell = std::make_shared<TableViewCell>();
            }
            cell->setFrame(rect);
            cell->setSeparator(separator, 15);
            // enqueue cleared the selected look, so a selected row that scrolls back into view
            // gets it again here.
            cell->setSelected(m_selected == indexPath);
            prepareEditing(*cell, indexPath);
            // Index 0 keeps new cells beneath the section views and beneath a dragged row that was
            // brought to the front.
            insertSubview(cell, 0);
            m_visibleCells[indexPath] = cell;
            if (d)
                d->willDisplayCell(*this, *cell, indexPath);
        }
        Section& sec = m_sections[s];
        for (bool footer : { false, true }) {
            double height = footer ? sec.footerHeight : sec.headerHeight;
            // The footer follows the last row or, in an empty section, the header directly.
            double top = footer ? (sec.rowTops.empty() ? sec.top + sec.headerHeight
                                                       : sec.rowTops.back() + sec.rowHeights.back())
                                : sec.top;
            Rect rect { 0, top, visible.width(), height };
            auto& view = footer ? sec.footerView : sec.headerView;
            if (height > 0 && rect.intersects(visible)) {
                // The view is made when its space first comes into view and kept until it leaves.
                // If makeHeaderView gives null, it is asked again on each pass.
                if (!view && (view = makeHeaderView(s, footer)))
                    addSubview(view);
                if (view)
                    view->setFrame(rect);
            } else if (view) {
                view->removeFromSuperview();
                view.reset();
            }
        }
    }
}

// ---- Geometry and cells -----------------------------------------------------

Rect TableView::rectForRow(const IndexPath& indexPath) const
{
    if (!isValid(indexPath))
        return {};
    const Section& sec = m_sections[indexPath.section];
    return { 0, sec.rowTops[indexPath.row], bounds().width(), sec.rowHeights[indexPath.row] };
}

Rect TableView::rectForHeader(int section) const
{
    if (section < 0 || section >= numberOfSections())
        return {};
    return { 0, m_sections[section].top, bounds().width(), m_sections[section].headerHeight };
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) const
{
    for (int s = 0; s < numberOfSections(); ++s) {
        const Section& sec = m_sections[s];
        // Finds the first row that starts below the point; the row before it is the candidate.
        // With rows of 44 at 128 and 172, y 150 gives row 0 and y 172 gives row 1. A point at 216
        // also finds row 1 but fails the height test, as it lies past the row's end. Of rows
        // sharing a top because some have no height, the last is tried.
        auto after = std::upper_bound(sec.rowTops.begin(), sec.rowTops.end(), p.y);
        if (after == sec.rowTops.begin())
            continue;
        int row = static_cast<int>(after - sec.rowTops.begin()) - 1;
        if (p.y < sec.rowTops[row] + sec.rowHeights[row] && p.x >= 0 && p.x < bounds().width())
            return IndexPath { s, row };
    }
    return std::nullopt;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) const
{
    for (auto& [indexPath, visible] : m_visibleCells)
        if (visible.get() == &cell)
            return indexPath;
    return std::nullopt;
}

std::shared_ptr<TableViewCell> TableView::cellForRow(const IndexPath& indexPath) const
{
    auto it = m_visibleCells.find(indexPath);
    return it == m_visibleCells.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const
{
    std::vector<std::shared_ptr<TableViewCell>> cells;
    for (auto& [indexPath, cell] : m_visibleCells)
        cells.push_back(cell);
    return cells;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const
{
    std::vector<IndexPath> rows;
    for (auto& [indexPath, cell] : m_visibleCells)
        rows.push_back(indexPath);
    return rows;
}

void TableView::scrollToRow(const IndexPath& indexPath, ScrollPosition position, bool animated)
{
    // Positions from before a pending reload would lead to the wrong place, so it is done now.
    if (m_needsReload)
        reloadNow();
    Rect rect = rectForRow(indexPath);
    if (!isValid(indexPath))
        return;
    if (position == ScrollPosition::None) {
        scrollRectToVisible(rect, animated);
        return;
    }
    double h = bounds().height();
    // In a table 400 high, a row from 440 to 484 goes to an offset of 440 for Top, 262 for Middle
    // and 84 for the remaining case. The clamp then keeps the first and last rows from being
    // pulled away from the edges.
    double y = position == ScrollPosition::Top ? rect.minY()
        : position == ScrollPosition::Middle   ? rect.midY() - h / 2
                                               : rect.maxY() - h;
    Point min = minimumContentOffset();
    Point max = maximumContentOffset();
    setContentOffset({ contentOffset().x, std::clamp(y, min.y, max.y) }, animated);
}

// ---- Selection --------------------------------------------------------------

void TableView::selectRow(const IndexPath& indexPath, bool animated, ScrollPosition position)
{
    if (m_needsReload)
        reloadNow();
    if (!isValid(indexPath))
        return;
    if (m_selected && *m_selected != indexPath)
        deselectRow(*m_selected, animated);
    // Kept even when the row has no cell now; updateVisibleViews marks the cell when it is made.
    // The delegate is not told, as only selectByUser reports selections.
    m_selected = indexPath;
    if (auto cell = cellForRow(indexPath))
        cell->setSelected(true, animated);
    if (position != ScrollPosition::None)
        scrollToRow(indexPath, position, animated);
}

void TableView::deselectRow(const IndexPath& indexPath, bool animated)
{
    if (m_selected != indexPath)
        return;
    m_selected.reset();
    if (auto cell = cellForRow(indexPath))
        cell->setSelected(false, animated);
}

void TableView::selectByUser(const IndexPath& indexPath)
{
    auto d = tableDelegate();
    if (m_selected && *m_selected != indexPath) {
        // A copy, because deselectRow empties m_selected and the delegate is told about the old
        // row afterwards.
        IndexPath old = *m_selected;
        deselectRow(old, false);
        if (d)
            d->didDeselectRow(*this, old);
    }
    // Tapping the row that is already selected comes through here too and is reported again,
    // without a deselection before it.
    m_selected = indexPath;
    if (auto cell = cellForRow(indexPath))
        cell->setSelected(true);
    if (d)
        d->didSelectRow(*this, indexPath);
}

void TableView::touchesBegan(const std::vector<Touch>& touches)
{
    m_touchedRow.reset();
    // A touch while a delete button shows only takes it away.
    if (touches.empty() || m_deleteConfirmationRow) {
        hideDeleteConfirmation();
        return;
    }
    m_touchedRow = indexPathForRowAtPoint(touches.front().locationInView(this));
    if (m_touchedRow && m_editing) {
        auto cell = cellForRow(*m_touchedRow);
        // The control rectangles are in the cell's own coordinates, so the touch is converted to
        // the cell and not to the table.
        if (cell && cell->reorderControlRect().contains(touches.front().locationInView(cell.get()))) {
            // Clearing the touched row as it is passed on means that lifting the finger will not
            // also work as a tap, even if the row turns out not to be movable.
            beginReorder(*std::exchange(m_touchedRow, std::nullopt), touches.front().locationInView(this).y);
            return;
        }
    }
    // Rows are not selected while editing, only their controls worked.
    if (m_touchedRow && (!m_allowsSelection || m_editing)) {
        auto cell = cellForRow(*m_touchedRow);
        // The row stays remembered when the finger is on the cell's editing control, and
        // touchesEnded then acts on it.
        if (!cell || !cell->editingControlRect().contains(touches.front().locationInView(cell.get())))
            m_touchedRow.reset();
        return;
    }
    if (m_touchedRow)
        if (auto cell = cellForRow(*m_touchedRow))
            cell->setHighlighted(true);
}

void TableView::touchesMoved(const std::vector<Touch>& touches)
{
    if (m_reorder && !touches.empty()) {
        moveReorder(touches.front().locationInView(this).y);
        return;
    }
    // A finger that wanders is not choosing a row.
    if (touches.empty() || !m_touchedRow)
        return;
    const Touch& touch = touches.front();
    // Measured from where the touch began: 8 across and 8 down is about 11.3, over the limit of
    // 10, and the tap is given up.
    if (std::hypot(touch.location.x - touch.startLocation.x, touch.location.y - touch.startLocation.y) > 10)
        touchesCancelled(touches);
}

void TableView::touchesEnded(const std::vector<Touch>& touches)
{
    if (m_reorder) {
        if (!touches.empty())
            moveReorder(touches.front().locationInView(this).y);
        endReorder(true);
        return;
    }
    auto touched = std::exchange(m_touchedRow, std::nullopt);
    if (!touched || touches.empty())
        return;
    auto cell = cellForRow(*touched);
    if (cell)
        cell->setHighlighted(false);
    // The finger must lift on the row it came down on.
    if (indexPathForRowAtPoint(touches.front().locationInView(this)) != touched)
        return;
    if (!m_editing) {
        selectByUser(*touched);
        return;
    }
    if (!cell || !cell->editingControlRect().contains(touches.front().locationInView(cell.get())))
        return;
    // Deleting takes a second tap on the button this shows, while inserting is committed at once.
    if (cell->editingStyle() == TableViewCellEditingStyle::Delete)
        showDeleteConfirmation(*touched);
    else
        userCommitsEditing(*touched);
}

void TableView::touchesCancelled(const std::vector<Touch>&)
{
    if (m_reorder)
        endReorder(false);
    auto touched = std::exchange(m_touchedRow, std::nullopt);
    if (touched)
        if (auto cell = cellForRow(*touched))
            cell->setHighlighted(false);
}

// ---- Changes ----------------------------------------------------------------

void TableView::beginUpdates()
{
    ++m_updateDepth;
}

void TableView::endUpdates()
{
    // Calls may nest, and only the outermost end applies the changes. An end without a begin does
    // nothing, since the depth never goes below zero.
    if (m_updateDepth > 0 && --m_updateDepth == 0)
        applyUpdates();
}

void TableView::insertRows(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation)
{
    m_pendingInserts.insert(m_pendingInserts.end(), indexPaths.begin(), indexPaths.end());
    // Outside a batch the change is applied immediately, so the data source must already give the
    // new counts. The same holds for deleteRows.
    if (m_updateDepth == 0)
        applyUpdates();
}

void TableView::deleteRows(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation)
{
    m_pendingDeletes.insert(m_pendingDeletes.end(), indexPaths.begin(), indexPaths.end());
    if (m_updateDepth == 0)
        applyUpdates();
}

// Deleted index paths refer to the rows before the change and inserted ones to the rows after it.
// The old counts are still in m_sections and the new ones come from the data source; unless they
// agree with the changes, the whole table is reloaded, which also drops the selection.
void TableView::applyUpdates()
{
    hideDeleteConfirmation();
    // The sets drop duplicates, which would upset the counting, and sort the rows, which the
    // shifting of inserts below needs.
    std::set<IndexPath> deletes(m_pendingDeletes.begin(), m_pendingDeletes.end());
    std::set<IndexPath> inserts(m_pendingInserts.begin(), m_pendingInserts.end());
    m_pendingDeletes.clear();
    m_pendingInserts.clear();
    // The pending reload reads the new counts anyway, so the single changes are no longer needed.
    if (m_needsReload) {
        reloadNow();
        return;
    }

    std::vector<int> counts;
    if (auto ds = dataSource()) {
        int sections = std::max(0, ds->numberOfSections(*this));
        for (int s = 0; s < sections; ++s)
            counts.push_back(std::max(0, ds->numberOfRows(*this, s)));
    }
    bool consistent = static_cast<int>(counts.size()) == numberOfSections();
    for (auto& d : deletes)
        consistent = consistent && isValid(d);
    for (int s = 0; consistent && s < numberOfSections(); ++s) {
        auto inSection = [s](const IndexPath& ip) { return ip.section == s; };
        // A section of 5 rows with 2 deleted and 1 inserted must now have 4. The counts are
        // indexed only once the number of sections is known to match.
        int expected = numberOfRows(s) - static_cast<int>(std::count_if(deletes.begin(), deletes.end(), inSection))
            + static_cast<int>(std::count_if(inserts.begin(), inserts.end(), inSection));
        consistent = expected == counts[s];
    }
    for (auto& i : inserts)
        consistent = consistent && i.section < static_cast<int>(counts.size()) && i.row >= 0 && i.row < counts[i.section];
    if (!consistent) {
        ns::log("TableView: the rows inserted and deleted do not match the data source's counts; reloading");
        reloadData();
        return;
    }

    // Where a row before the change ends up after it; none when deleted.
    auto moved = [&](const IndexPath& ip) -> std::optional<IndexPath> {
        if (deletes.contains(ip))
            return std::nullopt;
        // Each deleted row above pulls the row up by one, then each insert at or above its current
        // place pushes it down. With row 1 deleted and row 2 inserted, old row 3 goes to 2 and
        // back to 3, while old row 2 goes to 1 and stays. Inserts run in ascending order because
        // each is compared with the row as already shifted by those before.
        int row = ip.row;
        for (auto& d : deletes)
            if (d.section == ip.section && d.row < ip.row)
                --row;
        for (auto& i : inserts)
            if (i.section == ip.section && i.row <= row)
                ++row;
        return IndexPath { ip.section, row };
    };
    // Built apart from m_visibleCells, since a new index path may still belong to a cell that has
    // not been moved yet.
    std::map<IndexPath, std::shared_ptr<TableViewCell>> remapped;
    for (auto& [indexPath, cell] : m_visibleCells) {
        if (auto to = moved(indexPath))
            remapped[*to] = cell;
        else
            enqueue(cell);
    }
    m_visibleCells = std::move(remapped);
    if (m_selected)
        m_selected = moved(*m_selected);

    measure(std::move(counts));
    // A row that moved may edit differently where it is now.
    for (auto& [indexPath, cell] : m_visibleCells)
        prepareEditing(*cell, indexPath);
    Point max = maximumContentOffset();
    if (contentOffset().y > max.y && !isDragging())
        setContentOffset({ contentOffset().x, max.y });
    setNeedsLayout();
    // Laid out before returning, so the kept cells take their new frames and the inserted rows in
    // view get cells.
    layoutIfNeeded();
}

void TableView::setEditing(bool editing, bool animated)
{
    // The handles go away with editing, so a row still being dragged is put back first.
    if (m_reorder && !editing)
        endReorder(false);
    hideDeleteConfirmation();
    m_editing = editing;
    for (auto& [indexPath, cell] : m_visibleCells)
        prepareEditing(*cell, indexPath, animated);
}

// Without a data source nothing can be edited; without a delegate an editable row can be deleted.
// It does not look at m_editing, because swipes need the answer outside editing mode.
TableViewCellEditingStyle TableView::editingStyleFor(const IndexPath& indexPath)
{
    auto ds = dataSource();
    if (!ds || !isValid(indexPath) || !ds->canEditRow(*this, indexPath))
        return TableViewCellEditingStyle::None;
    auto d = tableDelegate();
    return d ? d->editingStyleForRow(*this, indexPath) : TableViewCellEditingStyle::Delete;
}

void TableView::prepareEditing(TableViewCell& cell, const IndexPath& indexPath, bool animated)
{
    // Outside editing the controls are taken away, so a reused cell does not keep those of its
    // last row.
    cell.setEditingStyle(m_editing ? editingStyleFor(indexPath) : TableViewCellEditingStyle::None);
    cell.setShowsReorderControl(m_editing && canMove(indexPath));
    cell.setEditing(m_editing, animated);
}

bool TableView::swipeShouldBegin(GestureRecognizer& swipe)
{
    if (m_editing)
        return false;
    auto row = indexPathForRowAtPoint(swipe.locationInView(this));
    return row && editingStyleFor(*row) == TableViewCellEditingStyle::Delete;
}

void TableView::showDeleteConfirmation(const IndexPath& indexPath)
{
    // At most one row shows a delete button, so an earlier one goes first.
    hideDeleteConfirmation();
    auto cell = cellForRow(indexPath);
    if (!cell || editingStyleFor(indexPath) != TableViewCellEditingStyle::Delete)
        return;
    auto d = tableDelegate();
    cell->showDeleteConfirmation(d ? d->titleForDeleteConfirmationButton(*this, indexPath) : "删除");
    // The table holds the cell, and the cell the button with this action; a strong pointer here
    // would close the circle and keep them all alive.
    std::weak_ptr<Responder> weak = weak_from_this();
    cell->deleteConfirmationButton()->addAction(
        [weak] {
            if (auto self = std::static_pointer_cast<TableView>(weak.lock()))
                self->deleteConfirmed();
        },
        Control::TouchUpInside);
    // Set only once the button is up, as touchesBegan takes a set row to mean that the next touch
    // just dismisses it.
    m_deleteConfirmationRow = indexPath;
}

void TableView::hideDeleteConfirmation()
{
    auto row = std::exchange(m_deleteConfirmationRow, std::nullopt);
    if (!row)
        return;
    // The row may have scrolled out of view; enqueue has then already taken the button off its
    // cell.
    if (auto cell = cellForRow(*row))
        cell->hideDeleteConfirmation();
}

void TableView::deleteConfirmed()
{
    // Copied first, because hiding the button clears the remembered row.
    auto row = m_deleteConfirmationRow;
    hideDeleteConfirmation();
    if (row)
        userCommitsEditing(*row);
}

bool TableView::userCommitsEditing(const IndexPath& indexPath)
{
    auto style = editingStyleFor(indexPath);
    if (style == TableViewCellEditingStyle::None)
        return false;
    hideDeleteConfirmation();
    // The data source cannot be null here, as editingStyleFor would have answered None. The table
    // only reports the edit; the rows on screen change when an update or reload follows.
    dataSource()->commitEditingStyle(*this, style, indexPath);
    return true;
}

bool TableView::userMovesRow(const IndexPath& from, const IndexPath& to)
{
    auto ds = dataSource();
    if (!ds || !isValid(from) || !ds->canMoveRow(*this, from))
        return false;
    // The target counts rows with the moved one taken out. A section of 3 rows takes 0 to 2 for a
    // row of its own, but also 3, the place after its end, for a row from another section.
    if (to.section < 0 || to.section >= numberOfSections() || to.row < 0
        || to.row >= numberOfRows(to.section) + (to.section != from.section ? 1 : 0))
        return false;
    ds->moveRow(*this, from, to);
    // The user already moved the row on screen; the table takes the new order.
    reloadNow();
    setNeedsLayout();
    layoutIfNeeded();
    return true;
}

// ---- Moving a row by its handle --------------------------------------------

bool TableView::canMove(const IndexPath& indexPath)
{
    auto ds = dataSource();
    return ds && isValid(indexPath) && ds->canMoveRow(*this, indexPath);
}

std::optional<IndexPath> TableView::indexPathForReorderedRow() const
{
    return m_reorder ? std::optional(m_reorder->from) : std::nullopt;
}

void TableView::beginReorder(const IndexPath& indexPath, double fingerY)
{
    auto cell = cellForRow(indexPath);
    if (!cell || !canMove(indexPath))
        return;
    double top = rectForRow(indexPath).minY();
    // The distance from the row's top to the finger is kept, so a row at 172 grabbed at 190 stays
    // 18 above the finger. The target starts as the row's own place, so letting go without moving
    // changes nothing.
    m_reorder = Reorder { indexPath, cell, fingerY - top, top, fingerY, indexPath };
    bringSubviewToFront(*cell);
}

void TableView::moveReorder(double fingerY)
{
    double height = m_reorder->cell->frame().height();
    m_reorder->fingerY = fingerY;
    // The row cannot leave the content: with 600 of content and a height of 44, its top stays
    // within 0 and 556.
    m_reorder->top = std::clamp(fingerY - m_reorder->grabOffset, 0.0, std::max(0.0, contentSize().height - height));
    m_reorder->target = reorderTarget(m_reorder->top);
    updateVisibleViews();
    placeReorderedViews();
    // One step is waiting at a time, so the scrolling does not speed up with the number of touch
    // events.
    if (m_reorder->autoScrolling)
        return;
    bool up = fingerY < bounds().minY() + kAutoScrollEdge && contentOffset().y > minimumContentOffset().y;
    bool down = fingerY > bounds().maxY() - kAutoScrollEdge && contentOffset().y < maximumContentOffset().y;
    if (!up && !down)
        return;
    m_reorder->autoScrolling = true;
    std::weak_ptr<Responder> weak = weak_from_this();
    ns::performAfterDelay(kAutoScrollInterval, [weak] {
        if (auto self = std::static_pointer_cast<TableView>(weak.lock()))
            self->autoScrollStep();
    });
}

void TableView::autoScrollStep()
{
    // The drag may have ended while the step was waiting.
    if (!m_reorder)
        return;
    // Must be cleared before moveReorder runs below, which then asks for the next step if the
    // finger is still near an edge.
    m_reorder->autoScrolling = false;
    // The finger stays where it is on the screen, so in the content it
    // moves as far as the table scrolls.
    double onScreen = m_reorder->fingerY - bounds().minY();
    double step = onScreen < kAutoScrollEdge             ? -kAutoScrollStep
        : onScreen > bounds().height() - kAutoScrollEdge ? kAutoScrollStep
                                                         : 0;
    double y = std::clamp(contentOffset().y + step, minimumContentOffset().y, maximumContentOffset().y);
    double moved = y - contentOffset().y;
    // Zero when the finger has left the edge or the content ends here; no further step is then
    // asked for.
    if (moved == 0)
        return;
    setContentOffset({ contentOffset().x, y });
    // Scrolling lays the table out, and a reload pending then drops the drag, so it is checked
    // again.
    if (m_reorder)
        moveReorder(m_reorder->fingerY + moved);
}

void TableView::endReorder(bool drop)
{
    // Callers make sure a drag is under way. It is cleared before the layout, which would
    // otherwise place the views around the dragged row again.
    auto reorder = std::exchange(m_reorder, std::nullopt);
    // A move that the data source does not allow falls through and the row goes back.
    if (drop && reorder->target != reorder->from && userMovesRow(reorder->from, reorder->target))
        return;
    // Back where it was.
    setNeedsLayout();
    layoutIfNeeded();
}

IndexPath TableView::reorderTarget(double top) const
{
    // The other rows as they would lie without the dragged one; the row
    // lands in the gap nearest to its top.
    const IndexPath& from = m_reorder->from;
    double height = m_sections[from.section].rowHeights[from.row];
    IndexPath best = from;
    double bestDistance = INFINITY;
    // Where a section's end meets the next one's start, its own section wins.
    auto consider = [&](IndexPath gap, double y) {
        double distance = std::abs(y - top);
        if (distance < bestDistance || (distance == bestDistance && gap.section == from.section)) {
            bestDistance = distance;
            best = gap;
        }
    };
    for (int s = 0; s < numberOfSections(); ++s) {
        const Section& sec = m_sections[s];
        int gap = 0;
        for (int r = 0; r < numberOfRows(s); ++r) {
            IndexPath row { s, r };
            // With three rows of 44 from 0 and the first one dragged, the others close up to 0 and
            // 44 and the end gap lies at 88. A dragged top of 30 is 30, 14 and 58 away from them,
            // so the row lands at index 1. Rows before the dragged one keep their tops.
            if (row != from)
                consider({ s, gap++ }, sec.rowTops[r] - (row > from ? height : 0));
        }
        double end = sec.rowTops.empty() ? sec.top + sec.headerHeight : sec.rowTops.back() + sec.rowHeights.back();
        // The gap after the last row, which is also the one place offered by an empty section. It
        // moves up when the dragged row was taken from this section or an earlier one.
        consider({ s, gap }, end - (from.section <= s ? height : 0));
    }
    return best;
}

void TableView::placeReorderedViews()
{
    const IndexPath& from = m_reorder->from;
    const IndexPath& target = m_reorder->target;
    double height = m_reorder->cell->frame().height();
    for (auto& [indexPath, cell] : m_visibleCells) {
        if (indexPath == from)
            continue;
        // The row's gap once the dragged row is out; from the target on,
        // the rows move down to make room.
        bool after = indexPath > from;
        IndexPath gap { indexPath.section, indexPath.row - (after && indexPath.section == from.section ? 1 : 0) };
        // With three rows of 44 and the first dragged to index 1, the second row has gap 0 and
        // moves up by 44. The third has gap 1, so the two shifts cancel and it stays.
        double shift = (gap >= target ? height : 0) - (after ? height : 0);
        Rect rect = rectForRow(indexPath);
        cell->setFrame({ rect.minX(), rect.minY() + shift, rect.width(), rect.height() });
    }
    for (int s = 0; s < numberOfSections(); ++s) {
        Section& sec = m_sections[s];
        auto shift = [&](bool footer) {
            // Tells whether a row at this place lies above the view: a footer has its own
            // section's rows above it, a header just those of earlier sections. Dragging a row
            // from section 0 to section 1 thus moves the footer of 0 and the header of 1 up, and
            // leaves the footer of 1 in place.
            auto before = [&](const IndexPath& ip) { return footer ? ip.section <= s : ip.section < s; };
            return (before(target) ? height : 0) - (before(from) ? height : 0);
        };
        for (bool footer : { false, true })
            if (auto& view = footer ? sec.footerView : sec.headerView) {
                Rect f = view->frame();
                // The shift is added to the current frame, so calling this twice without
                // updateVisibleViews in between would move the view twice.
                view->setFrame({ f.minX(), f.minY() + shift(footer), f.width(), f.height() });
            }
    }
    Rect f = m_reorder->cell->frame();
    // The dragged cell follows the finger instead of its gap.
    m_reorder->cell->setFrame({ f.minX(), m_reorder->top, f.width(), f.height() });
}

}  // namespace ui
