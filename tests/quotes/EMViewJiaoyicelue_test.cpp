// The trading-strategy screen against the fake content server: the
// category bar's geometry, the marked category's articles and a switch,
// the article page, and the server's failures.
#include "quotes/EMViewJiaoyicelue.h"

#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/Testing.h"
#include "platform/web/WebView.h"
#include "quotes/EMViewJYCLNewsDetail.h"
#include "quotes/NewsCell.h"
#include "shell/SVWaitingView.h"
#include "shell/web/zhuanjiayuyueView.h"
#include "tests/fakes/FakeContentServer.h"
#include "tests/quotes/ScreenTesting.h"

namespace {

using screentest::waitFor;
using Fault = fakes::FakePeer::Fault;
using Server = fakes::FakeContentServer;

// Drives the screen against a local fake server and checks both what it shows and which requests
// reached the server. The fixture points the content address at that server and loads its demo
// data, then a test shows the screen and waits. Replies arrive asynchronously, so tests wait on
// request counts, the article list or the overlay before they read state. The server keeps its
// request log for the whole test, which is why counts are compared as running totals. Tests that
// need a fresh load without a pull build a new screen and show that instead.
std::vector<std::string> titles(const std::vector<ns::Value>& records)
{
    std::vector<std::string> out;
    for (const ns::Value& record : records)
        out.push_back(ns::stringForKey(record, "title"));
    return out;
}

class EMViewJiaoyicelueTest : public screentest::ScreenTest {
protected:
    void SetUp() override
    {
        // The screen member is constructed before SetUp runs, so the address and demo data only
        // have to be in place by the time a test shows it.
        ScreenTest::SetUp();
        ns::Configuration::shared().set("contentServer.baseUrl", server.url(""));
        server.loadDemo();
    }

    void TearDown() override
    {
        // Lets go of the screen before the base fixture tears down, while the server is still
        // alive.
        screen.reset();
        ScreenTest::TearDown();
    }

    // The category is counted from 0 in the bar's order, so 2 is the third button.
    std::size_t listRequests(std::size_t category) { return server.requests(Server::listPath(category)).size(); }

    void showScreen()
    {
        show(screen);
        // Both halves matter: the server logs the request before the screen has handled the reply,
        // and a hidden overlay alone could also mean that no load has begun.
        ASSERT_TRUE(waitFor([&] { return !server.requests("/category/index.xml").empty() && screen->appWaiting()->isHidden(); }));
    }

    std::vector<std::shared_ptr<ui::Button>> barButtons()
    {
        return ui::testing::findAllOfClass<ui::Button>(screen->typescrollview());
    }

    Server server;
    std::shared_ptr<EMViewJiaoyicelue> screen = std::make_shared<EMViewJiaoyicelue>();
};

TEST_F(EMViewJiaoyicelueTest, BarCentresFewCategoriesAndStartsManyAtTen)
{
    struct Case {
        std::size_t count;
        double firstX;
        double contentWidth;
    };
    // Buttons are 72 wide in a bar of 320. Three take 216, which leaves (320 - 216) / 2 = 52 on
    // the left. Six take 432, too wide to centre, so they start at 10 and the content is 432 + 20
    // = 452. With none the start would be 160, but there is no button to check it on.
    for (const Case& c : { Case { 3, 52, 320 }, Case { 6, 10, 452 }, Case { 0, 160, 320 } }) {
        SCOPED_TRACE(c.count);
        server.setCategories(std::vector<std::string>(c.count, "策略"));
        screen = std::make_shared<EMViewJiaoyicelue>();
        showScreen();
        auto buttons = barButtons();
        ASSERT_EQ(buttons.size(), c.count);
        if (c.count > 0) {
            EXPECT_EQ(buttons[0]->frame(), (ui::Rect { c.firstX, 0, 72, 40 }));
            EXPECT_EQ(buttons[0]->tag(), 900);
        }
        EXPECT_EQ(screen->typescrollview()->contentSize().width, c.contentWidth);
    }
}

TEST_F(EMViewJiaoyicelueTest, LoadsTheMarkedCategoryAndSwitchesOnATap)
{
    showScreen();
    // The demo data has three articles in the first category. Only that list may have been
    // requested by now; the others wait for a tap.
    ASSERT_TRUE(waitFor([&] { return screen->ggArray().size() == 3; }));
    EXPECT_EQ(listRequests(0), 1u);
    EXPECT_EQ(listRequests(3), 0u);
    EXPECT_EQ(titles(screen->ggArray())[0], "黄金日内交易策略第1期");
    // Asks the data source for the cell directly, so the check doesn't depend on which rows the
    // table has laid out.
    auto row = std::dynamic_pointer_cast<NewsCell>(
        screen->newstableview()->dataSource()->cellForRow(*screen->newstableview(), { 0, 0 }));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->titleLabel()->text(), "黄金日内交易策略第1期");
    EXPECT_EQ(row->timeLabel()->text(), "12-11 09:30");
    ASSERT_TRUE(testsupport::waitUntilIdle());
    // Four buttons take 288, so the bar starts at (320 - 288) / 2 = 16, and the marker sits under
    // the first button with the same width.
    EXPECT_EQ(screen->selectTitleUIImageView()->frame(), (ui::Rect { 16, 36, 72, 4 }));
    ASSERT_TRUE(ui::testing::writePNG(*window, screentest::pngPath("EMViewJiaoyicelue.png")));

