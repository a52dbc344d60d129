#pragma once
// The jewellery brands whose gold retail prices the tools server publishes,
// loaded once per screen object; a tap on a brand pushes its price list
// (one list screen, reused). The "ADVERT_GOLD_PRICE" advert shows as a
// button when configured. Main thread only.

#include "platform/foundation/Value.h"
#include "platform/uikit/TableView.h"
#include "shell/AppViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Button;
}
class QVGoldPriceList;

class QVGoldPriceView : public AppViewController,
                        public ui::TableViewDataSource,
                        public ui::TableViewDelegate {
public:
    static constexpr const char* kLayoutName = "QVGoldPriceView_iPhone";
    static constexpr const char* kPageName = "GoldPrice";
    static constexpr const char* kAdvertKey = "ADVERT_GOLD_PRICE";
    static constexpr const char* kReuseIdentifier = "QVGoldPriceViewTableIdentifier";
    static constexpr double kRowHeight = 48;

    QVGoldPriceView();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void initloaddata();
    void appAdvertCheck();
    void advertButAction();
    void backActio();
    static std::string brandListUrl();

    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView&, const ui::IndexPath&) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return kRowHeight; }
    void didSelectRow(ui::TableView&, const ui::IndexPath&) override;

    const std::vector<ns::Value>& goldArray() const { return m_goldArray; }
    const std::shared_ptr<QVGoldPriceList>& listview() const { return m_listview; }
    const std::shared_ptr<ui::TableView>& goldTableView() const { return m_goldTableView; }
    const std::shared_ptr<ui::Button>& advertBut() const { return m_advertBut; }

private:
    std::vector<ns::Value> m_goldArray;
    ns::Value m_advertDict;
    std::shared_ptr<QVGoldPriceList> m_listview;
    std::shared_ptr<ui::TableView> m_goldTableView;
    std::shared_ptr<ui::Button> m_advertBut;
};
