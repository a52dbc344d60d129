#pragma once
// The watch list on its own screen, pushed from the home screens: the
// quotes of the stored codes (at most ten, changed on the detail screen) in
// MarketCell rows, kept live by the quote feed subscribed to those codes.
// Back from the detail screen, codes removed there disappear without a new
// request, and codes added there are loaded. Main thread only.

#include "AFLib/AFMarketSelfCodeDataDelegate.h"
#include "AFLib/AFQuote.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/TableView.h"
#include "shell/AppViewController.h"

#include <memory>

namespace ui {
class ImageView;
class ScrollView;
class View;
}
class MarketDetailView;
class SVWaitingView;

class MarketSelfView : public AppViewController,
                       public AFMarketSelfCodeDataDelegate,
                       public ui::TableViewDataSource,
                       public ui::TableViewDelegate {
public:
    static constexpr const char* kLayoutName = "MarketSelfView_iPhone";
    static constexpr double kShortListHeight = 416;

    MarketSelfView();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // A full load of the watch list, then a new subscription.
    void refreshData();
    void udpStart();
    void udpEnd();
    void backActio();

    // AFMarketSelfCodeDataDelegate
    void marketSelfCodeDataLoadEnd() override;

    // ui::TableViewDataSource, ui::TableViewDelegate
    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeader(ui::TableView& table, int section) override;
    std::shared_ptr<ui::View> viewForHeader(ui::TableView& table, int section) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath) override;

    // ---- State, for tests
    // The rows shown (the quote service's watch-list rows).
    const std::vector<AFQuote>& customCodeListArray() const;
    bool isLoadDataEnd() const { return m_loadDataEnd; }
    bool isGoDetailView() const { return m_isGoDetailView; }
    const std::shared_ptr<SVWaitingView>& svWaitingView() const { return m_svWaitingView; }
    const std::shared_ptr<MarketDetailView>& marketDetailView() const { return m_marketDetailView; }
    const std::shared_ptr<ui::TableView>& codeListTableView() const { return m_codeListTableView; }

private:
    void initView();

    bool m_loadDataEnd { true };
    bool m_isGoDetailView { false };
    bool m_isShowing { false };
    ns::Value m_tempDict;
    std::shared_ptr<SVWaitingView> m_svWaitingView;
    std::shared_ptr<MarketDetailView> m_marketDetailView;

    std::shared_ptr<ui::ScrollView> m_codeScrollView;
    std::shared_ptr<ui::TableView> m_codeListTableView;
    std::shared_ptr<ui::View> m_tableHeadView1;
    std::shared_ptr<ui::ImageView> m_tableHeadView1ItemSeparator;
};
