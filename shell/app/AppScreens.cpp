#include "shell/app/AppScreens.h"

#include "quotes/HomeView.h"
#include "quotes/EMViewJiaoyicelue.h"
#include "quotes/MarketView.h"
#include "quotes/M1005MainView.h"
#include "quotes/QVCalendarView.h"
#include "quotes/QVEtf.h"
#include "quotes/QVGoldPriceView.h"
#include "quotes/QVNewsView.h"
#include "quotes/QVNewsViewDetail.h"
#include "shell/Huodong.h"
#include "shell/QVAdvertView.h"
#include "shell/QVSocialView.h"
#include "shell/app/PlaceholderPages.h"
#include "shell/web/EMViewKaihu.h"
#include "shell/web/EMViewYuyuekaihu.h"
#include "shell/web/VEVazuzoAdvert.h"
#include "platform/foundation/UserDefaults.h"
#include "shell/AccountScreens.h"
#include "shell/AppServices.h"
#include "trading/binaryoption/M2005MainView.h"

namespace AppScreens {

std::shared_ptr<ui::ViewController> makeHomeView()
{
    auto home = std::make_shared<HomeView>();
    home->setNewsViewFactory(makeNewsView);
    return home;
}

std::shared_ptr<ui::ViewController> makeNewsView() { return std::make_shared<QVNewsView>(); }

std::shared_ptr<ui::ViewController> makeMarketView() { return std::make_shared<MarketView>(); }

std::shared_ptr<ui::ViewController> makeStrategyView()
{
    auto strategy = std::make_shared<EMViewKaihu>();
    strategy->setFlag(EMViewKaihu::kStrategyPage);
    return strategy;
}

std::shared_ptr<ui::ViewController> makeAccountOpeningView() { return std::make_shared<EMViewYuyuekaihu>(); }

std::shared_ptr<ui::ViewController> makeSocialView() { return std::make_shared<QVSocialView>(); }

std::shared_ptr<ui::ViewController> makeLiveFlashView() { return std::make_shared<M1005MainView>(); }

std::shared_ptr<ui::ViewController> makeCalendarView() { return std::make_shared<QVCalendarView>(); }

std::shared_ptr<ui::ViewController> makeAdvertPage() { return std::make_shared<VEVazuzoAdvert>(); }

std::shared_ptr<ui::ViewController> makeNewsArticlePage() { return std::make_shared<QVNewsViewDetail>(); }

std::shared_ptr<ui::ViewController> makeGoldPriceView() { return std::make_shared<QVGoldPriceView>(); }

std::shared_ptr<ui::ViewController> makeEtfView() { return std::make_shared<QVEtf>(); }

std::shared_ptr<ui::ViewController> makeStrategyNewsView() { return std::make_shared<EMViewJiaoyicelue>(); }

std::shared_ptr<ui::ViewController> makeAdvertWallView() { return std::make_shared<QVAdvertView>(); }

std::shared_ptr<ui::ViewController> makeActivityView() { return std::make_shared<Huodong>(); }

std::shared_ptr<ui::ViewController> makeBinaryOptionView()
{
    // The game plays with the community user's balance.
    if (ns::UserDefaults::standard().boolForKey("QV_USER_IS_LOGIN"))
        return std::make_shared<M2005MainView>();
    auto accounts = AppServices::shared().accountScreens();
    return accounts ? accounts->loginScreen(true) : nullptr;
}

}  // namespace AppScreens
