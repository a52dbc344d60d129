/*
 * Makes the application's screens and gives a registry the factories that open them by name.
 * Registration hands over functions, so the services, settings and login state behind a screen are
 * read when its factory runs. Many screens are made directly, others come from the account,
 * trading or sharing service. Some are set up before they are returned: the menu gets the
 * functions for its further pages, others a flag, a home view or a user id. The community games
 * look at the login state first and may give the login screen instead. A factory that needs the
 * account or trading service gives null without it.
 */
#include "shell/app/AppScreens.h"

#include "community/CommunityRequest.h"
#include "community/account/M0001ForgetPass.h"
#include "community/game/M2001EditingCommentView.h"
#include "community/game/M2001MainView.h"
#include "community/game/M2001PersonalView.h"
#include "community/game/M2001RankingView.h"
#include "community/vote/M2002MainView.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/UserDefaults.h"
#include "quotes/EMViewJiaoyicelue.h"
#include "quotes/HomeView.h"
#include "quotes/M1005MainView.h"
#include "quotes/MainView.h"
#include "quotes/MarketSelfView.h"
#include "quotes/MarketView.h"
#include "quotes/QVCalendarView.h"
#include "quotes/QVEtf.h"
#include "quotes/QVGoldPriceView.h"
#include "quotes/QVNewsView.h"
#include "quotes/QVNewsViewDetail.h"
#include "shell/AccountScreens.h"
#include "shell/AppServices.h"
#include "shell/EMViewNameA.h"
#include "shell/EMZiliaoxiugai.h"
#include "shell/EMxiugai.h"
#include "shell/QVAboutView.h"
#include "shell/QVAdvertView.h"
#include "shell/QVFeedBack.h"
#include "shell/QVHelp.h"
#include "shell/QVSetView.h"
#include "shell/QVSocialView.h"
#include "shell/QVToolsView.h"
#include "shell/ScreenRegistry.h"
#include "shell/SectionsController.h"
#include "shell/app/IconSheetScreen.h"
#include "shell/web/EMViewAbout.h"
#include "shell/web/EMViewKaihu.h"
#include "shell/web/EMViewYuyuekaihu.h"
#include "shell/web/Huodong.h"
#include "shell/web/QVInvestAndConsumeView.h"
#include "shell/web/VEVazuzoAdvert.h"
#include "shell/web/mingleView.h"
#include "social/CVSocialControllerService.h"
#include "trading/binaryoption/M2005MainView.h"

