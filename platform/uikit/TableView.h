#pragma once
// A list of rows in sections over a scroll view, asked of its data source
// and delegate the way the platform asks: on reload the numbers of sections
// and rows and every row's height; at layout a cell for each row that is in
// view, and only those. Cells that scroll out go to a reuse pool by their
// identifier, where dequeueReusableCell finds them.
//
// Inserting and deleting rows expects the data source to have changed
// already; counts that do not add up are logged and the table reloads.
//
// Deleting by hand, as on the platform: outside editing mode a swipe to the
// left on a row the data source can edit, with the delete style, shows the
// delete button on that row (the table counts as editing meanwhile); in
// editing mode the row's red minus does. The button commits the delete
// through the data source; any other touch on the table, a reload or a
// change of mode takes it away.
//
// Moving by hand: in editing mode a row the data source can move shows a
// reorder handle; a finger on it drags the row, which follows the finger
// while the other rows make room where it would land. On release the data
// source's moveRow is told from and to (nothing when it lands where it
// was) and the table takes the new order. The finger does not scroll the
// table meanwhile; held near its top or bottom edge, the table scrolls on
// by itself and the row goes with it.

#include "platform/uikit/IndexPath.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/TableViewCell.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class GestureRecognizer;
class TableView;

enum class TableViewRowAnimation { None, Fade, Right, Left, Top, Bottom, Automatic };

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSections(TableView&) { return 1; }
    virtual int numberOfRows(TableView&, int section) = 0;
    virtual std::shared_ptr<TableViewCell> cellForRow(TableView&, const IndexPath&) = 0;
    virtual std::string titleForHeader(TableView&, int section) { return {}; }
    virtual std::string titleForFooter(TableView&, int section) { return {}; }
    // Rows that can be deleted (or inserted) say so here: unlike the
    // platform, the table cannot see whether commitEditingStyle is
    // overridden, so by default no row is editable.
    virtual bool canEditRow(TableView&, const IndexPath&) { return false; }
    virtual void commitEditingStyle(TableView&, TableViewCellEditingStyle, const IndexPath&) {}
    virtual bool canMoveRow(TableView&, const IndexPath&) { return false; }
    virtual void moveRow(TableView&, const IndexPath& from, const IndexPath& to) {}
};

class TableViewDelegate : public ScrollViewDelegate {
public:
    // No answer: the table's own height.
    virtual std::optional<double> heightForRow(TableView&, const IndexPath&) { return std::nullopt; }
    virtual std::optional<double> heightForHeader(TableView&, int section) { return std::nullopt; }
    virtual std::optional<double> heightForFooter(TableView&, int section) { return std::nullopt; }
    virtual std::shared_ptr<View> viewForHeader(TableView&, int section) { return nullptr; }
    virtual std::shared_ptr<View> viewForFooter(TableView&, int section) { return nullptr; }
    virtual void willDisplayCell(TableView&, TableViewCell&, const IndexPath&) {}
    virtual void didSelectRow(TableView&, const IndexPath&) {}
    virtual void didDeselectRow(TableView&, const IndexPath&) {}
    virtual TableViewCellEditingStyle editingStyleForRow(TableView&, const IndexPath&)
    {
        return TableViewCellEditingStyle::Delete;
    }
    virtual std::string titleForDeleteConfirmationButton(TableView&, const IndexPath&) { return "删除"; }
};

class TableView : public ScrollView {
public:
    enum class Style { Plain, Grouped };
    enum class SeparatorStyle { None, SingleLine };
    enum class ScrollPosition { None, Top, Middle, Bottom };

    explicit TableView(Rect frame = {}, Style style = Style::Plain);
    ~TableView() override;

