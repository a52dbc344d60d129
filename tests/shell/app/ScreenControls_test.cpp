// Every visible control of every screen the app can open (its tabs, the
// screens of the ScreenRegistry and the screens only a row or a quote
// opens) is tapped, once as a guest and once as a product-site user, and
// must do what its row in the table says. A control without a row fails
// the test: a new screen or button adds its rows to kControls below.
#include "shell/app/AppDelegate.h"

#include "AFLib/AFUdpManager.h"
#include "AFLib/AFUtils.h"
#include "AFLib/AppSetting.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/InFlight.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TypeName.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/MailComposer.h"
#include "platform/services/URLOpener.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/BackAction.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Dialog.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/Switch.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewCell.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/Window.h"
#include "platform/web/WebView.h"
#include "quotes/EMViewJYCLNewsDetail.h"
#include "quotes/M1005Udp.h"
#include "quotes/MarketDetailView.h"
#include "quotes/QVNewsViewDetail.h"
#include "shell/AppAdvert.h"
#include "shell/AppServices.h"
#include "shell/AppViewController.h"
#include "shell/SVWaitingView.h"
#include "shell/ScreenRegistry.h"
#include "shell/SharedActions.h"
#include "shell/app/BrenmoorApp.h"
#include "tests/shell/app/AppSharedReset.h"
#include "tests/support/MainLoopTest.h"
#include "tests/support/standins/RecordingPush.h"
#include "tests/support/standins/RecordingStats.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <typeinfo>

