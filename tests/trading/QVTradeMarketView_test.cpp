// The trading client's quotes tab against the fake market and push servers:
// the market's list, live while the tab shows, a kept detail screen, and a
// load that brings no list.

#include "trading/QVTradeMarketView.h"

#include "quotes/MarketDetailView.h"
#include "tests/quotes/QuoteScreenTesting.h"
#include "trading/QVTradeData.h"
#include "trading/QVTradeHttp.h"

namespace {

using namespace quotetest;
namespace uitest = ui::testing;

class QVTradeMarketViewTest : public QuoteScreenTest {
protected:
    void SetUp() override
    {
        QuoteScreenTest::SetUp();
        screen->initKindKeyFromTrade("TJPME");
        show(screen);
        ASSERT_TRUE(waitFor([&] { return shown().size() == namesOf("TJPME").size(); })) << "no rows";
    }
    void TearDown() override
    {
        QuoteScreenTest::TearDown();
        QVTradeHttp::resetShared();
        QVTradeData::resetShared();
    }
    Strings shown() { return shownNames(*screen->kindListTableView()); }
    void openDetail(int row)
    {
        screen->kindListTableView()->layoutIfNeeded();
        auto cell = std::dynamic_pointer_cast<MarketCell>(screen->kindListTableView()->cellForRow({ 0, row }));
        ASSERT_TRUE(cell);
        uitest::tap(*window, cell->nameLabel()->convertPointToWindow(cell->nameLabel()->bounds().mid()));
        ASSERT_EQ(navigation->topViewController(), screen->marketDetailView());
    }
    std::size_t subscriptions()
    {
        Strings texts = push.commandTexts();
        return std::size_t(std::count(texts.begin(), texts.end(), "1001,TJPME"));
    }

    std::shared_ptr<QVTradeMarketView> screen = std::make_shared<QVTradeMarketView>();
};

TEST_F(QVTradeMarketViewTest, TheListIsLiveWhileTheTabShows)
{
    EXPECT_EQ(shown(), namesOf("TJPME"));
    EXPECT_EQ(listRequests(), Strings { "TJPME" });
    EXPECT_TRUE(heard("1001,TJPME"));
    EXPECT_EQ(AFUdpManager::mode(), AFUdpManager::kModeList);
    uitest::writePNG(*window, pngPath("trading_quotes.png"));

    // The detail screen hides the tab: the list's subscription ends; the
    // tab subscribes again when it shows again, and keeps its detail screen.
    push.clearCommands();
    openDetail(0);
    auto detail = screen->marketDetailView();
    EXPECT_TRUE(heard("3001"));
    navigation->popViewController(false);
    EXPECT_TRUE(waitFor([&] { return subscriptions() == 1; }));
    openDetail(1);
    EXPECT_EQ(screen->marketDetailView(), detail);
    navigation->popViewController(false);

    // Hidden under another screen: no subscription.
    push.clearCommands();
    navigation->pushViewController(std::make_shared<ui::ViewController>(), false);
    EXPECT_TRUE(heard("3001"));
    EXPECT_FALSE(AFUdpManager::udpManager()->isUdp());
}

// The market data service keeps its last list when a load brings none, so
// the tab keeps its rows and the feed stays on its market.
TEST_F(QVTradeMarketViewTest, ALoadWithoutAListKeepsTheRowsAndTheFeed)
{
    Strings before = shown();
    ASSERT_TRUE(heard("1001,TJPME"));
    push.clearCommands();
    market.setReply(Page::List, Reply("<html>busy</html>"));
    std::size_t requests = listRequestCount();
    screen->kindDateLoadFromNavWithKindKey();
    ASSERT_TRUE(waitFor([&] { return listRequestCount() == requests + 1 && !screen->isBusy(); }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(shown(), before);
    EXPECT_TRUE(AFUdpManager::udpManager()->isUdp());
    EXPECT_EQ(AFUdpManager::code(), "TJPME");
}

// The market data service calls back one list delegate: the quotes tab,
// loading while this tab's load runs, takes its end and fills the service's
// list with its own market. Shown again, the tab loads its market again.
TEST_F(QVTradeMarketViewTest, AnotherScreensLoadDuringTheTabsLoadIsFollowedByAReload)
{
    struct QuotesTab : AFMarketListDataDelegate {
        void marketListDataLoadEnd() override { ++loads; }
        int loads { 0 };
    };
    auto quotesTab = std::make_shared<QuotesTab>();
    market.script(Page::List, [&](const ns::Value& fields) -> std::optional<Reply> {
        if (fields["excode"] != "TJPME")
            return std::nullopt;
        return Reply(simulation->quotes("TJPME").dump()).holdAt(10);
    });
    std::size_t requests = listRequestCount();
    screen->kindDateLoadFromNavWithKindKey();
    ASSERT_TRUE(waitFor([&] { return listRequestCount() > requests; }));
    navigation->pushViewController(std::make_shared<ui::ViewController>(), false);
    AFMarketNetData::manager()->setListDataDelegate(quotesTab);
    AFMarketNetData::manager()->listDataLoadWithExcode("SGE");
    ASSERT_TRUE(waitFor([&] { return quotesTab->loads == 1; }));
    market.release();
    ASSERT_TRUE(settle());
    market.script(Page::List, nullptr);

    push.clearCommands();
    navigation->popViewController(false);
    ASSERT_TRUE(waitFor([&] { return !screen->isBusy() && subscriptions() == 1; })) << "the tab waits for a lost end";
    EXPECT_EQ(shown(), namesOf("TJPME"));
    EXPECT_EQ(AFUdpManager::code(), "TJPME");
}

}  // namespace
