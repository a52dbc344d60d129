// The home menu: the signed composite news request and how its reply fills
// the page, the feature buttons, the notice page and the text adverts.
#include "quotes/MainView.h"

#include "AFLib/AFDbManager.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/Testing.h"
#include "platform/web/WebView.h"
#include "quotes/M1005MainView.h"
#include "quotes/M1005Udp.h"
#include "quotes/MainRemindCell.h"
#include "quotes/MainTopNewsCell.h"
#include "quotes/MarketSelfView.h"
#include "shell/NewsArticlePage.h"
#include "shell/web/NoticeWebView.h"
#include "shell/web/QVExpertsView.h"
#include "shell/web/QVGoldTradeView.h"
#include "shell/web/VEVazuzoAdvert.h"
#include "tests/fakes/FakeDataServer.h"
#include "tests/quotes/ScreenTesting.h"
#include "tests/support/standins/PlaceholderAccountScreens.h"
#include "tests/support/standins/PlaceholderScreen.h"
#include "tests/support/standins/RecordingStats.h"

namespace {

using screentest::waitFor;

// Builds a reply the menu accepts, with the given number of identical reminders. The second news
// date is deliberately too short to be shown, and zero reminders give an empty array, not a
// missing entry.
ns::Value reply(std::size_t reminders)
{
    ns::Value remind = ns::Value::array();
    for (std::size_t i = 0; i < reminders; ++i)
        remind.push_back({ { "country", "美国" }, { "remind_time", "21:30" }, { "content", "非农就业人数" } });
    return { { "code", 0 }, { "notice", { { "title", "系统公告" }, { "content_html", "http://notice.test/1" } } },
        { "top_news",
            { { { "id", "1" }, { "title", "头条新闻一" }, { "pub_date", "2026-12-12 09:30" }, { "img", "" } },
                { { "id", "2" }, { "title", "头条新闻二" }, { "pub_date", "12:3" }, { "img", "" } } } },
        { "remind", remind } };
}

// Each test starts with a menu that has not been shown. The signing key is left to the tests,
// because one of them needs a wrong key; the others set theirs before the menu appears.
class MainViewTest : public screentest::ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        ns::Configuration::shared().set("dataServer.baseUrl", server.url(""));
        // Page loads never complete: the stub ignores the completion and returns a cancel that
        // does nothing. Screens with web pages can thus open without touching the network.
        ui::WebView::setFetcher([](const std::string&, ui::WebView::FetchCompletion) {
            return ui::WebView::CancelFetch([] {});
        });
        // Advert records sit in a shared database, so any left by another test would show up on
        // this menu.
        AFDbManager::dbManager()->appAdvertDeleteAllData();
    }
    void TearDown() override
    {
        // The fetcher and the feed manager are shared by the whole process. The live screen may
        // have started the feed, so it is reset before the base class takes the screens down.
        ui::WebView::setFetcher(nullptr);
        M1005Udp::resetUdpManager();
        ScreenTest::TearDown();
    }
    // Shows a new menu under a tab bar and waits for its one request.
    void load(const ns::Value& news)
    {
        // The reply has to be in place before show(), which sets off the request.
        server.setHomeNews(news);
        // The menu is tab 0 and the placeholders are tabs 1 to 4, the targets of the four feature
        // buttons that switch tabs.
        tabs->setViewControllers({ menu, std::make_shared<PlaceholderScreen>("1"),
            std::make_shared<PlaceholderScreen>("2"), std::make_shared<PlaceholderScreen>("3"),
            std::make_shared<PlaceholderScreen>("4") });
        show(tabs);
        // The server must have seen exactly one request in total, so this helper suits one call
        // per test. Waiting until idle afterwards lets the reply reach the page before anything is
        // checked.
        ASSERT_TRUE(waitFor([&] { return server.requests("/news/home/synthesis.php").size() == 1; }));
        ASSERT_TRUE(testsupport::waitUntilIdle());
    }

    // A fixed starting time keeps the run independent of the real date, and transitions finish
    // only when a test advances the clock.
    ns::ScopedVirtualClock clock { 1765500000 };
    fakes::FakeDataServer server;
    // The menu is built before SetUp and the test body run, yet it uses the server address and
    // signing key they set, so these need only be ready before it is shown.
    std::shared_ptr<MainView> menu = std::make_shared<MainView>();
    std::shared_ptr<ui::TabBarController> tabs = std::make_shared<ui::TabBarController>();
};