namespace {

namespace uitest = ui::testing;

// Starts the real app, opens one screen, taps one control and compares the words for what happened
// with a row of kControls, then starts over for the next control. screens() supplies names and
// openers, controlsOf() turns the front screen into named controls, actAndSee() words the outcome
// and walk() compares. The check runs both ways: a control needs a row, and a row chosen for the
// run needs its control on screen. The order launch, open, settle, list must hold, because a
// listed control belongs to the app running at that moment. Who selects the rows of a run; Anyone
// rows count in both.
enum class Who { Anyone, Guest, SiteUser };

// screen, control, who sees it, what a tap does:
//   "screen X"  X comes to the front (pushed or presented)
//   "back"      the screen goes
//   "tab N"     the tab bar shows tab N
//   "url S"     a URL of scheme S leaves the app
//   "alert T"   an alert titled T (empty: untitled)
//   "mail"      the mail composer
//   "same: why" the screen stays, changed in place (a menu, a switch...)
// A control is its outlet or, without one, its layout action, else its
// title; a row is "row:" and its text.
struct Control {
    // The name screens() gives the entry: the class for a tab, the registered name for a
    // ScreenRegistry screen. It need not be the class in front, as the M2005MainView rows show:
    // they list the controls of the login screen.
    const char* screen;
    // Must equal the key controlsOf() builds, character for character, including the colon of an
    // action such as "backAction:" and the "row:" before a row's text.
    const char* control;
    // Two rows may share a screen and a control if one is for Guest and the other for SiteUser. If
    // both matched the same run, the later one would replace the earlier in walk()'s map.
    Who who;
    // Compared whole with what actAndSee() returns, except that a text starting with "same" stands
    // for plain "same"; the words after it are for the reader and the failure message. An untitled
    // alert is therefore written "alert " with its trailing space.
    const char* does;
};

// The order of the rows is free, since walk() files them by screen and control. For example
// "but_self" of HomeView has two rows: the guest run keeps the one that expects "screen
// M0001MainView", the site user's run the one that expects "screen EMViewKaihu".
const Control kControls[] = {
    // ---- Tabs
    { "HomeView", "but_1", Who::Anyone, "tab 1" },
    { "HomeView", "but_3", Who::Anyone, "screen QVNewsView" },
    { "HomeView", "butcal", Who::Anyone, "screen QVCalendarView" },
    { "HomeView", "but_self", Who::Guest, "screen M0001MainView" },
    { "HomeView", "but_self", Who::SiteUser, "screen EMViewKaihu" },
    { "HomeView", "but_jiaoyicelue", Who::Anyone, "screen EMViewKaihu" },
    { "HomeView", "but_2", Who::Anyone, "screen EMViewKaihu" },
    { "HomeView", "but_15", Who::Anyone, "tab 2" },
    { "HomeView", "but_14", Who::Anyone, "screen EMViewKaihu" },
    { "HomeView", "but_zaixianjiaoyi", Who::Anyone, "screen EMViewKaihu" },
    { "HomeView", "but_4", Who::Anyone, "screen EMViewKaihu" },
    { "HomeView", "but_5", Who::Anyone, "screen EMViewKaihu" },
    { "HomeView", "but_6", Who::Anyone, "screen EMViewKaihu" },
    { "HomeView", "but_8", Who::Anyone, "screen QVGoldTradeView" },
    { "HomeView", "but_9", Who::Anyone, "screen QVExpertsView" },
    { "HomeView", "but_7", Who::Anyone, "screen TAWebView" },
    { "HomeView", "but_10", Who::Anyone, "screen QVBbsView" },
    { "HomeView", "but_13", Who::Anyone, "screen M1004Message" },
    { "HomeView", "butyuyue", Who::Anyone, "tab 3" },
    { "HomeView", "but_11", Who::Anyone, "screen EMViewKaihu" },
    { "HomeView", "but_12", Who::Anyone, "screen EMViewKaihu" },
    { "HomeView", "but_16", Who::Anyone, "screen EMViewKaihu" },
    { "HomeView", "but4Action:", Who::Anyone, "screen QVEtf" },
    { "HomeView", "but5Action:", Who::Anyone, "screen QVGoldPriceView" },
    { "HomeView", "but11Action:", Who::Anyone, "screen QVAboutView" },

    { "MarketView", "navBut", Who::Anyone, "same: opens the market panel" },
    { "MarketView", "自选", Who::Anyone, "same: loads the watch list" },
    { "MarketView", "九州商品", Who::Anyone, "same: the market shown" },
    { "MarketView", "上海黄金", Who::Anyone, "same: loads that market" },
    { "MarketView", "国际黄金", Who::Anyone, "same: loads that market" },
    { "MarketView", "伦敦金属", Who::Anyone, "same: loads that market" },
    { "MarketView", "COMEX期金", Who::Anyone, "same: loads that market" },
    { "MarketView", "外汇", Who::Anyone, "same: loads that market" },
    { "MarketView", "NYME原油", Who::Anyone, "same: loads that market" },
    { "MarketView", "IPE原油", Who::Anyone, "same: loads that market" },
    { "MarketView", "全球股指", Who::Anyone, "same: loads that market" },
    { "MarketView", "handanClick:", Who::Guest, "screen M0001MainView" },
    { "MarketView", "handanClick:", Who::SiteUser, "screen EMViewKaihu" },
    { "MarketView", "shoutBill:", Who::Anyone, "screen QVBbsView" },

    { "QVSocialView", "ButAction:", Who::Anyone, "same: counts taps; the eleventh shows the build information" },
    { "QVSocialView", "zhuceRef", Who::Guest, "screen M0001RegisterView" },
    { "QVSocialView", "dengluRef", Who::Guest, "screen M0001MainView" },
    { "QVSocialView", "quitLogin", Who::SiteUser, "alert 提示" },
    { "QVSocialView", "row:推送设置", Who::Anyone, "screen PushSetting" },
    { "QVSocialView", "row:客服热线", Who::Anyone, "alert 提示" },
    { "QVSocialView", "row:意见反馈", Who::Anyone, "mail" },
    { "QVSocialView", "row:密码修改", Who::SiteUser, "screen EMxiugai" },
    { "QVSocialView", "row:账号", Who::Anyone, "screen M0001MainView" },
    { "QVSocialView", "row:快讯设置", Who::Anyone, "screen M0002" },
    { "QVSocialView", "row:通知设置", Who::Anyone, "screen M0002Setting" },
    { "QVSocialView", "row:工具", Who::Anyone, "screen QVToolsView" },
    // The games ask a user not logged in to the community to log in.
    { "QVSocialView", "row:K线游戏", Who::Anyone, "screen M0001MainView" },
    { "QVSocialView", "row:美元指数预测", Who::Anyone, "screen M0001MainView" },
    { "QVSocialView", "row:二元期权", Who::Anyone, "screen M0001MainView" },

    // ---- Registered screens
    { "MainView", "noticeBut", Who::Anyone, "screen NoticeWebView" },
    { "MainView", "but_market", Who::Anyone, "tab 1" },
    { "MainView", "but_news", Who::Anyone, "tab 2" },
    { "MainView", "but_calendar", Who::Anyone, "tab 3" },
    { "MainView", "but_live", Who::Anyone, "screen M1005MainView" },
    { "MainView", "but_self", Who::Anyone, "screen MarketSelfView" },
    { "MainView", "but_answer", Who::Anyone, "screen QVExpertsView" },
    { "MainView", "but_gold_analyst", Who::Anyone, "screen QVGoldTradeView" },
    { "MainView", "but_gold_price", Who::Anyone, "screen QVGoldPriceView" },
    { "MainView", "but_mintai", Who::Anyone, "screen VEVazuzoAdvert" },
    { "MainView", "but_forex", Who::Anyone, "screen M0001MainView" },
    { "MainView", "but_forum", Who::Anyone, "tab 4" },
    { "MainView", "but_tools", Who::Anyone, "screen QVToolsView" },

    { "M1005MainView", "backClick:", Who::Anyone, "back" },
    { "M1005MainView", "songBut", Who::Anyone, "same: the alert sound on or off" },
    { "MarketSelfView", "backActio:", Who::Anyone, "back" },
    { "QVToolsView", "backBtn:", Who::Anyone, "back" },
    { "QVToolsView", "row:投资消费", Who::Anyone, "screen QVInvestAndConsumeView" },
    // ---- Share screens: a platform without an account logs in first
    { "CVSShareListController", "row:Blipper", Who::Anyone, "screen CVSOauthViewController" },
    { "CVSShareListController", "row:腾讯微博", Who::Anyone, "screen CVSOauthViewController" },
    { "CVSShareListController", "row:QQ空间", Who::Anyone, "same: no handler takes it in this program" },
    { "CVSShareListController", "row:人人网", Who::Anyone, "screen CVSOauthViewController" },
    { "CVSShareListController", "row:豆瓣", Who::Anyone, "screen CVSOauthViewController" },
    // No Mingle app runs beside the test, and the system has no Facebook or
    // Twitter account set up: each says so.
    { "CVSShareListController", "row:觅聊好友", Who::Anyone, "alert 温馨提示" },
    { "CVSShareListController", "row:觅聊朋友圈", Who::Anyone, "alert 温馨提示" },
    { "CVSShareListController", "row:觅聊收藏", Who::Anyone, "alert 温馨提示" },
    { "CVSShareListController", "row:邮件", Who::Anyone, "mail" },
    { "CVSShareListController", "row:短信", Who::Anyone, "screen MessageComposeViewController" },
    { "CVSShareListController", "row:Facebook", Who::Anyone, "alert 账号未登录" },
    { "CVSShareListController", "row:Twitter", Who::Anyone, "alert 账号未登录" },
    { "CVSocialIconActionSheet", "showSheet:", Who::Anyone, "same: the icon sheet shows again" },
    { "QVToolsView", "row:汇率换算", Who::Anyone, "screen M1001MainView" },
    { "M1001MainView", "backAction:", Who::Anyone, "back" },
    { "M1001MainView", "changeBut", Who::Anyone, "same: prices or the converter" },
    { "QVInvestAndConsumeView", "backActio:", Who::Anyone, "back" },
    { "QVInvestAndConsumeView", "refresgAction:", Who::Anyone, "same: loads the page again" },
    { "QVNewsView", "backToMainMenu:", Who::Anyone, "back" },
    { "QVNewsView", "showChooseItemsTableView:", Who::Anyone, "screen QVNewsItemsChooseController" },
    { "QVNewsView", "要闻", Who::Anyone, "same: the column shown" },
    { "QVNewsView", "直播", Who::Anyone, "same: shows that column" },
    { "QVNewsView", "外汇", Who::Anyone, "same: shows that column" },
    { "QVNewsView", "金银", Who::Anyone, "same: shows that column" },
    { "QVNewsView", "商品", Who::Anyone, "same: shows that column" },
    { "QVNewsView", "股市", Who::Anyone, "same: shows that column" },
    { "QVNewsView", "债市", Who::Anyone, "same: shows that column" },
    { "QVNewsView", "央行", Who::Anyone, "same: shows that column" },
    { "QVNewsView", "美联储", Who::Anyone, "same: shows that column" },
    { "QVNewsView", "美国", Who::Anyone, "same: shows that column" },
    { "QVNewsView", "欧洲", Who::Anyone, "same: shows that column" },
    { "QVNewsView", "亚洲", Who::Anyone, "same: shows that column" },
    { "QVNewsView", "美洲", Who::Anyone, "same: shows that column" },
    { "QVNewsView", "中国", Who::Anyone, "same: shows that column" },
    { "QVNewsView", "收藏", Who::Anyone, "same: shows the favourites" },
    { "QVCalendarView", "back:", Who::Anyone, "back" },
    { "QVCalendarView", "changeBut", Who::Anyone, "same: the day strip or the month" },
    { "QVCalendarView", "dataButton", Who::Anyone, "same: the date picker" },
    { "QVEtf", "backActio:", Who::Anyone, "back" },
    { "QVEtf", "goldBut", Who::Anyone, "same: the gold list" },
    { "QVEtf", "silverBut", Who::Anyone, "same: the silver list" },
    { "QVGoldPriceView", "backActio:", Who::Anyone, "back" },
    { "QVAboutView", "backActio:", Who::Anyone, "back" },
    { "QVAboutView", "row:预约开户", Who::Anyone, "tab 3" },
    { "QVAboutView", "row:客服热线", Who::Anyone, "alert 提示" },
    { "QVAboutView", "row:Brenmoor官网", Who::Anyone, "url http" },
    { "QVAboutView", "row:Brenmoor觅聊", Who::Anyone, "screen mingleView" },
    { "QVAboutView", "row:意见反馈", Who::Anyone, "mail" },
    { "QVAboutView", "row:关于", Who::Anyone, "screen EMViewAbout" },
    { "mingleView", "backActio:", Who::Anyone, "back" },
    { "EMViewAbout", "backbutton:", Who::Anyone, "back" },
    { "EMViewAbout", "row:功能介绍", Who::Anyone, "screen EMViewGNJS" },
    { "EMViewAbout", "row:服务条款", Who::Anyone, "screen EMViewFWTK" },
    { "M1004Message", "backButClick:", Who::Anyone, "back" },
    { "EMViewJiaoyicelue", "backbutton:", Who::Anyone, "back" },
    { "EMViewJiaoyicelue", "zhuanjiayuyue:", Who::Anyone, "screen zhuanjiayuyueView" },
    { "QVAdvertView", "backActio:", Who::Anyone, "back" },
    { "Huodong", "back:", Who::Anyone, "back" },
    { "Huodong", "button1Click:", Who::Anyone, "same: no activity loaded" },
    { "Huodong", "button2Click:", Who::Anyone, "same: no activity loaded" },
    { "QVHelp", "backActio:", Who::Anyone, "back" },
    { "QVHelp", "row:客服热线", Who::Anyone, "alert 提示" },
    { "QVHelp", "row:Brenmoor觅聊", Who::Anyone, "screen mingleView" },
    { "QVHelp", "row:意见反馈", Who::Anyone, "mail" },
    { "QVFeedBack", "backActio:", Who::Anyone, "back" },
    { "QVFeedBack", "appstore", Who::Anyone, "url itms-apps" },
    { "QVFeedBack", "infoStartAction:", Who::Anyone, "same: the build information needs an 11-second press" },
    { "QVFeedBack", "row:电话反馈", Who::Anyone, "alert 提示" },
    { "QVFeedBack", "row:邮件反馈", Who::Anyone, "mail" },
    { "QVFeedBack", "row:意见反馈", Who::Anyone, "screen QVBack" },
    { "PushSetting", "backToPerviousPage:", Who::Anyone, "back" },
    { "PushSetting", "pSwitch", Who::Anyone, "same: push on or off" },
    { "PushSetting", "sSwitch", Who::Anyone, "same: shake on or off" },
    { "PushSetting", "vSwitch", Who::Anyone, "same: sound on or off" },
    { "PushSetting", "nSwitch", Who::Anyone, "same: night silence on or off" },
    { "M0002", "return:", Who::Anyone, "back" },
    { "M0002", "change", Who::Anyone, "same: all levels on or off" },
    { "M0002", "high", Who::Anyone, "same: the level on or off" },
    { "M0002", "middle", Who::Anyone, "same: the level on or off" },
    { "M0002", "low", Who::Anyone, "same: the level on or off" },
    { "M0002", "selectMusic:", Who::Anyone, "screen SectionsController" },
    { "M0002", "newsTypeChooseAction:", Who::Anyone, "screen QVNewsItemsChooseController" },
    { "SectionsController", "back:", Who::Anyone, "back" },
    { "SectionsController", "ok:", Who::Anyone, "alert " },
    { "SectionsController", "row:三全音", Who::Anyone, "same: plays the sound" },
    { "SectionsController", "row:圆号", Who::Anyone, "same: plays the sound" },
    { "SectionsController", "row:玻璃", Who::Anyone, "same: plays the sound" },
    { "SectionsController", "row:电子乐", Who::Anyone, "same: plays the sound" },
    { "SectionsController", "row:管钟琴", Who::Anyone, "same: plays the sound" },
    { "SectionsController", "row:铃声", Who::Anyone, "same: plays the sound" },
    { "M0002Setting", "backActio:", Who::Anyone, "back" },
    { "M0002Setting", "accountBut", Who::Anyone, "screen M0001MainView" },
    { "M0002Setting", "row:接受新消息通知", Who::Anyone, "same: tells the notification status" },
    { "M0001AccountView", "backAction:", Who::Anyone, "back" },
    { "M0001AccountView", "accountAction:", Who::Anyone, "screen M0001MainView" },
    { "M0001AccountView", "row:退出登录", Who::Anyone, "alert 是否要退出登录?" },
    { "M0001AccountView", "row:头像", Who::Anyone, "same: the avatar row does nothing" },
    { "M0001AccountView", "row:名字", Who::Anyone, "screen M0001ModifyNameView" },
    { "M0001AccountView", "row:密码", Who::Anyone, "screen M0001ModifyPasswordView" },
    { "M0001MainView", "backAction:", Who::Anyone, "back" },
    { "M0001MainView", "loginBut", Who::Anyone, "alert 提示" },
    { "M0001MainView", "regBtn:", Who::Anyone, "screen M0001RegisterView" },
    { "M0001MainView", "registerAction:", Who::Anyone, "screen M0001RegisterView" },
    { "M0001MainView", "loginQuestionAction:", Who::Anyone, "screen M0001FindPasswordView" },
    // The games ask a guest to log in first: the login screen's controls.
    { "M2005MainView", "backAction:", Who::Anyone, "back" },
    { "M2005MainView", "loginBut", Who::Anyone, "alert 提示" },
    { "M2005MainView", "regBtn:", Who::Anyone, "screen M0001RegisterView" },
    { "M2005MainView", "registerAction:", Who::Anyone, "screen M0001RegisterView" },
    { "M2005MainView", "loginQuestionAction:", Who::Anyone, "screen M0001FindPasswordView" },
    { "M2001MainView", "backAction:", Who::Anyone, "back" },
    { "M2001MainView", "loginBut", Who::Anyone, "alert 提示" },
    { "M2001MainView", "regBtn:", Who::Anyone, "screen M0001RegisterView" },
    { "M2001MainView", "registerAction:", Who::Anyone, "screen M0001RegisterView" },
    { "M2001MainView", "loginQuestionAction:", Who::Anyone, "screen M0001FindPasswordView" },
    { "M2001RankingView", "backAction:", Who::Anyone, "back" },
    { "M2001RankingView", "loginBut", Who::Anyone, "alert 提示" },
    { "M2001RankingView", "regBtn:", Who::Anyone, "screen M0001RegisterView" },
    { "M2001RankingView", "registerAction:", Who::Anyone, "screen M0001RegisterView" },
    { "M2001RankingView", "loginQuestionAction:", Who::Anyone, "screen M0001FindPasswordView" },
    { "M2001PersonalView", "backAction:", Who::Anyone, "back" },
    { "M2001PersonalView", "loginBut", Who::Anyone, "alert 提示" },
    { "M2001PersonalView", "regBtn:", Who::Anyone, "screen M0001RegisterView" },
    { "M2001PersonalView", "registerAction:", Who::Anyone, "screen M0001RegisterView" },
    { "M2001PersonalView", "loginQuestionAction:", Who::Anyone, "screen M0001FindPasswordView" },
    { "M2001EditingCommentView", "backAction:", Who::Anyone, "back" },
    { "M2001EditingCommentView", "loginBut", Who::Anyone, "alert 提示" },
    { "M2001EditingCommentView", "regBtn:", Who::Anyone, "screen M0001RegisterView" },
    { "M2001EditingCommentView", "registerAction:", Who::Anyone, "screen M0001RegisterView" },
    { "M2001EditingCommentView", "loginQuestionAction:", Who::Anyone, "screen M0001FindPasswordView" },
    { "M2002MainView", "backAction:", Who::Anyone, "back" },
    { "M2002MainView", "loginBut", Who::Anyone, "alert 提示" },
    { "M2002MainView", "regBtn:", Who::Anyone, "screen M0001RegisterView" },
    { "M2002MainView", "registerAction:", Who::Anyone, "screen M0001RegisterView" },
    { "M2002MainView", "loginQuestionAction:", Who::Anyone, "screen M0001FindPasswordView" },
    // ---- Trading entry
    { "QVTradeMainView", "backAction:", Who::Anyone, "back" },
    { "QVTradeMainView", "tradeBut1", Who::Anyone, "same: the real account chosen" },
    { "QVTradeMainView", "tradeBut2", Who::Anyone, "same: the demo account chosen" },
    { "QVTradeMainView", "exchangeBtn", Who::Anyone, "same: the exchange picker" },
    { "QVTradeMainView", "loginAction:", Who::Anyone, "alert 提示" },
    { "QVTradeMainView", "registerBtn", Who::Anyone, "alert 提示" },
    { "QVTradeMainView", "retrieveBtn", Who::Anyone, "alert 提示" },
    { "M0001RegisterView", "backBtn:", Who::Anyone, "back" },
    { "M0001RegisterView", "loginBtn:", Who::Anyone, "screen M0001MainView" },
    { "M0001RegisterView", "codeBut", Who::Anyone, "alert 信息" },
    { "M0001RegisterView", "loginBut", Who::Anyone, "alert 信息" },
    { "M0001ForgetPass", "backBtn:", Who::Anyone, "back" },
    { "M0001ForgetPass", "loginBtn:", Who::Anyone, "screen M0001MainView" },
    { "M0001ForgetPass", "codeBut", Who::Anyone, "alert 信息" },
    { "M0001ForgetPass", "loginBut", Who::Anyone, "alert 信息" },
    { "EMxiugai", "backAction:", Who::Anyone, "back" },
    { "EMxiugai", "tijiao", Who::Anyone, "alert 信息" },
    { "QVSetView", "backActio:", Who::Anyone, "back" },
    { "EMZiliaoxiugai", "backbutton:", Who::Anyone, "back" },

    // ---- Screens only a row or a quote opens
    { "MarketDetailView", "backAction:", Who::Anyone, "back" },
    { "MarketDetailView", "handanBtn:", Who::Guest, "screen M0001MainView" },
    { "MarketDetailView", "handanBtn:", Who::SiteUser, "screen EMViewKaihu" },
    { "MarketDetailView", "shoutBill:", Who::Anyone, "screen QVBbsView" },
    { "MarketDetailView", "PricewarningButClick:", Who::Anyone, "screen M1004PriceWarning" },
    { "MarketDetailView", "codeSelfBut", Who::Anyone, "same: adds to or removes from the watch list" },
    { "MarketDetailView", "footTimeBut", Who::Anyone, "same: the time-share page" },
    { "MarketDetailView", "footKlineBut", Who::Anyone, "same: the K-line page" },
    { "MarketDetailView", "footTimeHandBut", Who::Anyone, "same: the tick page" },
    { "MarketDetailView", "footKlineTypeBut", Who::Anyone, "same: disabled off the K-line page" },
    { "MarketDetailView", "footKlineKpiBut", Who::Anyone, "same: disabled off the K-line page" },
    { "QVNewsViewDetail", "backAction:", Who::Anyone, "back" },
    { "QVNewsViewDetail", "collectionBut", Who::Anyone, "same: the article saved or not" },
    { "QVNewsViewDetail", "shareBut", Who::Anyone, "same: the share panel" },
    { "EMViewJYCLNewsDetail", "backbutton:", Who::Anyone, "back" },
    { "EMViewJYCLNewsDetail", "ZJBut:", Who::Anyone, "screen zhuanjiayuyueView" },
};

// The class name without its namespaces, so that the table can use the bare name. With "abc::Foo"
// the last "::" is at 3 and the name starts at 5, giving "Foo"; a name without "::" comes back
// whole.
std::string className(const void* object, const std::type_info& type)
{
    (void)object;
    std::string name = ns::typeName(type);
    return name.substr(name.rfind("::") == std::string::npos ? 0 : name.rfind("::") + 2);
}

// typeid on a reference to a polymorphic object gives the class it was made as, so a screen handed
// over as a plain ViewController still reports its own class.
std::string classOf(const ui::ViewController& screen) { return className(&screen, typeid(screen)); }

// A view counts as shown when neither it nor a view around it is hidden, nearly transparent or
// closed to touches, and it hangs in a window. Whether a button is enabled is not asked, so a
// disabled button is listed too and needs its row.
bool isShown(const ui::View& view)
{
    // The walk starts at the view itself and goes up to the root, because a hidden panel leaves
    // the flags of the buttons inside it unchanged.
    for (const ui::View* v = &view; v; v = v->superview())
        if (v->isHidden() || v->alpha() <= 0.01 || !v->isUserInteractionEnabled())
            return false;
    // A view tree that was taken off the screen can pass all the checks above; without a window it
    // cannot be tapped.
    return view.window() != nullptr;
}

// The text that names a row in the table. The cell must not be null; controlsOf() checks that
// before it calls.
std::string rowText(const std::shared_ptr<ui::TableViewCell>& cell)
{
    // The standard label wins when it has text. A cell with its own layout falls through to the
    // first label that is neither empty nor hidden, so the order of the labels in the cell decides
    // the row's name.
    if (cell->textLabel() && !cell->textLabel()->text().empty())
        return cell->textLabel()->text();
    for (auto& label : uitest::findAllOfClass<ui::Label>(cell))
        if (!label->text().empty() && !label->isHidden())
            return label->text();
    // A row without text gets the bare name "row:". Several such rows on one screen share that
    // key, and controlsOf() keeps the first.
    return "";
}

// What the person sees as one control: its name, and how to bring it into
// view and get the view to tap (a row may first need its table scrolled).
using Locate = std::function<std::shared_ptr<ui::View>()>;

// Lists the controls under root in two passes, table rows first, then buttons and switches.
// emplace keeps the first entry of a name, so controls with equal names on one screen become one
// entry, the first one found. Reading the rows scrolls the tables, so they may stand at another
// position afterwards. The map is sorted, which fixes the order in which walk() taps.
std::map<std::string, Locate> controlsOf(const std::shared_ptr<ui::View>& root)
{
    std::map<std::string, Locate> controls;
    for (auto& table : uitest::findAllOfClass<ui::TableView>(root)) {
        if (!isShown(*table))
            continue;
        for (int section = 0; section < table->numberOfSections(); ++section)
            for (int row = 0; row < table->numberOfRows(section); ++row) {
                // Table and path are captured by value, so the function still works after the
                // loops have moved on. It asks for the cell again at each call instead of keeping
                // one, since scrolling for other rows can change which cell shows this row.
                Locate locate = [table, path = ui::IndexPath { section, row }]() -> std::shared_ptr<ui::View> {
                    table->scrollToRow(path, ui::TableView::ScrollPosition::None, false);
                    // The layout belongs between the scroll and the lookup, so that the cells
                    // match the new scroll position when cellForRow is asked.
                    table->layoutIfNeeded();
                    return table->cellForRow(path);
                };
                // Locating the row here already scrolls to it, which is needed to read its text. A
                // null result stays null through the cast, and such a row gets no entry.
                auto cell = std::dynamic_pointer_cast<ui::TableViewCell>(locate());
                if (cell && isShown(*cell))
                    controls.emplace("row:" + rowText(cell), locate);
            }
    }
    // Buttons and switches are the two kinds of views collected here. Visibility is judged now,
    // after the tables were scrolled by the pass above.
    for (auto& view : uitest::findAll(root, [](const ui::View& v) {
             return (dynamic_cast<const ui::Button*>(&v) || dynamic_cast<const ui::Switch*>(&v)) && isShown(v);
         })) {
        // The identifier comes first and the title is the fallback for a button, which is how the
        // market buttons such as "自选" get their names. A switch has no title to fall back on, so
        // without an identifier it stays unnamed and is left out below.
        std::string name = view->identifier();
        if (auto button = std::dynamic_pointer_cast<ui::Button>(view); button && name.empty())
            name = button->currentTitle();
        // Buttons inside a row are the row's.
        bool inRow = false;
        // Climbs until it meets a cell or runs out of parents, so a button nested several views
        // deep in a cell is still recognised as the row's.
        for (auto* v = view->superview(); v && !inRow; v = v->superview())
            inRow = dynamic_cast<ui::TableViewCell*>(v) != nullptr;
        // The view is captured itself, so this entry stays tied to the app it was found in, unlike
        // a name, which can be looked up again after a restart.
        if (!inRow && !name.empty())
            controls.emplace(name, [view] { return view; });
    }
    return controls;
}

// Scrolls every scroller around the view so that the view shows.
void scrollIntoView(ui::View& view)
{
    // Goes from the innermost scroller outwards. The position is worked out anew for each
    // scroller, because the scroll before it has just moved the view; a position taken once before
    // the loop would be out of date for the outer scrollers.
    for (auto* v = view.superview(); v; v = v->superview())
        if (auto* scroller = dynamic_cast<ui::ScrollView*>(v)) {
            // The window's coordinates are the common ground between the view and the scroller,
            // however many views lie between them. The scroll is not animated, so it is finished
            // when the tap follows.
            ui::Point origin = view.convertPointToWindow(view.bounds().origin);
            ui::Point inScroller = scroller->convertPointFromWindow(origin);
            scroller->scrollRectToVisible({ inScroller, view.bounds().size }, false);
        }
}

// Owns the app under test and replaces it through launch() and quit(). The screens' openers read
// the app member when they are called, so the same list of openers serves one app after the other.
class ScreenControlsTest : public testsupport::MainLoopTest {
protected:
    // Sets what must be in place before the first launch(). The resolution is reset after the
    // height is set, so that a value worked out from an earlier height is not used.
    void SetUp() override
    {
        // The taller phone, as the window.
        ns::Configuration::shared().set("device.screenHeight", 568);
        AFUtils::resetResolution();
        // Web pages stay loading for ever: the completion is dropped without a call and the cancel
        // function does nothing. So a page neither reaches the network nor changes or fails in the
        // middle of a tap. TearDown takes this fetcher out again.
        ui::WebView::setFetcher(
            [](const std::string&, ui::WebView::FetchCompletion) { return ui::WebView::CancelFetch([] {}); });
        ns::UserDefaults::standard().setBool(true, "Vandrel_V205_GUIDE_IS_SHOW");
    }

