#pragma once
// The "share to" list: one row per platform with its name and icon. A tap
// starts that platform's own road (a login when needed, then the edit
// screen) or, when the UI delegate asks for direct sharing, posts the
// prepared content at once. Main thread only.

#include "platform/uikit/TableView.h"
#include "platform/uikit/ViewController.h"
#include "social/CVSShareScreenHost.h"
#include "social/CVSViewControllerFactory.h"

#include <memory>
#include <string>
#include <vector>

class CVSShareListController : public ui::ViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate,
                               public CVSocialShareListScreen {
public:
    // Lists the configured platforms until setAllSnsArray says otherwise.
    explicit CVSShareListController(std::shared_ptr<CVSShareScreenHost> host);

    // Keeps, in order, the names the platform table knows and does not hide
    // (a group of names counts as its names).
    void setAllSnsArray(CVSocialPlatformNames names) override;
    const std::vector<std::string>& allSnsArray() const { return m_allSnsArray; }

    void viewDidLoad() override;
    // On a tablet the panel takes the configured size.
    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) const override;
    // The bar is styled again for its new size.
    void didRotateFromInterfaceOrientation(ui::InterfaceOrientation fromOrientation) override;

    const std::shared_ptr<ui::TableView>& tableView() const { return m_tableView; }

    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return 43.0; }
    std::optional<double> heightForHeader(ui::TableView&, int) override { return 10.0; }
    std::shared_ptr<ui::View> viewForHeader(ui::TableView&, int section) override;
    void didSelectRow(ui::TableView&, const ui::IndexPath&) override;

private:
    std::shared_ptr<CVSShareScreenHost> m_host;
    std::vector<std::string> m_allSnsArray;
    std::shared_ptr<ui::TableView> m_tableView;
};
