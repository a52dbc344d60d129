#pragma once
// One brand's gold prices: the brand name as title and a table of products
// under a grey column header, reloaded from the tools server every time
// the screen appears. A failed load keeps the rows shown. Main thread only.

#include "platform/foundation/ValueFwd.h"
#include "platform/uikit/TableView.h"
#include "shell/AppViewController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Label;
}

class QVGoldPriceList : public AppViewController,
                        public ui::TableViewDataSource,
                        public ui::TableViewDelegate {
public:
    static constexpr const char* kLayoutName = "QVGoldPriceList_iPhone";
    static constexpr double kRowHeight = 52;

    QVGoldPriceList();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void goldId(const std::string& goldId, const std::string& goldName);
    void refreshData();
    void backActio();
    // The brand's price page; the id is percent-encoded.
    static std::string priceListUrl(const std::string& goldId);

    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return kRowHeight; }
    std::optional<double> heightForHeader(ui::TableView&, int) override;
    std::shared_ptr<ui::View> viewForHeader(ui::TableView&, int) override;

    const std::string& goldName() const { return m_goldName; }
    const std::vector<ns::Value>& listArray() const { return m_listArray; }
    const std::shared_ptr<ui::Label>& titleLab() const { return m_titleLab; }
    const std::shared_ptr<ui::TableView>& listTableView() const { return m_listTableView; }

private:
    std::string m_goldId;
    std::uint64_t m_load { 0 };  // the latest price request
    std::string m_goldName;
    std::vector<ns::Value> m_listArray;
    std::shared_ptr<ui::Label> m_titleLab;
    std::shared_ptr<ui::TableView> m_listTableView;
};
