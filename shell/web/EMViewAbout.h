/*
 * The screen serves its own table, so the fixed row count and height here work together with the
 * cells and taps handled in the source file.
 */
#pragma once
// About the app: the version and two rows, the feature introduction and
// the terms of service, each opening its page.

#include "platform/uikit/TableView.h"
#include "shell/AppViewController.h"

namespace ui {
class Label;
}

class EMViewAbout : public AppViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    // Marks the cells for reuse; dequeuing and creating must use the same string, or no cell would
    // ever be found again.
    static constexpr const char* kCellIdentifier = "kAboutTableCelldentifier";

    EMViewAbout();
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    // The section number is ignored, so every section would report the same two rows.
    int numberOfRows(ui::TableView&, int) override { return 2; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return 40; }
    void didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath) override;

    const std::shared_ptr<ui::Label>& versionLab() const { return m_versionLab; }
    const std::shared_ptr<ui::TableView>& tableView() const { return m_tableView; }

private:
    // Both outlets may be null, and the code tests them before use.
    std::shared_ptr<ui::Label> m_versionLab;
    std::shared_ptr<ui::TableView> m_tableView;
};