namespace AppScreens {

namespace {

// Asks AppServices again at every call and keeps nothing, so a factory registered before the
// service was installed still finds it later.
std::shared_ptr<AccountScreens> accounts() { return AppServices::shared().accountScreens(); }

// The screens of the account part, made by its service (a recorder in
// some tests), or none.
template <typename Make>
ScreenRegistry::Factory fromAccounts(Make make)
{
    // Only make is captured, by value, and the service is looked up when the factory runs. The
    // local pointer shares ownership, so the service outlives the call into it. Without a service
    // the result is an empty pointer, which whoever runs the factory must expect.
    return [make] {
        auto screens = accounts();
        return screens ? make(*screens) : nullptr;
    };
}

// Gives the factories of screens that need no set-up one common signature, so make<QVHelp> can be
// passed as a function without a lambda. The screen type needs a default constructor and must
// convert to ui::ViewController.
template <typename Screen>
std::shared_ptr<ui::ViewController> make()
{
    return std::make_shared<Screen>();
}

}  // namespace

void registerScreens(ScreenRegistry& registry)
{
    // Takes the place of the path for screens that are opened by name only. MainView is one of
    // them, so a path below that begins with MainView starts from a screen opened this way.
    const char* none = "no tap leads there: --screen only";
    registry.add("MainView", none, makeMainView);
    registry.add("M1005MainView", "MainView → 直播", makeLiveFlashView);
    registry.add("MarketSelfView", "MainView → 自选", make<MarketSelfView>);
    registry.add("QVToolsView", "我 → 工具, or MainView → 工具", make<QVToolsView>);
    registry.add(
        "M1001MainView", "我 → 工具 → 汇率换算", fromAccounts([](AccountScreens& a) { return a.converterScreen(); }));
    registry.add("QVInvestAndConsumeView", "我 → 工具 → 投资消费", make<QVInvestAndConsumeView>);
    registry.add("QVNewsView", "首页 → 新闻", makeNewsView);
    registry.add("QVCalendarView", "首页 → 财经日历", makeCalendarView);
    registry.add("QVEtf", "首页 → second page → ETF持仓", makeEtfView);
    registry.add("QVGoldPriceView", "首页 → second page → 金价", makeGoldPriceView);
    // HomeView::manager() is asked when the page is made; asked at registration, it would fix the
    // answer at that early moment.
    registry.add("QVAboutView", "首页 → second page → 联系我们", [] {
        auto about = std::make_shared<QVAboutView>();
        about->setHome(HomeView::manager());
        return about;
    });
    registry.add("mingleView", "首页 → 联系我们 → Brenmoor觅聊", make<mingleView>);
    registry.add("EMViewAbout", "首页 → 联系我们 → 关于", make<EMViewAbout>);
    registry.add("M1004Message", "首页 → second page → 价格预警",
        fromAccounts([](AccountScreens& a) { return a.priceWarningMessages(); }));
    registry.add("EMViewJiaoyicelue", none, makeStrategyNewsView);
    registry.add("QVAdvertView", none, makeAdvertWallView);
    registry.add("Huodong", none, makeActivityView);
    registry.add("QVHelp", none, make<QVHelp>);
    registry.add("QVFeedBack", none, make<QVFeedBack>);
    registry.add("PushSetting", "我 → 推送设置", fromAccounts([](AccountScreens& a) { return a.pushSettingScreen(); }));
    registry.add("M0002", "我 → 快讯设置", fromAccounts([](AccountScreens& a) { return a.settingsScreen(); }));
    registry.add("SectionsController", "我 → 快讯设置 → 快讯铃声", make<SectionsController>);
    registry.add(
        "M0002Setting", "我 → 通知设置", fromAccounts([](AccountScreens& a) { return a.notificationSettingScreen(); }));
    registry.add("M0001AccountView", "我 → 账号, once registered",
        fromAccounts([](AccountScreens& a) { return a.accountScreen(); }));
    // The share screens over the sharing core's controller service, for
    // the platform that needs the most of them.
    for (auto [name, type] : { std::pair { "CVShareEditViewController", CVSViewControllerTypeShareEdit },
             std::pair { "CVSOauthViewController", CVSViewControllerTypeOauth },
             std::pair { "CVSocialFriendViewController", CVSViewControllerTypeFriend } })
        registry.add(name, "新闻 → 分享 → Blipper", [type] {
            // The type is captured by value because the loop variable is gone by the time the
            // factory runs. Each round makes its own lambda: the one for CVSOauthViewController
            // holds CVSViewControllerTypeOauth, and all of them ask for the platform "blipper".
            return CVSocialControllerService::defaultControllerService()->getSocialViewController(type, "blipper");
        });
    // The sharing client's icon sheet, with every configured platform.
    registry.add("CVSocialIconActionSheet", none, [] {
        // The share text is joined when the screen is made. With the title "T" and the base "B" it
        // reads "T B/news/share/news.php"; the path brings its own slash, so a base ending in one
        // would give two.
        const auto& settings = ns::Configuration::shared();
        return std::make_shared<IconSheetScreen>(
            settings.string("news.mingleTitle") + " " + settings.string("dataServer.baseUrl") + "/news/share/news.php");
    });
    registry.add("CVSShareListController", none, [] {
        return CVSocialControllerService::defaultControllerService()->getSocialViewController(
            CVSViewControllerTypeShareList);
    });
    registry.add("M0001MainView", "我 → 登录", fromAccounts([](AccountScreens& a) { return a.loginScreen(true); }));
    registry.add(
        "M0001RegisterView", "我 → 注册", fromAccounts([](AccountScreens& a) { return a.registerScreen("注册"); }));
    registry.add("M0001ForgetPass", none, make<M0001ForgetPass>);
    registry.add("EMxiugai", "我 → 密码修改, once logged in to the product site", make<EMxiugai>);
    registry.add("QVSetView", none, make<QVSetView>);
    registry.add("EMZiliaoxiugai", none, make<EMZiliaoxiugai>);
    registry.add("EMViewNameA", none, make<EMViewNameA>);
    // Works as fromAccounts does, but for the trading service: looked up at each run, null when
    // there is none.
    registry.add("QVTradeMainView", "MainView → 外汇交易, once logged in", [] {
        auto trading = AppServices::shared().tradingScreens();
        return trading ? trading->tradeMainView() : nullptr;
    });
    // From here to the end the factories go through makeCommunityGame, so the name does not settle
    // the screen: for a guest, M2002MainView opens the login screen.
    registry.add("M2005MainView", "我 → 二元期权", makeBinaryOptionView);
    registry.add("M2001MainView", "我 → K线游戏 → 开始游戏", makeKLineGameView);
    registry.add("M2001RankingView", "我 → K线游戏", makeKLineGameHome);
    registry.add("M2001PersonalView", "我 → K线游戏 → 我的主页", makeKLinePlayerPage);
    registry.add("M2001EditingCommentView", "我 → K线游戏 → 发表评论", makeKLineCommentEditor);
    registry.add("M2002MainView", "我 → 美元指数预测", makeDollarVoteView);
}

std::shared_ptr<ui::ViewController> makeMainView()
{
    auto menu = std::make_shared<MainView>();
    // The menu gets functions, not finished screens: nothing behind it is built until it calls
    // one, and each call makes a new object.
    menu->setArticlePageFactory(makeNewsArticlePage);
    menu->setGoldPriceFactory(makeGoldPriceView);
    menu->setToolsFactory(make<QVToolsView>);
    return menu;
}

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
    // Set before the screen is returned, so the choice of page is in place before a caller can
    // show it.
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

// The games play with the community user's balance and records: a guest
// is asked to log in first.
template <typename Screen>
std::shared_ptr<ui::ViewController> makeCommunityGame()
{
    // Checked at every call, so a user who has logged in since the last one now gets the game. A
    // screen handed out earlier stays as it is.
    if (ns::UserDefaults::standard().boolForKey("QV_USER_IS_LOGIN"))
        return std::make_shared<Screen>();
    // This local hides the accounts() helper above. A guest gets the login screen, or null when
    // there is no account service.
    auto accounts = AppServices::shared().accountScreens();
    return accounts ? accounts->loginScreen(true) : nullptr;
}

std::shared_ptr<ui::ViewController> makeBinaryOptionView() { return makeCommunityGame<M2005MainView>(); }

std::shared_ptr<ui::ViewController> makeKLineGameView() { return makeCommunityGame<M2001MainView>(); }

std::shared_ptr<ui::ViewController> makeDollarVoteView() { return makeCommunityGame<M2002MainView>(); }

std::shared_ptr<ui::ViewController> makeKLineGameHome() { return makeCommunityGame<M2001RankingView>(); }

std::shared_ptr<ui::ViewController> makeKLinePlayerPage()
{
    auto screen = makeCommunityGame<M2001PersonalView>();
    // The result may be the login screen or null. The cast then gives an empty pointer and the id
    // is skipped, while the screen itself is still returned unchanged. Only a real player page is
    // pointed at the user's own id.
    if (auto page = std::dynamic_pointer_cast<M2001PersonalView>(screen))
        page->setSearchUserId(CommunityRequest::userId());
    return screen;
}

std::shared_ptr<ui::ViewController> makeKLineCommentEditor() { return makeCommunityGame<M2001EditingCommentView>(); }

}  // namespace AppScreens
