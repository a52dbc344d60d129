#pragma once
// The holdings history of the gold ETF or the silver ETF from the news XML
// server: date, current value, previous value and change, as sent. Two
// buttons switch the metal (a bar moves under the chosen one) and load its
// list; coming back to the screen shows the list as it was left. A failed
// load keeps the rows shown. Main thread only.

#include "platform/foundation/Value.h"
#include "platform/uikit/TableView.h"
#include "shell/AppViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {
class Button;
}

class QVEtf : public AppViewController,
              public ui::TableViewDataSource,
              public ui::TableViewDelegate {
public:
    static constexpr const char* kLayoutName = "QVEtf_iPhone";
    static constexpr const char* kAdvertKey = "etf_right";
    static constexpr const char* kReuseIdentifier = "QVEtfCellIdentifier";
    static constexpr double kRowHeight = 44;
    static constexpr int kGold = 1;
    static constexpr int kSilver = 2;
    static constexpr int kFirstLabelTag = 100011;

    QVEtf();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void changeAction(const ui::Button& sender);
    void refreshStatusView();
    void refreshData();
    void appAdvertCheck();
    void advertButAction();
    void backActio();
    // Fills the list of the metal whose document this is.
    void listArrayXmlParser(int metal, std::string_view xml);
    static std::string documentUrl(int metal);

    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return kRowHeight; }
    std::optional<double> heightForHeader(ui::TableView&, int) override;
    std::shared_ptr<ui::View> viewForHeader(ui::TableView&, int) override;

    int type() const { return m_type; }
    // The rows shown: the selected metal's list as of the last reply.
    const std::vector<ns::Value>& listArray() const { return m_listArray; }
    const std::vector<ns::Value>& goldListArray() const { return m_goldListArray; }
    const std::vector<ns::Value>& silverListArray() const { return m_silverListArray; }
    const std::shared_ptr<ui::Button>& goldBut() const { return m_goldBut; }
    const std::shared_ptr<ui::Button>& silverBut() const { return m_silverBut; }
    const std::shared_ptr<ui::View>& statusView() const { return m_statusView; }
    const std::shared_ptr<ui::Button>& advertBut() const { return m_advertBut; }
    const std::shared_ptr<ui::TableView>& listTableView() const { return m_listTableView; }

private:
    int m_type { kGold };
    std::vector<ns::Value> m_goldListArray;
    std::vector<ns::Value> m_silverListArray;
    std::vector<ns::Value> m_listArray;
    ns::Value m_advertDict;
    std::shared_ptr<ui::Button> m_goldBut;
    std::shared_ptr<ui::Button> m_silverBut;
    std::shared_ptr<ui::View> m_statusView;
    std::shared_ptr<ui::Button> m_advertBut;
    std::shared_ptr<ui::TableView> m_listTableView;
};
