// The dollar-vote results on the virtual clock against the game fake over
// loopback HTTP: the bars, comment paging by last id, the pull strips always
// ending, and the user's own comment put at the top.

#include "community/vote/M2002USDHistoryView.h"

#include "AFLib/AFUtils.h"
#include "AFLib/MUserData.h"
#include "community/vote/M2002USDHistoryTableViewCell.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Configuration.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/TextLayout.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Dialog.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/TextView.h"
#include "platform/uikit/Window.h"
#include "shell/AppServices.h"
#include "tests/community/GameBoardTest.h"
#include "tests/fakes/FakeCommunityService.h"
#include "tests/fakes/FakeGameService.h"
#include "tests/fakes/FakeProductSite.h"
#include "tests/support/MainLoopTest.h"
#include "tests/support/PngPath.h"
#include "tests/support/standins/StandInServices.h"
#include "ui/ModalAlertView.h"
#include "ui/ScrollViewPullRefresh.h"

#include <gtest/gtest.h>

namespace {

namespace uitest = ui::testing;
using Pull = ui::ScrollViewPullRefresh;

// Data meant for the first load goes into the game fake before open(), because the page fetches
// the vote counts and the comments as it comes up. Every later pull is followed by settle(), so no
// assertion looks at a half-finished load.
class M2002USDHistoryViewTest : public gametest::GameBoardTest {
protected:
    void SetUp() override
    {
        // The avatar given here is the one a posted comment must carry in user_avatar_small.
        signIn({ { "avatar_small", "http://a.example/s.png" } });
        navigation->setNavigationBarHidden(true);
        show(navigation);
    }
    void forgetScreenState() override { ui::Dialog::clearShownDialogs(); }

    // Opens the page and waits for both first loads to end.
    void open()
    {
        // A fresh page on each call, since the bars test opens three in a row; outlet(), ids() and
        // pullUp() work on the latest one.
        page = std::make_shared<M2002USDHistoryView>();
        navigation->pushViewController(page, false);
        settle();
    }
    // Waits until nothing is in flight and both strips are back at rest.
    void settle()
    {
        // The loads have to end before the clock is moved: an advance made earlier would not cover
        // a delay that starts when a load ends, and the strip would still be refreshing.
        ASSERT_TRUE(testsupport::waitFor([&] { return page->loadsInFlight() == 0; }));
        // The strips end after a short delay, the dialog after its animation.
        ns::RunLoop::main().advance(1);
        // A failed ASSERT here leaves only settle(); the calling test goes on to its own checks.
        ASSERT_EQ(Pull::header(*page->commentList())->state(), ui::PullRefreshBaseView::Normal);
        ASSERT_EQ(Pull::footer(*page->commentList())->state(), ui::PullRefreshBaseView::Normal);
    }
    std::shared_ptr<ui::View> outlet(const char* name) { return uitest::findByOutlet(page->view(), name); }
    // The outlet must exist and be a label: the cast is unchecked and its result is dereferenced
    // at once.
    std::string text(const char* name) { return std::static_pointer_cast<ui::Label>(outlet(name))->text(); }
    // Keeps the order of the list, which is newest first, so front() is the top row and back() is
    // the id the next page is asked from.
    std::vector<long> ids()
    {
        std::vector<long> ids;
        for (const auto& comment : page->commentsArray())
            ids.push_back(comment["id"].get<long>());
        return ids;
    }
    void pullUp()
    {
        Pull::footerBeginRefreshing(*page->commentList());
        settle();
    }