TEST_F(MainViewTest, TheSignedReplyFillsNoticeTopNewsAndReminders)
{
    // The client's key has to equal the server's own, or the reply is refused and the page stays
    // empty.
    ns::Configuration::shared().set("dataServer.homeNewsSigningKey", fakes::FakeDataServer::kHomeNewsSigningKey);
    load(reply(1));
    EXPECT_EQ(menu->noticeLab()->text(), "系统公告");
    ASSERT_EQ(menu->topNewsArray().size(), 2u);
    // Cells are asked for by section and row straight from the menu, so the check does not depend
    // on which rows the table has laid out.
    auto first = std::dynamic_pointer_cast<MainTopNewsCell>(menu->cellForRow(*menu->topNewsTableView(), { 0, 0 }));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->newsTitle()->text(), "头条新闻一");
    // The first five characters, "2026-", are cut from "2026-12-12 09:30".
    EXPECT_EQ(first->newsTime()->text(), "12-12 09:30");
    auto second = std::dynamic_pointer_cast<MainTopNewsCell>(menu->cellForRow(*menu->topNewsTableView(), { 0, 1 }));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->newsTime()->text(), "");  // shorter than five characters
    // The date is cut by characters: a CJK date keeps whole characters.
    EXPECT_EQ(MainTopNewsCell::shownTime("2026年12月12日 09:30"), "12月12日 09:30");

    // One reminder: a 66-point table, the area and the page 23 points taller.
    EXPECT_TRUE(menu->remindLab()->isHidden());
    EXPECT_FALSE(menu->remindTableView()->isHidden());
    EXPECT_EQ(menu->remindTableView()->frame().size.height, 66);
    // The growth is the table height less 43 points: 66 - 43 = 23. Base rectangles are the sizes
    // from the layout, so the sums do not depend on the drawn values.
    EXPECT_EQ(menu->remindUIView()->frame().size.height, menu->remindViewBaseRect().size.height + 23);
    EXPECT_EQ(menu->longScrollView()->contentSize().height, menu->longViewBaseRect().size.height + 23);
    auto remind = std::dynamic_pointer_cast<MainRemindCell>(menu->cellForRow(*menu->remindTableView(), { 0, 0 }));
    ASSERT_TRUE(remind);
    EXPECT_EQ(remind->time()->text(), "21:30");
    EXPECT_EQ(remind->content()->text(), "非农就业人数");
    // Just that the country leads to some picture is checked, not which one.
    EXPECT_FALSE(remind->countryImageName().empty());
}

TEST_F(MainViewTest, ACodeWrittenAsTextIsAcceptedToo)
{
    ns::Configuration::shared().set("dataServer.homeNewsSigningKey", fakes::FakeDataServer::kHomeNewsSigningKey);
    auto news = reply(1);
    // The number 0 is replaced by the text "0"; the rest of the reply is unchanged, so the type of
    // the code alone is under test.
    news["code"] = "0";
    load(news);
    EXPECT_EQ(menu->noticeLab()->text(), "系统公告");
    EXPECT_EQ(menu->topNewsArray().size(), 2u);
}