    auto buttons = barButtons();
    ASSERT_EQ(buttons.size(), 4u);
    ASSERT_TRUE(ui::testing::tap(*buttons[2]));
    // The request count rises before the reply is handled, so the first title is checked as well
    // to know that the new list has replaced the old one.
    ASSERT_TRUE(waitFor([&] { return listRequests(2) == 1 && titles(screen->ggArray())[0] == "原油日内交易策略第1期"; }));
    ASSERT_TRUE(testsupport::waitUntilIdle());
    EXPECT_EQ(screen->selectIndex(), 2);
    // Two buttons further along: 16 + 2 * 72 = 160.
    EXPECT_EQ(screen->selectTitleUIImageView()->frame(), (ui::Rect { 16 + 144, 36, 72, 4 }));

    // An article opens its page under its title and date.
    screen->didSelectRow(*screen->newstableview(), { 0, 1 });
    ASSERT_TRUE(testsupport::waitUntilIdle());
    auto detail = std::dynamic_pointer_cast<EMViewJYCLNewsDetail>(navigation->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->titlelabel()->text(), "原油日内交易策略第2期");
    // The address counts from 1: category index 2 and row 1 give 3-2.
    EXPECT_EQ(detail->address(), server.url("/article/3-2.html"));
}

TEST_F(EMViewJiaoyicelueTest, APullReloadsTheCategoriesOnceAndStartsAgainAtTheFirst)
{
    showScreen();
    auto buttons = barButtons();
    ASSERT_EQ(buttons.size(), 4u);
    // Moves off the first category so that the return to index 0 after the pull is a visible
    // change.
    ASSERT_TRUE(ui::testing::tap(*buttons[2]));
    ASSERT_TRUE(waitFor([&] { return listRequests(2) == 1; }));
    ASSERT_TRUE(screentest::pullAndWaitForTheLoad(*screen->newstableview()));
    // One request from showing the screen and one from the pull; a third would mean that the pull
    // loaded twice.
    EXPECT_EQ(server.requests("/category/index.xml").size(), 2u);
    EXPECT_EQ(screen->selectIndex(), 0);
    ASSERT_TRUE(waitFor([&] { return listRequests(0) == 2 && !screen->ggArray().empty() && titles(screen->ggArray())[0] == "黄金日内交易策略第1期"; }));
}

TEST_F(EMViewJiaoyicelueTest, APullWithoutCategoriesEmptiesTheListAndBothScreensOpenTheExpertBooking)
{
    showScreen();
    ASSERT_TRUE(waitFor([&] { return !screen->ggArray().empty(); }));
    // Turned on only after a successful load, so the empty bar and list below prove that old
    // content was removed, not just never filled.
    server.setEmptyReplies(true);
    ASSERT_TRUE(screentest::pullAndWaitForTheLoad(*screen->newstableview()));
    ASSERT_TRUE(waitFor([&] { return server.requests("/category/index.xml").size() == 2; }));
    EXPECT_TRUE(barButtons().empty());
    EXPECT_TRUE(screen->ggArray().empty());
    EXPECT_EQ(screen->newstableview()->numberOfRows(0), 0);

    ASSERT_TRUE(ui::testing::tap(ui::testing::findByText(screen->view(), "专家预约")));
    ASSERT_TRUE(testsupport::waitUntilIdle());
    EXPECT_TRUE(std::dynamic_pointer_cast<zhuanjiayuyueView>(navigation->topViewController()));
    // The list is empty by now, so the article page is built by hand instead of being opened from
    // a row.
    auto detail = std::make_shared<EMViewJYCLNewsDetail>("EMViewJYCLNewsDetail");
    detail->initData({ { "ID", "about:blank" }, { "title", "t" } });
    navigation->pushViewController(detail, false);
    ASSERT_TRUE(ui::testing::tap(ui::testing::findByText(detail->view(), "专家预约")));
    ASSERT_TRUE(testsupport::waitUntilIdle());
    EXPECT_TRUE(std::dynamic_pointer_cast<zhuanjiayuyueView>(navigation->topViewController()));
}

TEST_F(EMViewJiaoyicelueTest, ArticleWithoutChildrenReadsEmptyAndPageLoadsOnlyWebAddresses)
{
    EMViewJYCLNewsDetail detail("EMViewJYCLNewsDetail_iPhone");
    // The data goes in before view() builds the page. The record has a title but no time, which is
    // why the time label is expected to be empty.
    detail.initData({ { "ID", "file:///etc/passwd" }, { "title", "t" } });
    detail.view();
    EXPECT_TRUE(detail.newsdetailview()->url().empty());
    EXPECT_EQ(detail.newsdetailview()->failureMessage(), "网络请求异常，请稍后再试!");
    EXPECT_EQ(detail.timelabel()->text(), "");
}

TEST_F(EMViewJiaoyicelueTest, ServerFailuresEndTheOverlayWithAnEmptyBar)
{
    struct Case {
        const char* name;
        Fault fault;
        bool empty;
    };
    for (const Case& c : { Case { "500", Fault::Fail, false }, Case { "malformed", Fault::Garbage, false },
             Case { "empty", Fault::None, true } }) {
        SCOPED_TRACE(c.name);
        // Both settings are written for each case because they stay on the server: the last case
        // needs Fault::None to clear the garbage replies of the one before.
        server.setFault(c.fault);
        server.setEmptyReplies(c.empty);
        screen = std::make_shared<EMViewJiaoyicelue>();
        // Requests of earlier cases are still in the log, so the wait below looks for growth past
        // this count.
        std::size_t before = server.requests("/category/index.xml").size();
        show(screen);
        ASSERT_TRUE(waitFor([&] {
            return server.requests("/category/index.xml").size() > before && screen->appWaiting()->isHidden();
        }));
        EXPECT_TRUE(barButtons().empty());
        EXPECT_TRUE(screen->ggArray().empty());
    }
}

}  // namespace
