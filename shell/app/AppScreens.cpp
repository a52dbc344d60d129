#include "shell/app/AppScreens.h"

#include "shell/app/PlaceholderPages.h"
#include "shell/standins/PlaceholderScreen.h"

namespace AppScreens {

std::shared_ptr<ui::ViewController> makeHomeView() { return std::make_shared<PlaceholderScreen>("HomeView"); }

std::shared_ptr<ui::ViewController> makeMarketView() { return std::make_shared<PlaceholderScreen>("MarketView"); }

std::shared_ptr<ui::ViewController> makeStrategyView() { return std::make_shared<PlaceholderScreen>("EMViewKaihu"); }

std::shared_ptr<ui::ViewController> makeAccountOpeningView()
{
    return std::make_shared<PlaceholderScreen>("EMViewYuyuekaihu");
}

std::shared_ptr<ui::ViewController> makeSocialView() { return std::make_shared<PlaceholderScreen>("QVSocialView"); }

std::shared_ptr<ui::ViewController> makeAdvertPage() { return std::make_shared<PlaceholderAdvertPage>(); }

std::shared_ptr<ui::ViewController> makeNewsArticlePage() { return std::make_shared<PlaceholderArticlePage>(); }

}  // namespace AppScreens
