#pragma once
// Where the start-up gets the screens of the tab bar and the pages of the
// shared actions: one function per screen. The start-up sets the tab titles
// and images itself.

#include <memory>

class ScreenRegistry;
namespace ui {
class ViewController;
}

namespace AppScreens {

// Registers every screen that stands on its own, by its class name, with
// the way a person gets there: one line per screen in AppScreens.cpp (add
// yours there). The program's --screen NAME opens one, its tour visits all.
void registerScreens(ScreenRegistry& registry);

// The home menu (MainView, layout "MainView") with its article, gold-price
// and tools screens.
std::shared_ptr<ui::ViewController> makeMainView();

// Tab 1: the home tab (HomeView, layout "HomeView_iPhone").
std::shared_ptr<ui::ViewController> makeHomeView();
// The news list (pushed by the home screen).
std::shared_ptr<ui::ViewController> makeNewsView();
// Tab 2: the quote tab (MarketView, layout "MarketView_iPhone").
std::shared_ptr<ui::ViewController> makeMarketView();
// Tab 3: the trading-strategy page (EMViewKaihu with flag 3; layout
// "EMViewKaihu" at resolution class 3, else "EMViewKaihu_iPhone").
std::shared_ptr<ui::ViewController> makeStrategyView();
// Tab 4: the account-opening page (EMViewYuyuekaihu; layout
// "EMViewYuyuekaihu" at resolution class 3, else "EMViewYuyuekaihu_iPhone4").
std::shared_ptr<ui::ViewController> makeAccountOpeningView();
// Tab 5: the "我" tab (QVSocialView, layout "QVSocialView_iPhone").
std::shared_ptr<ui::ViewController> makeSocialView();

// The live news flash (M1005MainView, layout "M1005MainView"); its opener
// keeps the one it made and pushes it again on later visits.
std::shared_ptr<ui::ViewController> makeLiveFlashView();
// The financial calendar (QVCalendarView, layout "QVCalendarView_iPhone"),
// made anew for every visit.
std::shared_ptr<ui::ViewController> makeCalendarView();

// The news list (QVNewsView, layout "QVNewsView_iPhone"), made anew for
// every visit.
std::shared_ptr<ui::ViewController> makeNewsView();

// The shared advert page (VEVazuzoAdvert, layout "VEVazuzoAdvert_iPhone");
// an AdvertPage.
std::shared_ptr<ui::ViewController> makeAdvertPage();
// A news article screen (QVNewsViewDetail, layout
// "QVNewsViewDetail_iPhone"); a NewsArticlePage.
std::shared_ptr<ui::ViewController> makeNewsArticlePage();

// The gold retail prices by brand (QVGoldPriceView, layout
// "QVGoldPriceView_iPhone"); its opener keeps the one it made.
std::shared_ptr<ui::ViewController> makeGoldPriceView();
// The gold and silver ETF holdings (QVEtf, layout "QVEtf_iPhone"); its
// opener keeps the one it made.
std::shared_ptr<ui::ViewController> makeEtfView();
// The trading-strategy articles by category (EMViewJiaoyicelue, layout
// "EMViewJiaoyicelue_iPhone").
std::shared_ptr<ui::ViewController> makeStrategyNewsView();
// The recommendation wall of other apps (QVAdvertView, layout
// "QVAdvertView_iPhone").
std::shared_ptr<ui::ViewController> makeAdvertWallView();
// The activity page (Huodong, layout "Huodong_iPhone").
std::shared_ptr<ui::ViewController> makeActivityView();

// The community games for a signed-in community user, else the login
// screen: the binary option (M2005MainView), the K-line game
// (M2001MainView, shown in landscape), its home with the leaderboards
// (M2001RankingView), the user's own player page (M2001PersonalView), the
// public comment editor (M2001EditingCommentView) and the dollar-index
// vote (M2002MainView). The 我 tab's third list leads to them.
std::shared_ptr<ui::ViewController> makeBinaryOptionView();
std::shared_ptr<ui::ViewController> makeKLineGameView();
std::shared_ptr<ui::ViewController> makeKLineGameHome();
std::shared_ptr<ui::ViewController> makeKLinePlayerPage();
std::shared_ptr<ui::ViewController> makeKLineCommentEditor();
std::shared_ptr<ui::ViewController> makeDollarVoteView();

}  // namespace AppScreens