TEST_F(MainViewTest, TwoRemindersGrowThePageAndAnEmptyListRestoresIt)
{
    ns::Configuration::shared().set("dataServer.homeNewsSigningKey", fakes::FakeDataServer::kHomeNewsSigningKey);
    load(reply(2));
    EXPECT_EQ(menu->remindTableView()->frame().size.height, 132);
    // Two rows take 2 * 66 = 132 points, and 132 - 43 = 89 is what the surrounding area gains.
    EXPECT_EQ(menu->remindUIView()->frame().size.height, menu->remindViewBaseRect().size.height + 89);
    EXPECT_EQ(menu->remindTableView()->numberOfRows(0), 2);

    // A second menu is made because it sends a request of its own when shown. The server's count
    // runs on across menus, hence the wait for 2.
    auto again = std::make_shared<MainView>();
    menu = again;
    server.setHomeNews(reply(0));
    show(menu);
    ASSERT_TRUE(waitFor([&] { return server.requests("/news/home/synthesis.php").size() == 2; }));
    ASSERT_TRUE(testsupport::waitUntilIdle());
    // The notice shows that the reply was accepted, so the untouched layout below comes from the
    // empty list and not from a refusal.
    EXPECT_EQ(menu->noticeLab()->text(), "系统公告");
    // The label and the table take each other's place: with no reminders the label shows and the
    // table is hidden.
    EXPECT_FALSE(menu->remindLab()->isHidden());
    EXPECT_TRUE(menu->remindTableView()->isHidden());
    EXPECT_EQ(menu->remindUIView()->frame(), menu->remindViewBaseRect());
    EXPECT_EQ(menu->longScrollView()->contentSize(), menu->longViewBaseRect().size);
}

// In the object replies there is a full notice, news and one reminder, so blank fields can only
// mean that the whole reply was turned down.
TEST_F(MainViewTest, RefusedOrUnacceptedRepliesLeaveTheLayoutAsDrawn)
{
    struct Case {
        const char* name;
        const char* signingKey;
        ns::Value news;
    } cases[] = {
        { "wrong key", "not_the_key", reply(1) },
        { "code 1", fakes::FakeDataServer::kHomeNewsSigningKey,
            [] {
                // Each of these lambdas runs on the spot and alters just the code of a reply that
                // would otherwise be accepted.
                auto r = reply(1);
                r["code"] = 1;
                return r;
            }() },
        { "no code", fakes::FakeDataServer::kHomeNewsSigningKey,
            [] {
                auto r = reply(1);
                r.erase("code");
                return r;
            }() },
        { "code \"1\"", fakes::FakeDataServer::kHomeNewsSigningKey,
            [] {
                auto r = reply(1);
                r["code"] = "1";
                return r;
            }() },
        { "array", fakes::FakeDataServer::kHomeNewsSigningKey, ns::Value::array() },
    };
    for (const Case& c : cases) {
        ns::Configuration::shared().set("dataServer.homeNewsSigningKey", c.signingKey);
        // A new menu for each case, so nothing shown by an earlier one can carry over.
        menu = std::make_shared<MainView>();
        server.setHomeNews(c.news);
        // The server's request count grows from case to case, so each round waits for one more
        // than it found.
        std::size_t before = server.requests("/news/home/synthesis.php").size();
        show(menu);
        ASSERT_TRUE(waitFor([&] { return server.requests("/news/home/synthesis.php").size() == before + 1; }));
        // This wait is essential where absence is checked: without it the fields would be empty
        // simply because the reply had not been handled yet.
        ASSERT_TRUE(testsupport::waitUntilIdle());
        EXPECT_EQ(menu->noticeLab()->text(), "") << c.name;
        EXPECT_EQ(menu->topNewsTableView()->numberOfRows(0), 0) << c.name;
        EXPECT_TRUE(menu->remindTableView()->isHidden()) << c.name;
    }
}

