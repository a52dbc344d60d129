#pragma once
// The home tab: a strip of advert images from the product site's advert
// list, stepping every 3 seconds, over a two-page grid of feature buttons.
// The strip loads whenever the watched host (a setting) becomes reachable;
// each load rebuilds the strip from scratch with one stepping timer, so
// network flaps never stack buttons or timers. A strip tap opens the
// advert's page in the app, or in the browser for "_blank" links.
//
// The grid opens the product-site pages, the analysts' and partner pages
// (kept and pushed again), the news list, the calendar and the price
// warnings, or selects another tab. The screen also routes a pushed page
// by its type (jumpToAPNSAssignPageWithType). Main thread only.

#include "platform/foundation/Value.h"
#include "platform/net/URL.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ScrollView.h"
#include "shell/AppViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class Reachability;
class EMViewKaihu;
class QVAboutView;
class QVEtf;
class QVGoldPriceView;
class QVBbsView;
class QVExpertsView;
class QVGoldTradeView;
class TAWebView;
class VEVazuzoAdvert;
namespace ns {
class Timer;
}
namespace ui {
class Button;
class Control;
class Label;
class PageControl;
class WebView;
}

class HomeView : public AppViewController, public ui::ScrollViewDelegate {
public:
    using ScreenFactory = std::function<std::shared_ptr<ui::ViewController>()>;

    static constexpr const char* kLayoutName = "HomeView_iPhone";
    static constexpr double kStripPageWidth = 280;
    static constexpr double kStepInterval = 3;
    static constexpr int kStripTagBase = 100;
    // Tab indexes of the tab bar.
    static constexpr std::size_t kTabQuotes = 1;
    static constexpr std::size_t kTabStrategy = 2;
    static constexpr std::size_t kTabAccountOpening = 3;

    HomeView();
    ~HomeView() override;

    // The most recently loaded home tab; null before the first.
    static std::shared_ptr<HomeView> manager();

