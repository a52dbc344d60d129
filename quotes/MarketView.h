#pragma once
// The quotes tab: the quote list of one market at a time. The market comes
// from a top bar of ten quick buttons or a slide-in panel of 26; the list
// is loaded through AFMarketNetData, shown in MarketCell rows 640 points
// wide (scrolling sideways), and kept live by the quote feed subscribed to
// that market. A row opens its quote's detail screen. A banner shows
// important live news-flash items for 8 seconds.
//
// The rows on screen always belong to the market whose name is shown: a
// market chosen while another loads is loaded at once (the older reply is
// not shown), and the table is emptied while a market other than the shown
// one loads. Main thread only.

#include "AFLib/AFMarketListDataDelegate.h"
#include "AFLib/AFQuote.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/Geometry.h"
#include "platform/uikit/TableView.h"
#include "quotes/MarketScreen.h"
#include "shell/AppViewController.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace ns {
struct Notification;
}
namespace ui {
class Button;
class Control;
class ImageView;
class Label;
class ScrollView;
class View;
}
class MarketDetailView;
class SVWaitingView;

class MarketView : public AppViewController,
                   public MarketScreen,
                   public AFMarketListDataDelegate,
                   public ui::TableViewDataSource,
                   public ui::TableViewDelegate {
public:
    static constexpr const char* kLayoutName = "MarketView_iPhone";
    static constexpr const char* kDefaultExcode = "JZCEC";
    static constexpr int kPanelButtonCount = 26;
    static constexpr double kButtonWidth = 80;
    static constexpr double kBannerSeconds = 8;

    MarketView();
    ~MarketView() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Only stores the market; the next appearance loads it.
    void marketDataLoadWithExcode(const std::string& excode) override;
    // Shows the market's name and loads its list.
    void kindDateLoadWithExcode(const std::string& excode);
    void udpStart();
    // The screen as a user of the quote feed: the start-up, which ends the
    // feed when another tab is chosen, knows it as its view controller.
    const void* feedUser() const { return static_cast<const ui::ViewController*>(this); }

    // AFMarketListDataDelegate
    void marketListDataLoadEnd() override;
    void marketSelfCodeDataLoadEnd() override;

    // Actions of the top bar, the panel and the buttons.
    void typeButAction(ui::Control& sender);
    void kindButAction(ui::Control& sender);
    void showkindTypeWithType(const std::string& type);
    void navButAction();
    void handleSwipe();
    void listViewShow();
    void listViewClose();
    void handanClick();
    void shoutBill();
    void marketAdvertButAction();
    void marketNavAdvertButAction(ui::Control& sender);
    // Titles and shows the advert buttons whose record exists (nothing
    // calls it: the layout decides which buttons show).
    void appMarketAdvertCheck();

    // The live-flash banner.
    void handleEvent(const ns::Notification& notification);
    void newsShowAction();
    void newsDelayAction();
    void newsDelayHidden();

    // ui::TableViewDataSource, ui::TableViewDelegate
    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    std::optional<double> heightForHeader(ui::TableView& table, int section) override;
    std::shared_ptr<ui::View> viewForHeader(ui::TableView& table, int section) override;
    void didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath) override;

    // ---- State, for the screens that open this one and for tests
    const std::string& excode() const { return m_excode; }
    // The market whose rows the table shows; empty while none is.
    const std::string& shownExcode() const { return m_shownExcode; }
    bool isLoading() const { return m_isLoading; }
    bool isGoDetailView() const { return m_isGoDetailView; }
    int selectIndex() const { return m_selectIndex; }
    const std::vector<std::string>& kindButMarketArray() const { return m_kindButMarketArray; }
    const ns::Value& kindButMarketDict() const { return m_kindButMarketDict; }
    // The rows shown (the quote service's list of the shown market).
    const std::vector<AFQuote>& excodeListArray() const;
    const std::shared_ptr<SVWaitingView>& svWaitingView() const { return m_svWaitingView; }
    const std::shared_ptr<MarketDetailView>& marketDetailView() const { return m_marketDetailView; }
    const std::shared_ptr<ui::ImageView>& selectTitleUIImageView() const { return m_selectTitleUIImageView; }
    const std::shared_ptr<ui::ScrollView>& butScrollView() const { return m_butScrollView; }
    const std::shared_ptr<ui::ScrollView>& navScrollView() const { return m_navScrollView; }
    const std::shared_ptr<ui::TableView>& kindListTableView() const { return m_kindListTableView; }
    const std::shared_ptr<ui::Label>& kindNameLab() const { return m_kindNameLab; }
    const std::shared_ptr<ui::View>& newsUIView() const { return m_newsUIView; }
    const std::shared_ptr<ui::Label>& newsTile() const { return m_newsTile; }
    std::shared_ptr<ui::Button> kindBut(int number) const;

private:
    void initView();
    void initMarketKind();
    void initKindsScrollView();
    void setNewsTypeButtonPointer();
    void setNewsTypeButtonPointerWithKind();
    void loadEnded();
    bool watchListChanged() const;
    std::shared_ptr<MarketView> self();

    std::string m_excode;
    // The market of the load in flight, and of the rows on screen.
    std::string m_loadingExcode;
    std::string m_shownExcode;
    bool m_isLoading { false };
    bool m_isGoDetailView { false };
    bool m_isShowing { false };
    ns::Value m_kindButMarketDict = ns::Value::object();
    std::vector<std::string> m_kindButMarketArray;
    int m_selectIndex { 0 };
    double m_xOffset { 10 };
    ns::Value m_tempDict;
    std::string m_lastNewsId;
    std::string m_lastNewsTitle;
    std::string m_lastNewsTime;
    ns::RunLoop::TimerId m_newsHideTimer { 0 };
    ui::Rect m_bannerFrame;
    ns::Value m_advertDict;
    ns::Value m_advertNavT1Dict;
    ns::Value m_advertNavT2Dict;

    std::shared_ptr<SVWaitingView> m_svWaitingView;
    std::shared_ptr<MarketDetailView> m_marketDetailView;
    std::shared_ptr<ui::ViewController> m_kaihuView;
    std::shared_ptr<ui::ImageView> m_selectTitleUIImageView;

    // Outlets
    std::shared_ptr<ui::ScrollView> m_navScrollView;
    std::shared_ptr<ui::View> m_navView;
    std::array<std::shared_ptr<ui::Button>, kPanelButtonCount> m_kindButs;
    std::shared_ptr<ui::ScrollView> m_butScrollView;
    std::shared_ptr<ui::ImageView> m_navUIImageView;
    std::shared_ptr<ui::Button> m_navBut;
    std::shared_ptr<ui::Label> m_kindNameLab;
    std::shared_ptr<ui::ScrollView> m_kindScrollView;
    std::shared_ptr<ui::TableView> m_kindListTableView;
    std::shared_ptr<ui::View> m_tableHeadView1;
    std::shared_ptr<ui::ImageView> m_tableHeadView1ItemSeparator;
    std::shared_ptr<ui::Button> m_marketAdvertBut;
    std::shared_ptr<ui::Button> m_marketNavT1AdvertBut;
    std::shared_ptr<ui::Button> m_marketNavT2AdvertBut;
    std::shared_ptr<ui::View> m_newsUIView;
    std::shared_ptr<ui::Label> m_newsTile;
    std::shared_ptr<ui::Button> m_newsBut;
};
