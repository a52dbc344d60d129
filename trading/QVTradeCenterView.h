#pragma once
// The products tab: the chosen exchange's products with their buy, sell,
// high and low prices, which each row takes from the price poll. A row's
// buy or sell button opens the order ticket for a market open of that
// product and side. The product list is the one of the exchange logged in
// to, taken again when the tab shows after a login on another exchange.

#include "platform/uikit/TableView.h"
#include "trading/QVTradeTabView.h"

#include <memory>
#include <string>
#include <vector>

class QVTradeOpenCloseView;

class QVTradeCenterView : public QVTradeTabView, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr const char* kLayoutName = "QVTradeCenterView_iPhone";
    static constexpr const char* kTitle = "交易";
    static constexpr double kRowHeight = 82;

    QVTradeCenterView();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void destroy() override;

    // A row's buy (0) or sell (1) button.
    void qvTradeCenterCellBuySell(int side, const std::string& code);

    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return kRowHeight; }

    const std::vector<std::string>& codeArray() const { return m_codeArray; }
    const std::shared_ptr<ui::TableView>& listTableView() const { return m_listTableView; }
    // The order ticket, once a button opened it.
    const std::shared_ptr<QVTradeOpenCloseView>& openCloseView() const { return m_openCloseView; }

private:
    void takeProducts();

    std::vector<std::string> m_codeArray;
    std::shared_ptr<ui::TableView> m_listTableView;
    std::shared_ptr<QVTradeOpenCloseView> m_openCloseView;
};