TEST_F(MainViewTest, FeatureButtonsOpenTheirScreensAndTabs)
{
    ns::Configuration::shared().set("dataServer.homeNewsSigningKey", fakes::FakeDataServer::kHomeNewsSigningKey);
    // The recording statistics and the placeholder account screens are installed before any button
    // is tapped, so each tap can be followed without the real services.
    auto stats = std::make_shared<RecordingStats>();
    AppServices::shared().setStats(stats);
    auto accounts = std::make_shared<PlaceholderAccountScreens>();
    AppServices::shared().setAccountScreens(accounts);
    // The gold price and tools screens come from factories, and the placeholders made here carry
    // the names compared below.
    menu->setGoldPriceFactory([] { return std::make_shared<PlaceholderScreen>("QVGoldPriceView"); });
    menu->setToolsFactory([] { return std::make_shared<PlaceholderScreen>("QVToolsView"); });
    load(reply(0));
    // Taps a button, lets the transition finish, notes the top screen and goes back to the menu.
    // The returned pointer keeps that screen alive after it is popped.
    auto tapped = [&](const char* outlet) {
        // An earlier tap may have left another tab selected, so the menu's own tab is chosen
        // first.
        tabs->setSelectedIndex(0);
        auto button = menu->featureButton(outlet);
        // A missing button is reported by its outlet name, and the null check comes first so that
        // it is not dereferenced.
        EXPECT_TRUE(button && ui::testing::tap(*button)) << outlet;
        ns::RunLoop::main().advance(1);
        auto top = navigation->topViewController();
        navigation->popToRootViewController(false);
        ns::RunLoop::main().advance(1);
        return top;
    };
    // For a screen that is no placeholder the name is empty, which makes the comparison fail
    // instead of crashing.
    auto name = [](const std::shared_ptr<ui::ViewController>& screen) {
        auto placeholder = std::dynamic_pointer_cast<PlaceholderScreen>(screen);
        return placeholder ? placeholder->screenName() : std::string();
    };
    // Writing out std::pair once fixes the element type, so the other entries can be plain braces.
    for (auto [outlet, tab] : { std::pair { "but_market", 1 }, { "but_news", 2 }, { "but_calendar", 3 },
             { "but_forum", 4 } }) {
        // When a button only switches tabs nothing is pushed, and the tab bar controller itself
        // stays on top.
        EXPECT_EQ(tapped(outlet), tabs) << outlet;
        EXPECT_EQ(tabs->selectedIndex(), std::size_t(tab)) << outlet;
    }
    auto live = tapped("but_live");
    EXPECT_TRUE(std::dynamic_pointer_cast<M1005MainView>(live));
    // A second tap brings back the very same live screen, not a new one; the experts screen below
    // behaves likewise.
    EXPECT_EQ(tapped("but_live"), live);
    EXPECT_TRUE(std::dynamic_pointer_cast<MarketSelfView>(tapped("but_self")));
    auto answer = tapped("but_answer");
    EXPECT_TRUE(std::dynamic_pointer_cast<QVExpertsView>(answer));
    EXPECT_EQ(tapped("but_answer"), answer);
    EXPECT_TRUE(std::dynamic_pointer_cast<QVGoldTradeView>(tapped("but_gold_analyst")));
    EXPECT_EQ(name(tapped("but_gold_price")), "QVGoldPriceView");
    EXPECT_EQ(name(tapped("but_tools")), "QVToolsView");
    auto mintai = std::dynamic_pointer_cast<VEVazuzoAdvert>(tapped("but_mintai"));
    ASSERT_TRUE(mintai);
    EXPECT_EQ(mintai->titleLabel()->text(), "实时解盘");
    EXPECT_EQ(mintai->from(), 1);
    EXPECT_EQ(name(tapped("but_forex")), "M0001MainView");
    // The menu is the same, but the forex button now leads elsewhere: the login flag is read at
    // the tap, not when the menu loads.
    ns::UserDefaults::standard().setBool(true, "QV_USER_IS_LOGIN");
    EXPECT_EQ(name(tapped("but_forex")), "QVTradeMainView");
    // User defaults outlive the test, so the flag is removed to leave later tests logged out.
    ns::UserDefaults::standard().removeObjectForKey("QV_USER_IS_LOGIN");

    // Only the first argument of calls named "event" is kept, in the order of the taps.
    std::vector<std::string> events;
    for (const auto& call : stats->calls.calls())
        if (call.name == "event")
            events.push_back(call.args.at(0));
    // Both taps on but_live and but_answer are counted although their screens are reused. The tab
    // buttons and but_self leave no event.
    EXPECT_EQ(events, (std::vector<std::string> { "M_LIVE", "M_LIVE", "M_ANSWER", "M_ANSWER", "M_GOLD_ANALYST",
                          "M_GOLD_PRICE", "M_TOOL", "" }));
}

