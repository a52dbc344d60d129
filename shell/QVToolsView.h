#pragma once
// The tools menu of the home menu: "投资消费" (the calculator page) and
// "汇率换算" (the currency converter), one per section. Main thread only.

#include "platform/uikit/TableView.h"
#include "platform/uikit/ViewController.h"

#include <memory>

class QVToolsView : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    QVToolsView();

    void viewDidLoad() override;
    void backBtn();

    // ui::TableViewDataSource, ui::TableViewDelegate
    int numberOfSections(ui::TableView&) override { return 2; }
    int numberOfRows(ui::TableView&, int) override { return 1; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeader(ui::TableView&, int section) override { return section == 0 ? 20 : 0; }
    std::optional<double> heightForFooter(ui::TableView&, int) override { return 0; }
    void didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath) override;

    const std::shared_ptr<ui::TableView>& tableView() const { return m_tableView; }

private:
    std::shared_ptr<ui::TableView> m_tableView;
};
