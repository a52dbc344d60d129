#pragma once
// The feedback menu: call the hotline, mail the support mailbox, or write
// feedback in the form; a button rates the app in the store. Holding the
// version line for 11 seconds shows the build information. Main thread only.

#include "platform/foundation/Value.h"
#include "platform/uikit/TableView.h"
#include "shell/AppViewController.h"

#include <memory>

namespace ui {
class Label;
}

class QVFeedBack : public AppViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr const char* kStoreItem = "000000";
    static constexpr long long kBuildInfoHoldSeconds = 11;

    QVFeedBack();

    void viewDidLoad() override;
    void backActio();
    void appstore();
    void infoStartAction();
    void infoEndAction();

    // ui::TableViewDataSource, ui::TableViewDelegate
    int numberOfRows(ui::TableView&, int) override { return int(m_aboutArray.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return 52; }
    void didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath) override;

    const std::shared_ptr<ui::TableView>& aboutTableView() const { return m_aboutTableView; }

private:
    ns::Value m_aboutArray;
    long long m_infoDownTime { 0 };
    std::shared_ptr<ui::TableView> m_aboutTableView;
    std::shared_ptr<ui::Label> m_versionLab;
};