    void TearDown() override
    {
        // The app goes first, while the fetcher and the configuration it ran with are still in
        // place. What it used is put back afterwards.
        quit();
        ScreenRegistry::shared().clear();
        ui::WebView::setFetcher(nullptr);
        MainLoopTest::TearDown();
        // The reload drops the height set by SetUp, and the resolution is reset after it, so the
        // next test does not inherit the taller window.
        ns::Configuration::shared().reload();
        AFUtils::resetResolution();
    }

    // A fresh app for every tap: the tabs' screens keep what a tap changed
    // (an open panel, a selected market).
    void launch()
    {
        quit();
        // Both recorders are set before the start, so the starting app finds them in AppServices.
        AppServices::shared().setStats(std::make_shared<RecordingStats>());
        AppServices::shared().setPush(std::make_shared<RecordingPush>());
        app = startBrenmoorApp();
        // Returns with the first screen at rest and its load failures closed, so that they are not
        // taken for the effect of a later tap.
        settle();
    }

    // Can be called at any time: launch() calls it before there is a first app, and TearDown after
    // the last one. The ScreenRegistry is left as it is here and is cleared in TearDown.
    void quit()
    {
        if (!app)
            return;
        // Alerts are closed and the mail composer is reset while the app still lives; the app is
        // let go next, and the shared places are emptied last. The composer's reset matters to
        // actAndSee(), which would otherwise read "mail" from an earlier tap.
        dismissAlerts();
        svc::MailComposer::resetShared();
        app.reset();
        apptest::resetAppShared();
    }

