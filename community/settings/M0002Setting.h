#pragma once
// The notification settings table: one row telling whether the app's
// notifications are on and where the system settings change them, and the
// account button ("我" when a community user is logged in, else "账号").

#include "platform/uikit/TableView.h"
#include "platform/uikit/ViewController.h"

namespace ui {
class Button;
}

class M0002Setting : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    explicit M0002Setting(std::string layoutName = "M0002Setting");

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // The account page when logged in, else the login.
    void accountButAction();

    int numberOfSections(ui::TableView&) override { return 2; }
    int numberOfRows(ui::TableView&, int section) override { return section == 0 ? 1 : 0; }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath& path) override;
    std::optional<double> heightForHeader(ui::TableView&, int) override { return 20; }

private:
    std::shared_ptr<ui::Button> m_accountBut;
    std::shared_ptr<ui::TableView> m_listTableView;
};