    Style style() const { return m_style; }
    std::shared_ptr<TableViewDataSource> dataSource() const { return m_dataSource.lock(); }
    void setDataSource(std::weak_ptr<TableViewDataSource> dataSource);
    std::shared_ptr<TableViewDelegate> tableDelegate() const { return m_tableDelegate.lock(); }
    // Also the scroll view's delegate.
    void setDelegate(std::weak_ptr<TableViewDelegate> delegate);

    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double height);
    double sectionHeaderHeight() const { return m_sectionHeaderHeight; }
    void setSectionHeaderHeight(double height) { m_sectionHeaderHeight = height; }
    double sectionFooterHeight() const { return m_sectionFooterHeight; }
    void setSectionFooterHeight(double height) { m_sectionFooterHeight = height; }
    SeparatorStyle separatorStyle() const { return m_separatorStyle; }
    void setSeparatorStyle(SeparatorStyle style);
    const Color& separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(const Color& color);
    const std::shared_ptr<View>& tableHeaderView() const { return m_tableHeaderView; }
    void setTableHeaderView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& tableFooterView() const { return m_tableFooterView; }
    void setTableFooterView(std::shared_ptr<View> view);
    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool allows) { m_allowsSelection = allows; }

    // ---- Data ----------------------------------------------------------
    void reloadData();
    int numberOfSections() const { return static_cast<int>(m_sections.size()); }
    int numberOfRows(int section) const;
    // A cell from the pool, made ready for reuse; none when the pool has none.
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier);

    // ---- Geometry and cells --------------------------------------------
    Rect rectForRow(const IndexPath& indexPath) const;
    Rect rectForHeader(int section) const;
    std::optional<IndexPath> indexPathForRowAtPoint(Point p) const;
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell) const;
    // Only rows in view have cells.
    std::shared_ptr<TableViewCell> cellForRow(const IndexPath& indexPath) const;
    std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    void scrollToRow(const IndexPath& indexPath, ScrollPosition position, bool animated);

    // ---- Selection -----------------------------------------------------
    std::optional<IndexPath> indexPathForSelectedRow() const { return m_selected; }
    void selectRow(const IndexPath& indexPath, bool animated, ScrollPosition position = ScrollPosition::None);
    void deselectRow(const IndexPath& indexPath, bool animated);

    // ---- Changes -------------------------------------------------------
    void beginUpdates();
    void endUpdates();
    void insertRows(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
    void deleteRows(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);
    // Also while a swipe shows a row's delete button.
    bool isEditing() const { return m_editing || m_deleteConfirmationRow.has_value(); }
    void setEditing(bool editing, bool animated = false);
    // The row whose delete button shows.
    std::optional<IndexPath> indexPathForDeleteConfirmation() const { return m_deleteConfirmationRow; }
    // What the user's delete (or insert) and drag of a row do; false when
    // the data source does not allow it.
    bool userCommitsEditing(const IndexPath& indexPath);
    bool userMovesRow(const IndexPath& from, const IndexPath& to);

    void layoutSubviews() override;
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void touchesCancelled(const std::vector<Touch>& touches) override;

    // The row being dragged by its reorder handle.
    std::optional<IndexPath> indexPathForReorderedRow() const;

protected:
    void contentOffsetDidChange() override;

private:
    struct Section {
        double top { 0 };
        double headerHeight { 0 };
        double footerHeight { 0 };
        std::vector<double> rowTops;
        std::vector<double> rowHeights;
        std::shared_ptr<View> headerView;  // while in view
        std::shared_ptr<View> footerView;
    };

    void reloadNow();
    void measure(std::vector<int> counts);
    void placeTableHeaderAndFooter();
    void updateVisibleViews();
    void enqueue(std::shared_ptr<TableViewCell> cell);
    std::shared_ptr<View> makeHeaderView(int section, bool footer);
    void applyUpdates();
    bool isValid(const IndexPath& indexPath) const;
    void selectByUser(const IndexPath& indexPath);
    TableViewCellEditingStyle editingStyleFor(const IndexPath& indexPath);
    void prepareEditing(TableViewCell& cell, const IndexPath& indexPath, bool animated = false);
    bool swipeShouldBegin(GestureRecognizer& swipe);
    void showDeleteConfirmation(const IndexPath& indexPath);
    void hideDeleteConfirmation();
    void deleteConfirmed();
    bool canMove(const IndexPath& indexPath);
    void beginReorder(const IndexPath& indexPath, double fingerY);
    void moveReorder(double fingerY);
    void endReorder(bool drop);
    // One step of the scrolling while the finger is held at an edge.
    void autoScrollStep();
    // Where the dragged row would land with its top at `top`.
    IndexPath reorderTarget(double top) const;
    // The dragged row under the finger, the others moved to make room.
    void placeReorderedViews();

    Style m_style;
    std::weak_ptr<TableViewDataSource> m_dataSource;
    std::weak_ptr<TableViewDelegate> m_tableDelegate;
    double m_rowHeight { 44 };
    double m_sectionHeaderHeight { 22 };
    double m_sectionFooterHeight { 22 };
    SeparatorStyle m_separatorStyle { SeparatorStyle::SingleLine };
    Color m_separatorColor { Color::fromRGB(0xC8C7CC) };
    std::shared_ptr<View> m_tableHeaderView;
    std::shared_ptr<View> m_tableFooterView;
    bool m_allowsSelection { true };
    bool m_editing { false };

    std::vector<Section> m_sections;
    bool m_needsReload { true };
    std::map<IndexPath, std::shared_ptr<TableViewCell>> m_visibleCells;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> m_reusePool;
    std::optional<IndexPath> m_selected;
    std::optional<IndexPath> m_touchedRow;
    std::optional<IndexPath> m_deleteConfirmationRow;
    struct Reorder {
        IndexPath from;
        std::shared_ptr<TableViewCell> cell;
        double grabOffset { 0 };  // the finger below the row's top
        double top { 0 };  // the dragged row's top now
        double fingerY { 0 };
        IndexPath target;
        bool autoScrolling { false };
    };
    std::optional<Reorder> m_reorder;

    int m_updateDepth { 0 };
    std::vector<IndexPath> m_pendingDeletes;
    std::vector<IndexPath> m_pendingInserts;
};

}  // namespace ui