    // Lets transitions end and the screen's loads fail (no server answers);
    // the network messages of those failures are closed, as a person would.
    void settle()
    {
        // The second passes on the virtual clock and lets timed work run. Then the wait lasts
        // until nothing is in flight and no waiting overlay shows, with a limit of 5. Its result
        // is not checked, so when the limit is reached the test carries on with the screen as it
        // stands.
        ns::RunLoop::main().advance(1);
        testsupport::waitFor([] { return ns::InFlight::mainLoopIdle() && !isBusy(); }, 5);
        // Closing one failure message can uncover another, so the top alert is looked up again
        // each time; the limit of eight ends the loop even if new ones keep coming. It stops at
        // the first alert that is not a load failure and leaves it open, since that may be the
        // very thing a tap is expected to show.
        for (int guard = 0; guard < 8; ++guard) {
            auto alert = uitest::topAlert();
            if (!alert || !isLoadFailure(*alert))
                break;
            alert->dismissWithClickedButtonIndex(0, false);
        }
    }

    // The message a screen shows when a load of its own got no answer.
    static bool isLoadFailure(const ui::Dialog& dialog)
    {
        // Title and message must both match. The title alone is not enough, because some controls
        // show alerts of their own with it: "codeBut" of M0001RegisterView is expected to give
        // "alert 信息".
        return dialog.title() == "信息" && dialog.message() == AppViewController::kNetworkFailure;
    }