TEST_F(MainViewTest, TheNoticeOpensItsPageAndTextAdvertsShowTheirRecords)
{
    ns::Configuration::shared().set("dataServer.homeNewsSigningKey", fakes::FakeDataServer::kHomeNewsSigningKey);
    load(reply(0));
    // The action is called directly instead of tapping. The address expected below is the notice's
    // "content_html" from the reply.
    menu->noticeButAction();
    ns::RunLoop::main().advance(1);
    // The page is presented over the tab bar controller, not pushed, so it has to be dismissed
    // before the test goes on.
    auto notice = std::dynamic_pointer_cast<NoticeWebView>(tabs->presentedViewController());
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->webView()->url(), "http://notice.test/1");
    notice->dismissViewController(false);
    ns::RunLoop::main().advance(1);

    // The record is added after the menu has loaded, so homeAdvertCheck() must run again for it to
    // appear.
    AFDbManager::dbManager()->appAdvertInsertDataWithKindKind("app_finance", "ADVERT_HOME_T2", "头条广告",
        "http://ads.test/t2", ns::Value(), "");
    menu->homeAdvertCheck();
    auto topNewsLab = std::dynamic_pointer_cast<ui::Label>(ui::testing::findByOutlet(menu->view(), "topNewsAdvertLab"));
    auto footBut = ui::testing::findByOutlet(menu->view(), "footAdvertBut");
    auto topNewsBut = ui::testing::findByOutlet(menu->view(), "topNewsAdvertBut");
    ASSERT_TRUE(topNewsLab && footBut && topNewsBut);
    EXPECT_EQ(topNewsLab->text(), "头条广告");
    EXPECT_FALSE(topNewsBut->isHidden());
    // SetUp emptied the advert table and just one record was added, for the top news place, so the
    // foot advert has nothing to show.
    EXPECT_TRUE(footBut->isHidden());
    AFDbManager::dbManager()->appAdvertDeleteAllData();
}

// A top-news record (id, title, pub_date, img) reaches the article page as
// the news record it reads, so the article loads by its id.
TEST_F(MainViewTest, ATopNewsRowOpensItsArticleById)
{
    struct Article : ui::ViewController, NewsArticlePage {
        void isRemoteNotification() override { }
        void initDataWithNewsColumn(const std::string& column, const ns::Value& news) override
        {
            // All that arrives is joined into one text, so a single comparison covers the column
            // and the renamed fields.
            record = column + " " + ns::stringForKey(news, "NewsID") + " " + ns::stringForKey(news, "NewsTitle") + " "
                + ns::stringForKey(news, "NewsTime");
        }
        std::string record;
    };
    auto article = std::make_shared<Article>();
    // The factory hands out the one article the test holds, so its record can be read after the
    // row is selected.
    menu->setArticlePageFactory([article] { return article; });
    ns::Configuration::shared().set("dataServer.homeNewsSigningKey", fakes::FakeDataServer::kHomeNewsSigningKey);
    load(reply(0));
    menu->didSelectRow(*menu->topNewsTableView(), { 0, 0 });
    // The "id", "title" and "pub_date" of the reply arrive as NewsID, NewsTitle and NewsTime. The
    // date is whole here, unlike the shortened one in the cell.
    EXPECT_EQ(article->record, "NEWS_TOU_TIAO 1 头条新闻一 2026-12-12 09:30");
}

TEST_F(MainViewTest, RenderedHomeMenuForPeopleToLookAt)
{
    // Skipped unless the variable is set, so ordinary runs write no picture. It checks that
    // writing succeeds, not how the page looks.
    if (!std::getenv("BRENMOOR_PNG_DIR"))
        GTEST_SKIP() << "set BRENMOOR_PNG_DIR to write the PNGs";
    ns::Configuration::shared().set("dataServer.homeNewsSigningKey", fakes::FakeDataServer::kHomeNewsSigningKey);
    load(reply(2));
    ASSERT_TRUE(ui::testing::writePNG(*window, screentest::pngPath("MainView.png")));
}

}  // namespace