    // Screens of other parts of the app the grid opens.
    void setNewsViewFactory(ScreenFactory make) { m_makeNewsView = std::move(make); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void initView();
    // Fetches the advert list and rebuilds the strip from it.
    void addPicture();
    void btnClick(int tag);
    void scrollPageToPage();
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

    // ---- Slideshow (the strip filled from the content server's document)
    static constexpr double kSlideshowInterval = 5;
    // Shows the cached images at once, then fetches the document off the
    // main thread and, for a new stamp, its images.
    void imageJudgmentAndLoad();
    // Fills the strip with the cached images of the first `count` frames.
    void setTopButTypeView(std::size_t count);
    // One logo button fills the strip until the first images are cached.
    void justButToTopscrollview();
    void topButAction(int tag);
    void topAutoScroll();
    // The record of the last tapped slideshow image.
    const ns::Value& returnButDict() const { return m_dict; }
    const std::vector<ns::Value>& slideshowFrames() const { return m_slideFrames; }

    // ---- Grid and navigation
    void butAction(ui::Control& sender);
    void butActionWebWithFlag(int flag);
    void jiaoyicelue();
    void yuyuekaihu();
    void but1Action();
    // Operations the grid does not dispatch to, for the layout to connect.
    void but2Action();
    void but4Action();
    void but5Action();
    void but6Action();
    void but11Action();
    void but14Action() { butActionWebWithFlag(0); }
    void but15Action() { butActionWebWithFlag(2); }
    void butselfAction();
    void butjiaoyicelueAction();
    void butzaixianjiaoyiAction();
    void butyuyueAction() { yuyuekaihu(); }
    // Store review: the app's store page; without a product sheet on this
    // platform, but12Action opens the review list. Both are settings.
    void GiveMeScore();
    void but12Action();
    void jumpToAPNSAssignPageWithType(const std::string& type);
    void apnsHandle(const ns::Value& payload);
    void homeWebLoadWithUrl(const std::string& url, const std::string& title);
    void homeTopButAction();
    void veVazuzoAdvertShow();

    const std::vector<ns::Value>& topArray() const { return m_topArray; }
    const std::shared_ptr<ui::ScrollView>& topScrollView() const { return m_topScrollView; }
    const std::shared_ptr<ui::PageControl>& topButControl() const { return m_topButControl; }
    const std::shared_ptr<ui::PageControl>& pageControl() const { return m_pageControl; }
    const std::shared_ptr<ui::ScrollView>& butScrollView() const { return m_butScrollView; }
    const std::shared_ptr<ui::View>& homeBbView() const { return m_homeBbView; }
    const std::shared_ptr<ui::WebView>& homeBbWeb() const { return m_homeBbWeb; }
    const std::shared_ptr<ui::Label>& homeBbl() const { return m_homeBbl; }
    // The strip's buttons, in order.
    const std::vector<std::shared_ptr<ui::Button>>& stripButtons() const { return m_stripButtons; }
    // The grid button of an outlet name ("but_1"...); null when none.
    std::shared_ptr<ui::Button> gridButton(const std::string& outlet) const;
    bool isStepping() const { return m_stepTimer != nullptr; }

private:
    struct GridButton {
        const char* outlet;
        std::function<void(HomeView&)> action;
        std::shared_ptr<ui::Button> button {};
    };

    std::shared_ptr<HomeView> self();
    void advertListReply(const std::optional<std::string>& body);
    void rebuildStrip(std::vector<ns::Value> frames);
    void loadShownStripPictures();
    void stopStepping();
    void clearStrip();
    // On the main thread, with the fetched document text (null: no text).
    void slideshowFetched(const std::optional<std::string>& text, bool imagesSwapped);
    void selectTab(std::size_t index);

    std::vector<GridButton> m_grid;
    std::vector<ns::Value> m_topArray;
    std::vector<std::shared_ptr<ui::Button>> m_stripButtons;
    // The strip's pictures, page by page, and whether each was asked for.
    struct StripPicture {
        net::URL url;
        bool requested;
    };
    std::vector<StripPicture> m_stripPictures;
    ui::Image m_stripPlaceholder;
    std::shared_ptr<ns::Timer> m_stepTimer;
    std::vector<ns::Value> m_slideFrames;
    ns::Value m_dict;
    std::shared_ptr<Reachability> m_reachability;
    ScreenFactory m_makeNewsView;

    std::shared_ptr<ui::ScrollView> m_topScrollView;
    std::shared_ptr<ui::PageControl> m_topButControl;
    std::shared_ptr<ui::ScrollView> m_butScrollView;
    std::shared_ptr<ui::View> m_butUIView;
    std::shared_ptr<ui::PageControl> m_pageControl;
    std::shared_ptr<ui::View> m_homeBbView;
    std::shared_ptr<ui::Button> m_homeBbt;
    std::shared_ptr<ui::Label> m_homeBbl;
    std::shared_ptr<ui::WebView> m_homeBbWeb;

    // Screens kept and pushed again; the last ones made anew.
    std::shared_ptr<TAWebView> m_homeTAWebView;
    std::shared_ptr<QVGoldTradeView> m_homeGoldTradeView;
    std::shared_ptr<QVExpertsView> m_homeQVExpertsView;
    std::shared_ptr<QVBbsView> m_homeQvBbsView;
    std::shared_ptr<QVBbsView> m_bb;
    std::shared_ptr<ui::ViewController> m_homeM1001MainView;
    std::shared_ptr<QVEtf> m_homeQVEtf;
    std::shared_ptr<QVGoldPriceView> m_homeQVGoldPriceView;
    std::shared_ptr<QVAboutView> m_homeQVAboutView;
    std::shared_ptr<ui::ViewController> m_marketSelfView;
    std::shared_ptr<VEVazuzoAdvert> m_veVazuzoAdvert;
    std::shared_ptr<EMViewKaihu> m_kaiHuView;
    std::shared_ptr<ui::ViewController> m_topButView;
};