    // Dialogs shown so far other than the messages of failed loads.
    static std::size_t ownDialogs()
    {
        // Counts the alerts shown, not those still open, so one that was closed again still
        // counts. resetAppShared() empties the list, so the count starts over with each app.
        std::size_t count = 0;
        // The comparison adds 1 for true and 0 for false: of three dialogs with one load failure
        // among them, the result is 2.
        for (const auto& dialog : ui::Dialog::shownDialogs())
            count += !isLoadFailure(*dialog);
        return count;
    }

    // Tells settle() that a screen still shows its waiting overlay. A hidden overlay, or one
    // without a window, may stay behind in the tree and does not count.
    static bool isBusy()
    {
        auto window = ui::Application::shared().keyWindow();
        for (auto& overlay : uitest::findAllOfClass<SVWaitingView>(window))
            if (!overlay->isHidden() && overlay->window())
                return true;
        return false;
    }

    static void dismissAlerts()
    {
        // At most eight alerts are closed, whatever their kind, and a round without an alert does
        // nothing. The alert is looked up anew each round, because closing one may bring up the
        // next.
        for (int guard = 0; guard < 8; ++guard)
            if (auto alert = uitest::topAlert())
                alert->dismissWithClickedButtonIndex(0, false);
    }

    // The screens to walk: the tabs, every registered screen and those only
    // a row or a quote opens.
    std::vector<std::pair<std::string, std::function<void()>>> screens()
    {
        // Needs a running app, since it reads the tabs, so callers launch() first. It opens
        // nothing: it returns pairs of a name and a function that brings the screen up.
        std::vector<std::pair<std::string, std::function<void()>>> all;
        auto& tabs = *app->tabBarController();
        // The index is captured, not the controller: after the next launch() the tab holds a new
        // controller, and the function must select that one in the app of the moment.
        for (std::size_t i = 0; i < tabs.viewControllers().size(); ++i)
            all.emplace_back(
                classOf(*tabs.viewControllers()[i]), [this, i] { app->tabBarController()->setSelectedIndex(i); });
        // The name is copied into the function and the screen is made when it runs, so each
        // opening gets a new screen from the registry.
        for (const auto& entry : ScreenRegistry::shared().entries())
            all.emplace_back(entry.name, [this, name = entry.name] { push(ScreenRegistry::shared().make(name)); });
        // The quote is fixed here, because no server answers in this test. The data goes in before
        // the push, so the screen has its quote when it first appears.
        all.emplace_back("MarketDetailView", [this] {
            auto detail = std::make_shared<MarketDetailView>();
            detail->initDataWithKey("SGE",
                { { "Code", "Au9999" }, { "Name", "黄金9999" }, { "Decimal", "2" }, { "Last", "400.00" },
                    { "LastClose", "399.00" } });
            push(detail);
        });
        // The news list presents its articles.
        all.emplace_back("QVNewsViewDetail", [this] {
            auto article = std::make_shared<QVNewsViewDetail>();
            article->initDataWithNewsColumn("NEWS_YAO_WEN",
                { { "NewsID", "NEWS_YAO_WEN-1" }, { "NewsTitle", "要闻" }, { "NewsTime", "2026-12-13 09:00" } });
            // Presented instead of pushed, so its back button has to dismiss it. actAndSee()
            // recognises that kind of leaving by the missing presenting controller.
            app->navigationController()->presentViewController(article, false);
        });
        all.emplace_back("EMViewJYCLNewsDetail", [this] {
            auto article = std::make_shared<EMViewJYCLNewsDetail>("EMViewJYCLNewsDetail");
            article->initData({ { "title", "策略" }, { "pubDate", "2026-12-13" }, { "ID", "http://127.0.0.1:1/a" } });
            push(article);
        });
        return all;
    }

