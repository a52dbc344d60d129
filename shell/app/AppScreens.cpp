#include "shell/app/AppScreens.h"

#include "quotes/MarketView.h"
#include "quotes/M1005MainView.h"
#include "quotes/QVCalendarView.h"
#include "quotes/QVNewsView.h"
#include "quotes/QVNewsViewDetail.h"
#include "shell/QVSocialView.h"
#include "shell/app/PlaceholderPages.h"
#include "shell/standins/PlaceholderScreen.h"

namespace AppScreens {

std::shared_ptr<ui::ViewController> makeHomeView()
{
    // Until the home grid exists, its placeholder opens the screens built
    // so far the way the grid will.
    auto home = std::make_shared<PlaceholderScreen>("HomeView");
    home->setLinks({ { "资讯", makeNewsView, false }, { "直播", makeLiveFlashView, true },
        { "财经日历", makeCalendarView, false } });
    return home;
}

std::shared_ptr<ui::ViewController> makeNewsView() { return std::make_shared<QVNewsView>(); }

std::shared_ptr<ui::ViewController> makeMarketView() { return std::make_shared<MarketView>(); }

std::shared_ptr<ui::ViewController> makeStrategyView() { return std::make_shared<PlaceholderScreen>("EMViewKaihu"); }

std::shared_ptr<ui::ViewController> makeAccountOpeningView()
{
    return std::make_shared<PlaceholderScreen>("EMViewYuyuekaihu");
}

std::shared_ptr<ui::ViewController> makeSocialView() { return std::make_shared<QVSocialView>(); }

std::shared_ptr<ui::ViewController> makeLiveFlashView() { return std::make_shared<M1005MainView>(); }

std::shared_ptr<ui::ViewController> makeCalendarView() { return std::make_shared<QVCalendarView>(); }

std::shared_ptr<ui::ViewController> makeAdvertPage() { return std::make_shared<PlaceholderAdvertPage>(); }

std::shared_ptr<ui::ViewController> makeNewsArticlePage() { return std::make_shared<QVNewsViewDetail>(); }

}  // namespace AppScreens
