#pragma once
// The quotes tab: the public quote list of the exchange's market ("TJPME")
// through the market data service, in quote rows 640 points wide that
// scroll sideways. The rows follow the live quote feed while the tab shows:
// it subscribes to the market's list pushes after each load and on every
// appearance, and ends the subscription when it hides. A row opens the
// quote's detail screen (made once and kept). A load that yields no list
// keeps the rows shown and subscribes nothing.

#include "AFLib/AFMarketListDataDelegate.h"
#include "AFLib/AFQuote.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/TableView.h"
#include "trading/QVTradeTabView.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {
class Label;
class ScrollView;
class View;
}  // namespace ui
class MarketDetailView;

class QVTradeMarketView : public QVTradeTabView,
                          public AFMarketListDataDelegate,
                          public ui::TableViewDataSource,
                          public ui::TableViewDelegate {
public:
    static constexpr const char* kLayoutName = "QVTradeMarketView_iPhone";
    static constexpr const char* kTitle = "行情";
    static constexpr double kRowHeight = 44;
    static constexpr double kHeaderHeight = 44;
    static constexpr double kListWidth = 640;
    static constexpr double kShortPhoneCut = 88;

    QVTradeMarketView();

    // The market to show, stored before the view loads.
    void initKindKeyFromTrade(const std::string& kind) { m_kindKey = kind; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void kindDateLoadWithKindKey(const std::string& kind);
    // Loads the shown market again.
    void kindDateLoadFromNavWithKindKey() { kindDateLoadWithKindKey(m_kindKey); }
    void udpStart();

    void marketListDataLoadEnd() override;

    int numberOfRows(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return kRowHeight; }
    std::optional<double> heightForHeader(ui::TableView&, int) override { return kHeaderHeight; }
    std::shared_ptr<ui::View> viewForHeader(ui::TableView&, int) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath) override;

    const std::string& kindKey() const { return m_kindKey; }
    // The rows shown: the market data service's list once a load brought one.
    const std::vector<AFQuote>& kindListArray() const;
    const std::shared_ptr<ui::TableView>& kindListTableView() const { return m_kindListTableView; }
    const std::shared_ptr<MarketDetailView>& marketDetailView() const { return m_marketDetailView; }

private:
    void initView();

    std::string m_kindKey { "TJPME" };
    bool m_hasList { false };
    bool m_isShowing { false };
    ns::Value m_tempDict;
    std::shared_ptr<MarketDetailView> m_marketDetailView;

    std::shared_ptr<ui::Label> m_kindNameLab;
    std::shared_ptr<ui::ScrollView> m_kindScrollView;
    std::shared_ptr<ui::TableView> m_kindListTableView;
    std::shared_ptr<ui::View> m_tableHeadView1;
    std::shared_ptr<ui::View> m_tableHeadView1ItemSeparator;
};