    // The controls of the screen on top, its tables laid out.
    std::map<std::string, Locate> shownControls()
    {
        // The search starts at the view of the front screen, so controls of screens lying
        // underneath are not listed under this one's name.
        auto root = uitest::visibleViewController(*app->window())->view();
        // The tables are laid out before controlsOf() asks them for sections, rows and cells, so
        // that the list does not depend on whether a layout pass has already happened.
        for (auto& table : uitest::findAllOfClass<ui::TableView>(root))
            table->layoutIfNeeded();
        return controlsOf(root);
    }

    // Opens a screen on the app's navigation controller without animation. A null screen fails the
    // test, but the assertion leaves this function and not its caller, so the walk goes on with
    // the screen that was in front.
    void push(std::shared_ptr<ui::ViewController> screen)
    {
        ASSERT_TRUE(screen);
        app->navigationController()->pushViewController(std::move(screen), false);
    }

    // What a tap on the control did, in the words of the table.
    std::string tapAndSee(const Locate& locate)
    {
        // The control is looked up at the last moment, which also scrolls a row's table to it.
        // "gone" is not a word of the table, so a control that has vanished fails against whatever
        // its row says.
        auto control = locate();
        if (!control)
            return "gone";
        // Has to come before the tap, as a control below the visible part of a long page cannot be
        // reached there.
        scrollIntoView(*control);
        return actAndSee([&] { return uitest::tap(*control); });
    }