    // The page is pushed above a plain root controller, so popping to the root takes it off screen
    // and ends its page view.
    std::shared_ptr<ui::NavigationController> navigation =
        std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    std::shared_ptr<M2002USDHistoryView> page;
};

// The two bars share a full width of 190 by votes: 30 against 10 gives 30/40 = 0.75, so 142.5 and
// 47.5. With no votes both are 0 wide instead of dividing by zero, and 0 against 4 gives the down
// side the full 190.
TEST_F(M2002USDHistoryViewTest, BarsShowTheShareOfEachSide)
{
    struct Case {
        int up, down;
        double upWidth, downWidth;
    };
    const double full = 190;
    for (const Case& c : { Case { 30, 10, 0.75 * full, 0.25 * full }, Case { 0, 0, 0, 0 }, Case { 0, 4, 0, full } }) {
        SCOPED_TRACE(testing::Message() << c.up << "/" << c.down);
        game.setUsdCounts(c.up, c.down);
        open();
        EXPECT_EQ(text("date"), "2026-01-05 美元指数的走势预测");
        EXPECT_EQ(text("upTickets"), std::to_string(c.up) + "票");
        EXPECT_EQ(text("downTicket"), std::to_string(c.down) + "票");
        EXPECT_DOUBLE_EQ(outlet("showUp")->frame().width(), c.upWidth);
        EXPECT_DOUBLE_EQ(outlet("showDown")->frame().width(), c.downWidth);
        // The left edge of the up bar stays put whatever its width, even at 0.
        EXPECT_EQ(outlet("showUp")->frame().origin.x, M2002USDHistoryView::kBarLeft);
        navigation->popToRootViewController(false);
        // The page is "GameUsd" while it is on screen.
        EXPECT_EQ(pageViews(), (std::vector<std::string> { "begin GameUsd", "end GameUsd" }));
        // Each round expects exactly one begin and one end, so the recorded calls are emptied
        // before the next page opens.
        static_cast<RecordingStats&>(*AppServices::shared().stats()).calls.clear();
    }
    EXPECT_DOUBLE_EQ(M2002USDHistoryView::barScale(0, 0), 0);
}

// Ids run from 1 to 25 and a page holds ten, newest first. The first load asks from "0" and gets
// 25 to 16; the pulls then ask from 16 (15 to 6), from 6 (5 to 1) and from 1, which brings nothing
// and leaves the 25 rows as they are.
TEST_F(M2002USDHistoryViewTest, CommentsPageByTheLastIdHeld)
{
    for (int i = 1; i <= 25; ++i)
        game.addUsdComment(user.userId, "张三", "第" + std::to_string(i) + "条", "2026-01-05 09:00:00");
    open();
    ASSERT_EQ(ids().size(), 10u);
    EXPECT_EQ(ids().front(), 25);
    EXPECT_EQ(page->commentList()->numberOfRows(0), 10);

    pullUp();
    pullUp();
    ASSERT_EQ(ids().size(), 25u);
    EXPECT_EQ(ids().back(), 1);
    pullUp();
    EXPECT_EQ(ids().size(), 25u);
    EXPECT_EQ(game.usdCommentPages(), (std::vector<std::string> { "0", "16", "6", "1" }));

    // A pull-down replaces the list with the newest page.
    Pull::headerBeginRefreshing(*page->commentList());
    settle();
    EXPECT_EQ(ids().size(), 10u);
}

TEST_F(M2002USDHistoryViewTest, PullStripsEndWithoutCommentsOrAnswer)
{
    open();
    EXPECT_TRUE(page->commentsArray().empty());
    pullUp();
    // With no comment held there is no last id to page from, so the pull-up ended without a
    // request; the single "0" belongs to the first load.
    EXPECT_EQ(game.usdCommentPages(), (std::vector<std::string> { "0" }));

    // The service goes away: both strips still end.
    game.addUsdComment(user.userId, "张三", "一条", "2026-01-05 09:00:00");
    Pull::headerBeginRefreshing(*page->commentList());
    settle();
    ASSERT_EQ(ids().size(), 1u);
    service.stop();
    Pull::headerBeginRefreshing(*page->commentList());
    settle();
    pullUp();
    // Two failed loads, one from each strip, keep the comment already held.
    EXPECT_EQ(ids().size(), 1u);
}

TEST_F(M2002USDHistoryViewTest, APostedCommentGoesOnTopAndRowsFitTheirText)
{
    // The ids follow the order of adding: these two become 1 and 2, and the posted comment 3. Once
    // that is in, this long text sits in row 2 and the short one in row 1.
    game.addUsdComment("900001", "老K", "欧洲央行下周议息，我看美元短线回调，但中长期仍然偏强，耐心等待回踩再做多。",
        "2026-01-04 22:10:48");
    game.addUsdComment("900002", "Grace", "观望", "01-05");
    game.setUsdCounts(30, 10);
    open();

    // Presses only the button tagged 0 and then expects the box to be gone. The box is searched
    // for from the window, while the text view comes from the page.
    auto post = [&](const std::string& comment) {
        ASSERT_TRUE(uitest::tap(uitest::findByText(page->view(), "评论")));
        ASSERT_TRUE(page->textView());
        uitest::type(page->textView(), comment);
        for (const auto& press : uitest::findAllOfClass<ui::Button>(uitest::findByClass<ui::ModalAlertView>(window)))
            if (press->tag() == 0) {
                ASSERT_TRUE(uitest::tap(*press));
            }
        settle();
        EXPECT_FALSE(uitest::findByClass<ui::ModalAlertView>(window));
    };
    // Blank text closes the box but sends nothing. The next text is trimmed at both ends and keeps
    // its inner spaces, so two posts make one request.
    post(" \n ");
    post("  看涨 到 年底\n");
    settle();
    ASSERT_EQ(ids().size(), 3u);
    EXPECT_EQ(service.requests(M2002USDHistoryView::kCommentPath).size(), 1u);
    const ns::Value& mine = page->commentsArray()[0];
    EXPECT_EQ(mine["content"], "看涨 到 年底");
    EXPECT_EQ(mine["user_name"], "张三");
    EXPECT_EQ(mine["user_id"], user.userId);
    EXPECT_EQ(mine["user_avatar_small"], "http://a.example/s.png");
    EXPECT_EQ(mine["id"], 3);

    // Row heights: the text measured at 252 points in 14-point type, plus 40.
    auto& list = *page->commentList();
    const std::string longText = page->commentsArray()[2]["content"];
    double measured = cg::TextLayout::measure(longText, cg::Font::systemFont(14), { 252, 1000 },
        cg::LineBreakMode::WordWrap).height;
    // Makes sure the sample wraps past two lines, so the height check below cannot pass with a
    // one-line measure.
    EXPECT_GT(measured, 2 * cg::TextLayout::measure("观望", cg::Font::systemFont(14)).height);
    EXPECT_DOUBLE_EQ(*page->heightForRow(list, { 0, 2 }), measured + 40);
    // Empty text adds no height, which leaves the fixed 40.
    EXPECT_DOUBLE_EQ(M2002USDHistoryTableViewCell::getCellHeight(""), 40);
    auto cell = std::static_pointer_cast<M2002USDHistoryTableViewCell>(page->cellForRow(list, { 0, 1 }));
    // A time shorter than the full date and time form is still shown.
    EXPECT_TRUE(uitest::findByText(cell, "01-05"));
    ASSERT_TRUE(uitest::writePNG(*window, testsupport::pngPath("m2002-results.png")));
}

}  // namespace
