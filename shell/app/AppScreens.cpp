#include "shell/app/AppScreens.h"

#include "quotes/MarketView.h"
#include "quotes/QVNewsView.h"
#include "quotes/QVNewsViewDetail.h"
#include "shell/app/PlaceholderPages.h"
#include "shell/standins/PlaceholderScreen.h"

namespace AppScreens {

// Until the home screen (which pushes the news list) is built, its tab
// shows the news list.
std::shared_ptr<ui::ViewController> makeHomeView() { return makeNewsView(); }

std::shared_ptr<ui::ViewController> makeNewsView() { return std::make_shared<QVNewsView>(); }

std::shared_ptr<ui::ViewController> makeMarketView() { return std::make_shared<MarketView>(); }

std::shared_ptr<ui::ViewController> makeStrategyView() { return std::make_shared<PlaceholderScreen>("EMViewKaihu"); }

std::shared_ptr<ui::ViewController> makeAccountOpeningView()
{
    return std::make_shared<PlaceholderScreen>("EMViewYuyuekaihu");
}

std::shared_ptr<ui::ViewController> makeSocialView() { return std::make_shared<PlaceholderScreen>("QVSocialView"); }

std::shared_ptr<ui::ViewController> makeAdvertPage() { return std::make_shared<PlaceholderAdvertPage>(); }

std::shared_ptr<ui::ViewController> makeNewsArticlePage() { return std::make_shared<QVNewsViewDetail>(); }

}  // namespace AppScreens