    // What the act did, in the words of the table ("untappable" when it
    // could not act).
    std::string actAndSee(const std::function<bool()>& act)
    {
        // Notes the state, acts, settles and then names the first difference it finds, in the
        // order alert, mail, tab, screen, URL. The order decides when an act does several things:
        // a tap that opens an alert and also changes the screen counts as the alert.
        auto window = app->window();
        auto before = uitest::visibleViewController(*window);
        std::size_t tab = app->tabBarController()->selectedIndex();
        // The growth of the list counts, not its content, because URLs opened by earlier taps may
        // still be in it.
        std::size_t opened = svc::URLOpener::shared().opened().size();
        std::size_t dialogs = ownDialogs();
        if (!act())
            return "untappable";
        settle();
        // Load failures are left out of both counts, so a screen that opens and then fails to load
        // is reported as that screen and not as an alert.
        if (ownDialogs() > dialogs) {
            // The title is read from the last dialog shown, before the alerts are closed. A dialog
            // titled "提示" gives "alert 提示"; one without a title gives "alert ".
            std::string title = ui::Dialog::shownDialogs().back()->title();
            dismissAlerts();
            return "alert " + title;
        }
        // Asked before the front screens are compared, so the answer is "mail" whatever the
        // composer puts in front.
        if (svc::MailComposer::shared().presented())
            return "mail";
        auto after = uitest::visibleViewController(*window);
        // Both conditions are needed. When a tap changes the tab and also opens a screen over it,
        // the tab's own screen is not in front and the answer becomes "screen X". Tabs count from
        // 0, so "tab 1" is the second one.
        if (app->tabBarController()->selectedIndex() != tab
            && after == app->tabBarController()->selectedViewController())
            return "tab " + std::to_string(app->tabBarController()->selectedIndex());
        if (after != before) {
            // A screen covered by another keeps its navigation or presenting controller; one that
            // was popped or dismissed has neither. So "back" means that the old screen is gone,
            // whatever has come to the front.
            if (!before->navigationController() && !before->presentingViewController())
                return "back";
            return "screen " + classOf(*after);
        }
        const auto& urls = svc::URLOpener::shared().opened();
        if (urls.size() > opened)
            return "url " + urls.back().substr(0, urls.back().find(':'));
        // Says that no screen, tab, alert, mail or URL came of the act. Changes inside the screen
        // are not looked at, so a button that does nothing gives the same answer.
        return "same";
    }

