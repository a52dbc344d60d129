#pragma once
// The account page of the logged-in community user: the avatar and name,
// the password, and logout. The name and password rows open their edit
// screens modally; logout asks first ("是否要退出登录?") and then forgets
// every credential (AccountSession) and leaves the page.

#include "platform/uikit/ActionSheet.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/ViewController.h"

#include <memory>
#include <string>
#include <vector>

class M0001AccountView : public ui::ViewController,
                         public ui::TableViewDataSource,
                         public ui::TableViewDelegate,
                         public ui::ActionSheetDelegate {
public:
    explicit M0001AccountView(std::string layoutName = "M0001AccountView");

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void showUIActionSheet();
    void logoutAction();
    // Another login (the login screen).
    void accountAction();

    int numberOfSections(ui::TableView&) override { return 3; }
    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& path) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath& path) override;
    std::optional<double> heightForHeader(ui::TableView&, int) override { return 20; }
    void didSelectRow(ui::TableView& table, const ui::IndexPath& path) override;
    void actionSheetClickedButtonAtIndex(ui::ActionSheet&, int buttonIndex) override;

private:
    std::shared_ptr<ui::TableView> m_listTableView;
    std::vector<std::vector<std::string>> m_sections;
};
