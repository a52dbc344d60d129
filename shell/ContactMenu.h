#pragma once
// What the about and help menus share: grey rows with a chevron, each with
// its own action; the hotline and feedback-mail rows; and the build
// information behind a 15-second press on the info label. Main thread only.

#include "platform/uikit/TableView.h"
#include "shell/AppViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ui {
class Label;
}

class ContactMenu : public AppViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr double kBuildInfoPressSeconds = 15;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void backActio();

    // ui::TableViewDataSource, ui::TableViewDelegate
    int numberOfRows(ui::TableView&, int) override { return int(m_rows.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return 40; }
    void didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath) override;

    std::vector<std::string> rowTitles() const;
    const std::shared_ptr<ui::TableView>& aboutTableView() const { return m_aboutTableView; }

protected:
    using Row = std::pair<std::string, std::function<void()>>;
    ContactMenu(std::string layoutName, std::vector<Row> rows);

    static Row hotlineRow();
    static Row feedbackMailRow();
    // Pushes on `menu`'s stack when tapped (the menu is built by then).
    static Row mingleRow(ContactMenu* menu);
    void deselect();

private:
    std::vector<Row> m_rows;
    std::shared_ptr<ui::TableView> m_aboutTableView;
    std::shared_ptr<ui::Label> m_infolabel;
};