    // Restarts the app once to start, once to list each screen and once for each control tapped.
    // Three screens with ten controls between them make 1 + 3 + 10 = 14 starts, so each added row
    // lengthens the test.
    void walk(Who who)
    {
        // Points into kControls, which lives as long as the program. Rows for the other kind of
        // user are left out, so they are neither expected nor reported as stale in this run.
        std::map<std::pair<std::string, std::string>, const Control*> table;
        for (const Control& row : kControls)
            if (row.who == Who::Anyone || row.who == who)
                table[{ row.screen, row.control }] = &row;
        std::set<std::pair<std::string, std::string>> seen;
        // This first app is there so that screens() can read the tabs and the registry; the loop
        // replaces it at once.
        launch();
        for (auto& [name, open] : screens()) {
            launch();
            open();
            settle();
            // Only the names are used from this list. Its functions lead to views of an app that
            // is gone after the next launch().
            auto names = shownControls();
            for (const auto& [control, locate] : names) {
                SCOPED_TRACE(name + " " + control);
                auto row = table.find({ name, control });
                // A missing row is reported and the walk continues, so one run names the new
                // controls of all screens it reaches.
                if (row == table.end()) {
                    ADD_FAILURE() << "no row in kControls for the control \"" << control << "\" of " << name;
                    continue;
                }
                // Marked before the tap, so a control that does the wrong thing is reported once
                // and not a second time as stale.
                seen.insert(row->first);
                // Each tap starts from a fresh app.
                launch();
                open();
                settle();
                // Listed again in the new app, because the tap has to reach a view of the app that
                // actAndSee() watches.
                auto fresh = shownControls();
                // A control that shows up in one start and not in the next ends the whole walk
                // here, including the check for stale rows below.
                ASSERT_TRUE(fresh.contains(control));
                std::string does = row->second->does;
                std::string saw = tapAndSee(fresh[control]);
                // The words after "same" describe the change for the reader, so just the start is
                // compared. The other outcomes must match in full.
                if (does.starts_with("same"))
                    EXPECT_EQ(saw, "same") << does;
                else
                    EXPECT_EQ(saw, does);
            }
        }
        // A row whose control is gone is stale.
        for (const auto& [key, row] : table)
            EXPECT_TRUE(seen.contains(key))
                << "kControls names \"" << key.second << "\" of " << key.first << ", which is not on screen";
    }

    // Lets settle() pass its second without real waiting. It is declared before app, so it is
    // destroyed after it and an app still held at the end keeps its clock.
    ns::ScopedVirtualClock clock;
    // Null before the first launch() and after quit(). The openers from screens() use it without a
    // check, so they must run between the two.
    std::shared_ptr<AppDelegate> app;
};

TEST_F(ScreenControlsTest, EveryControlOfEveryScreenDoesWhatItsRowSaysForAGuest)
{
    // Set before the walk so that the first start already finds it. quit() does not touch the user
    // defaults, so the one setting holds for all the restarts.
    ns::UserDefaults::standard().setObject("NO", "MYFLAGTAG");
    walk(Who::Guest);
}

// Going back (the desktop's Escape) does on every screen what its back
// button does: pushed or presented, the screen goes.
TEST_F(ScreenControlsTest, GoingBackLeavesEveryScreenWithABackButton)
{
    ns::UserDefaults::standard().setObject("NO", "MYFLAGTAG");
    std::set<std::string> withBackButton;
    // The string_view compares the characters; comparing the two pointers would depend on where
    // the texts are stored. The screens come from the same table as the taps, so a new "back" row
    // adds its screen to this test as well.
    for (const Control& row : kControls)
        if (std::string_view(row.does) == "back")
            withBackButton.insert(row.screen);
    launch();
    for (auto& [name, open] : screens()) {
        // A screen without a "back" row is passed over before the restart. The tabs have none, so
        // they are not tried.
        if (!withBackButton.contains(name))
            continue;
        SCOPED_TRACE(name);
        launch();
        open();
        settle();
        // Uses the same judgement as a tap on the back button. If performBackAction() returns
        // false the result is "untappable", which fails here.
        EXPECT_EQ(actAndSee([&] { return ui::performBackAction(*app->window()); }), "back");
    }
}

// The counterpart of the guest's run, with the rows for SiteUser in place of those for Guest. The
// tests set the flag themselves, so neither depends on running after the other.
TEST_F(ScreenControlsTest, EveryControlOfEveryScreenDoesWhatItsRowSaysForAProductSiteUser)
{
    ns::UserDefaults::standard().setObject("YES", "MYFLAGTAG");
    walk(Who::SiteUser);
    // Reached even when an assertion ends the walk early, since that leaves walk() and not this
    // test. Without it the flag would stay "YES" for later tests that do not set it.
    ns::UserDefaults::standard().removeObjectForKey("MYFLAGTAG");
}

}  // namespace
