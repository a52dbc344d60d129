#include "shell/app/AppScreens.h"

#include "quotes/HomeView.h"
#include "quotes/MarketView.h"
#include "quotes/M1005MainView.h"
#include "quotes/QVCalendarView.h"
#include "shell/app/PlaceholderPages.h"
#include "shell/standins/PlaceholderScreen.h"
#include "shell/web/EMViewKaihu.h"
#include "shell/web/EMViewYuyuekaihu.h"
#include "shell/web/VEVazuzoAdvert.h"

namespace AppScreens {

std::shared_ptr<ui::ViewController> makeHomeView()
{
    auto home = std::make_shared<HomeView>();
    home->setNewsViewFactory(makeNewsView);
    return home;
}

std::shared_ptr<ui::ViewController> makeMarketView() { return std::make_shared<MarketView>(); }

std::shared_ptr<ui::ViewController> makeStrategyView()
{
    auto strategy = std::make_shared<EMViewKaihu>();
    strategy->setFlag(EMViewKaihu::kStrategyPage);
    return strategy;
}

std::shared_ptr<ui::ViewController> makeAccountOpeningView() { return std::make_shared<EMViewYuyuekaihu>(); }

std::shared_ptr<ui::ViewController> makeSocialView() { return std::make_shared<PlaceholderScreen>("QVSocialView"); }

std::shared_ptr<ui::ViewController> makeLiveFlashView() { return std::make_shared<M1005MainView>(); }

std::shared_ptr<ui::ViewController> makeCalendarView() { return std::make_shared<QVCalendarView>(); }

std::shared_ptr<ui::ViewController> makeNewsView() { return std::make_shared<PlaceholderScreen>("QVNewsView"); }

std::shared_ptr<ui::ViewController> makeAdvertPage() { return std::make_shared<VEVazuzoAdvert>(); }

std::shared_ptr<ui::ViewController> makeNewsArticlePage() { return std::make_shared<PlaceholderArticlePage>(); }

}  // namespace AppScreens
