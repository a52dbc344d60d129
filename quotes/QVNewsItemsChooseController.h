#pragma once
// The news column chooser: a table in editing mode with the shown columns
// above and the hidden ones below, between which columns are dragged (the
// first shown column stays where it is); a row's red minus and "删除"
// take its column off the screen, out of both lists. Save keeps the
// arrangement in the user defaults, where the news bar reads it; back
// leaves it as it was.
// Main thread only.

#include "platform/foundation/Value.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/ViewController.h"

#include <memory>

class QVNewsItemsChooseController : public ui::ViewController,
                                    public ui::TableViewDataSource,
                                    public ui::TableViewDelegate {
public:
    static constexpr const char* kLayoutName = "QVNewsItemsChooseController";
    static constexpr const char* kShownKey = "QV_NEWS_COLUMNS_SHOWN";
    static constexpr const char* kHiddenKey = "QV_NEWS_COLUMNS_HIDDEN";

    // The saved arrangement, checked against the known columns (unknown and
    // repeated keys dropped; a known column in neither list joins the hidden
    // ones); the fixed fifteen and none hidden when nothing usable is saved.
    static ns::Value shownColumns();
    static ns::Value hiddenColumns();
    static void saveColumns(const ns::Value& shown, const ns::Value& hidden);

    QVNewsItemsChooseController();

    void viewDidLoad() override;
    void backBtn();
    void save();

    // ui::TableViewDataSource, ui::TableViewDelegate
    int numberOfSections(ui::TableView&) override { return 2; }
    int numberOfRows(ui::TableView& table, int section) override;
    std::string titleForHeader(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    bool canEditRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    ui::TableViewCellEditingStyle editingStyleForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    bool canMoveRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    void commitEditingStyle(ui::TableView& table, ui::TableViewCellEditingStyle style,
        const ui::IndexPath& indexPath) override;
    void moveRow(ui::TableView& table, const ui::IndexPath& from, const ui::IndexPath& to) override;

    const ns::Value& newsItemsArray() const { return m_newsItemsArray; }
    const ns::Value& newsUnchooseItemsArray() const { return m_newsUnchooseItemsArray; }
    const std::shared_ptr<ui::TableView>& itemsTableView() const { return m_itemsTableView; }

private:
    ns::Value& listOf(int section) { return section == 0 ? m_newsItemsArray : m_newsUnchooseItemsArray; }
    static bool isFixed(const ui::IndexPath& indexPath) { return indexPath.section == 0 && indexPath.row == 0; }

    ns::Value m_newsItemsArray = ns::Value::array();
    ns::Value m_newsUnchooseItemsArray = ns::Value::array();
    std::shared_ptr<ui::TableView> m_itemsTableView;
};
