#pragma once
// The home menu: one long page with the notice line, twelve feature
// buttons, the top news, today's reminders and three one-line text adverts.
// Its content is one signed request to the data server's home composite
// news at load; the reminder area and the page grow with the reminders.
// Nothing in the app opens it yet; the shared advert and article actions
// live in SharedActions, not here. Main thread only.

#include "platform/foundation/Value.h"
#include "platform/uikit/Geometry.h"
#include "platform/uikit/TableView.h"
#include "shell/AppViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class M1005MainView;
class Reachability;
class QVExpertsView;
class QVGoldTradeView;
class VEVazuzoAdvert;
namespace ui {
class Button;
class Control;
class Label;
class ScrollView;
}

class MainView : public AppViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    using ScreenFactory = std::function<std::shared_ptr<ui::ViewController>()>;

    static constexpr const char* kLayoutName = "MainView";
    static constexpr const char* kPageName = "Main";
    static constexpr const char* kPath = "/news/home/synthesis.php";
    // Where the settings name none ("dataServer.homeNewsTimeout").
    static constexpr double kNewsTimeout = 30;
    static constexpr const char* kTopNewsColumn = "NEWS_TOU_TIAO";
    static constexpr double kRowHeight = 66;
    // The reminder table's height in the layout.
    static constexpr double kRemindBaseHeight = 43;
    static constexpr int kTopNewsTag = 1;
    static constexpr int kRemindTag = 2;

    MainView();
    ~MainView() override;

    // The most recently loaded home menu; null before the first.
    static std::shared_ptr<MainView> manager();

    // Screens of other parts of the app.
    void setArticlePageFactory(ScreenFactory make) { m_makeArticlePage = std::move(make); }
    void setGoldPriceFactory(ScreenFactory make) { m_makeGoldPrice = std::move(make); }
    void setToolsFactory(ScreenFactory make) { m_makeTools = std::move(make); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void initView();
    // Requests the composite news.
    void mainNewsShow();
    // The signed address at `time` (epoch seconds as text).
    static std::string newsUrl(const std::string& time);
    void mainNewsRefresh();

    void butAction(ui::Control& sender);
    void noticeButAction();
    void homeAdvertCheck();
    void advertButAction(ui::Control& sender);

    int numberOfRows(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRow(ui::TableView& table, const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRow(ui::TableView&, const ui::IndexPath&) override { return kRowHeight; }
    void didSelectRow(ui::TableView& table, const ui::IndexPath& indexPath) override;

    const ns::Value& noticeDict() const { return m_noticeDict; }
    const std::vector<ns::Value>& topNewsArray() const { return m_topNewsArray; }
    const std::vector<ns::Value>& remindArray() const { return m_remindArray; }
    const std::shared_ptr<ui::Label>& noticeLab() const { return m_noticeLab; }
    const std::shared_ptr<ui::Label>& remindLab() const { return m_remindLab; }
    const std::shared_ptr<ui::TableView>& topNewsTableView() const { return m_topNewsTableView; }
    const std::shared_ptr<ui::TableView>& remindTableView() const { return m_remindTableView; }
    const std::shared_ptr<ui::View>& remindUIView() const { return m_remindUIView; }
    const std::shared_ptr<ui::View>& longUIView() const { return m_longUIView; }
    const std::shared_ptr<ui::ScrollView>& longScrollView() const { return m_longScrollView; }
    ui::Rect longViewBaseRect() const { return m_longViewBaseRect; }
    ui::Rect remindViewBaseRect() const { return m_remindViewBaseRect; }
    // The feature button of an outlet name ("but_market"...); null when none.
    std::shared_ptr<ui::Button> featureButton(const std::string& outlet) const;

private:
    struct Feature {
        const char* outlet;
        std::function<void(MainView&)> action;
        std::shared_ptr<ui::Button> button {};
    };
    struct TextAdvert {
        const char* key;
        std::shared_ptr<ui::Label> label {};
        std::shared_ptr<ui::Button> button {};
        ns::Value record {};
    };

    std::shared_ptr<MainView> self();
    void newsReply(const std::optional<std::string>& body);
    void selectTab(std::size_t index);

    std::shared_ptr<Reachability> m_reachability;
    std::vector<Feature> m_features;
    std::vector<TextAdvert> m_textAdverts;
    ScreenFactory m_makeArticlePage;
    ScreenFactory m_makeGoldPrice;
    ScreenFactory m_makeTools;

    ui::Rect m_longViewBaseRect;
    ui::Rect m_remindViewBaseRect;
    ns::Value m_noticeDict;
    std::vector<ns::Value> m_topNewsArray;
    std::vector<ns::Value> m_remindArray;
    ns::Value m_tempDict;

    std::shared_ptr<ui::ScrollView> m_longScrollView;
    std::shared_ptr<ui::View> m_longUIView;
    std::shared_ptr<ui::View> m_butUIView;
    std::shared_ptr<ui::View> m_noticeUIView;
    std::shared_ptr<ui::Label> m_noticeLab;
    std::shared_ptr<ui::Button> m_noticeBut;
    std::shared_ptr<ui::View> m_footAdvertUIViw;
    std::shared_ptr<ui::View> m_topNewsUIView;
    std::shared_ptr<ui::TableView> m_topNewsTableView;
    std::shared_ptr<ui::View> m_remindUIView;
    std::shared_ptr<ui::Label> m_remindLab;
    std::shared_ptr<ui::TableView> m_remindTableView;

    std::shared_ptr<ui::ViewController> m_m1005MainView;
    std::shared_ptr<ui::ViewController> m_qvExpertsView;
    std::shared_ptr<ui::ViewController> m_qvGoldTradeView;
    std::shared_ptr<ui::ViewController> m_qvGoldPriceView;
    std::shared_ptr<ui::ViewController> m_qvToolsView;
    std::shared_ptr<ui::ViewController> m_tradeMainView;
    std::shared_ptr<VEVazuzoAdvert> m_veVazuzoAdvert;
};
