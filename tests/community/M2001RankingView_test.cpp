// The K-line game's home against the game fake over loopback HTTP on the
// virtual clock: the leaderboard periods and medal rows, the public
// discussion paged by status_id down to 1, the pull strips always ending,
// and the way to a comment and to a player page.

#include "community/game/M2001RankingView.h"

#include "community/game/M2001CommentTableViewCell.h"
#include "community/game/M2001EditingCommentView.h"
#include "community/game/M2001PersonalView.h"
#include "community/game/M2001RankingViewCell.h"
#include "platform/graphics/TextLayout.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TextView.h"
#include "tests/community/GameBoardTest.h"
#include "tests/support/PngPath.h"

#include <gtest/gtest.h>

namespace {

namespace uitest = ui::testing;
using Pull = ui::ScrollViewPullRefresh;

// Runs the game's home through its two lists, the ranking and the public discussion, and through
// the screens opened from it. A test fills the fake, calls open() and then taps or pulls; settle()
// has to follow whatever starts a load, before the arrays are read. Results are checked twice: in
// the home's own state and cells, and in the fields it posted, where the newest request is last.
// The home is presented from root, so leaving it must bring root back to the top.
class M2001RankingViewTest : public gametest::GameBoardTest {
protected:
    void open()
    {
        home = std::make_shared<M2001RankingView>();
        root->presentViewController(home, false);
        settle();
    }
    void settle() { GameBoardTest::settle(*home, { home->rankingTableView().get(), home->commentTableView().get() }); }
    // The ids come in the order the home holds them, newest first, so front() is the newest status
    // and back() the one the next page starts below.
    std::vector<long> statusIds()
    {
        std::vector<long> ids;
        for (const auto& comment : home->commentArray())
            ids.push_back(comment["status_id"].get<long>());
        return ids;
    }
    // One entry for each comments request since the test began: "0" asks for the first page,
    // another value for the statuses below that id.
    std::vector<std::string> lastIdsSent()
    {
        std::vector<std::string> ids;
        for (auto& fields : posts(M2001RankingView::kCommentsPath))
            ids.push_back(fields["last_id"]);
        return ids;
    }
    void pullUp()
    {
        Pull::footerBeginRefreshing(*home->commentTableView());
        settle();
    }
    void tapText(const char* text)
    {
        auto view = uitest::findByText(home->view(), text);
        // A failed ASSERT returns from this helper only; the test records the failure and goes on
        // after the call.
        ASSERT_TRUE(view && uitest::tap(*view)) << text;
    }
    std::shared_ptr<M2001RankingViewCell> rankingRow(int row)
    {
        // Asks the home, not the table, for the cell, so the row need not have been laid out
        // first. The cast is unchecked and holds only because the ranking table is passed.
        return std::static_pointer_cast<M2001RankingViewCell>(home->cellForRow(*home->rankingTableView(), { 0, row }));
    }

    std::shared_ptr<M2001RankingView> home;
};

TEST_F(M2001RankingViewTest, PeriodsShowTheirScoresAndTheFirstThreeGetMedals)
{
    // The four numbers are the scores for day, week, month and total. They are chosen so that the
    // order changes with the period: 金融小白 leads the day with 9, 老K the week with 31 and the total
    // with 402, Grace the month with 70.
    game.addPlayer({ "900001", "金融小白", 9, 23, 61, 158 });
    game.addPlayer({ "900002", "老K", 7, 31, 55, 402 });
    game.addPlayer({ "900003", "Grace", 4, 12, 70, 96 });
    game.addPlayer({ "900004", "趋势猎手", 3, 18, 44, 233 });
    open();
    EXPECT_EQ(home->category(), "day");
    ASSERT_EQ(home->rankingTableView()->numberOfRows(0), 4);
    EXPECT_TRUE(
        std::static_pointer_cast<ui::Button>(uitest::findByOutlet(home->view(), "dayRankingBtn"))->isSelected());

    struct Period {
        const char* button;
        const char* category;
        const char* first;
        const char* firstScore;
    };
    // The day comes last although the home opens on it: this way every step changes the period,
    // and the checks after the loop find the day shown again. 老K leads two periods in a row, so
    // there only the score tells a reloaded list from a stale one.
    for (const Period& period :
        { Period { "周排行榜", "week", "老K", "31积分" }, Period { "总排行榜", "totals", "老K", "402积分" },
            Period { "月排行榜", "month", "Grace", "70积分" }, Period { "日排行榜", "day", "金融小白", "9积分" } }) {
        SCOPED_TRACE(period.category);
        tapText(period.button);
        settle();
        EXPECT_EQ(home->category(), period.category);
        EXPECT_EQ(posts(M2001RankingView::kRankingPath).back()["type"], period.category);
        auto selected = std::static_pointer_cast<ui::Button>(uitest::findByText(home->view(), period.button));
        EXPECT_TRUE(selected->isSelected());
        // Counting the selected buttons in the whole view proves that the button of the previous
        // period was released, which the check on the new button alone would miss.
        EXPECT_EQ(uitest::findAll(home->view(),
                      [](const ui::View& v) {
                          auto* button = dynamic_cast<const ui::Button*>(&v);
                          return button && button->isSelected();
                      })
                      .size(),
            1u);
        auto cell = rankingRow(0);
        EXPECT_TRUE(uitest::findByText(cell, period.first));
        EXPECT_TRUE(uitest::findByText(cell, period.firstScore));
    }

    // Rows 1 to 3 carry a medal and no number; from row 4 on the plain badge
    // and the rank.
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        auto cell = rankingRow(row);
        auto medal = std::static_pointer_cast<ui::ImageView>(uitest::findByOutlet(cell, "levelTitle"));
        // Rows count from 0: row 2 gives m2001_title3 and an empty label, row 3 gives m2001_title4
        // and the label "4".
        EXPECT_EQ(medal->image().name(), "m2001_title" + std::to_string(std::min(row + 1, 4)));
        EXPECT_EQ(text(cell, "rankingLabel"), row < 3 ? "" : std::to_string(row + 1));
    }
    EXPECT_EQ(*home->heightForRow(*home->rankingTableView(), { 0, 0 }), 54);

    // The segmented variant asks for a period without changing the one shown.
    home->rankingType(2);
    settle();
    EXPECT_EQ(posts(M2001RankingView::kRankingPath).back()["type"], "month");
    // category() follows the period buttons, not the last request, so the two may differ as they
    // do here.
    EXPECT_EQ(home->category(), "day");
}

TEST_F(M2001RankingViewTest, DiscussionPagesByStatusIdDownToTheOldest)
{
    // 65 statuses make two full pages and a short one: 65 to 36, 35 to 6 and 5 to 1. The follow-up
    // requests therefore send 36 and 6.
    for (int i = 1; i <= 65; ++i)
        game.addStatus("", "老K", "第" + std::to_string(i) + "条", "2026-01-05 09:00:00");
    open();
    ASSERT_EQ(statusIds().size(), 30u);
    EXPECT_EQ(statusIds().front(), 65);

    pullUp();
    pullUp();
    ASSERT_EQ(statusIds().size(), 65u);
    EXPECT_EQ(statusIds().back(), 1);
    // Status 1 is the oldest: nothing more is asked for.
    pullUp();
    EXPECT_EQ(lastIdsSent(), (std::vector<std::string> { "0", "36", "6" }));
    EXPECT_EQ(home->commentTableView()->numberOfRows(0), 65);

    // A pull-down reloads both lists from their first pages.
    Pull::headerBeginRefreshing(*home->rankingTableView());
    settle();
    // The discussion shrinks from 65 to 30 although the pull was on the ranking. The ranking has
    // been asked for twice, once by open() and once by this pull.
    EXPECT_EQ(statusIds().size(), 30u);
    EXPECT_EQ(posts(M2001RankingView::kRankingPath).size(), 2u);
}

TEST_F(M2001RankingViewTest, PullStripsEndWithoutCommentsOrAnswer)
{
    open();
    EXPECT_TRUE(home->commentArray().empty());
    // With no comment there is no last id to continue from, so the pull must end without a
    // request; the only "0" sent is from open().
    pullUp();
    EXPECT_EQ(lastIdsSent(), (std::vector<std::string> { "0" }));

    game.addPlayer({ "900001", "金融小白", 9, 23, 61, 158 });
    game.addStatus("", "老K", "一条", "2026-01-05 09:00:00");
    game.addStatus("", "老K", "两条", "2026-01-05 09:00:00");
    Pull::headerBeginRefreshing(*home->commentTableView());
    settle();
    ASSERT_EQ(statusIds(), (std::vector<long> { 2, 1 }));
    // From here each reload fails, and both lists must keep what they had.
    service.stop();
    Pull::headerBeginRefreshing(*home->commentTableView());
    settle();
    Pull::headerBeginRefreshing(*home->rankingTableView());
    settle();
    EXPECT_EQ(statusIds(), (std::vector<long> { 2, 1 }));
    // The player was added after open() and the service stopped before the ranking was pulled, so
    // this row can only have come with the earlier pull on the comments.
    EXPECT_EQ(home->rankingArray().size(), 1u);
}

TEST_F(M2001RankingViewTest, APostedCommentShowsOnTopWhenTheHomeComesBack)
{
    game.addStatus("", "老K", "顺势而为，别和趋势作对。", "2026-01-05 08:10:00");
    open();
    tapText("发表评论");
    auto editor = std::dynamic_pointer_cast<M2001EditingCommentView>(top());
    ASSERT_TRUE(editor);
    // Blanks at both ends and one inside: the ends are trimmed before sending, the inner space
    // must survive.
    ASSERT_TRUE(uitest::type(editor->editingTextView(), " 今天 做多黄金 \n"));
    ASSERT_TRUE(uitest::tap(*editor->submitBtn()));
    ASSERT_TRUE(testsupport::waitFor([&] { return editor->requestsInFlight() == 0; }));
    ns::RunLoop::main().advance(1);
    ASSERT_EQ(top(), home);
    // The home loads again when it comes back; without settling, the array could still hold the
    // single old comment.
    settle();
    ASSERT_EQ(home->commentArray().size(), 2u);
    EXPECT_EQ(home->commentArray()[0]["content"], "今天 做多黄金");
    EXPECT_EQ(home->commentArray()[0]["user_name"], "张三");
}

TEST_F(M2001RankingViewTest, RowsAndMyPageOpenPlayerPages)
{
    game.addPlayer({ "900002", "老K", 7, 31, 55, 402 });
    open();
    // The table itself is asked for the row here, since the tap needs the cell that is really on
    // screen; the layout makes sure it exists.
    home->rankingTableView()->layoutIfNeeded();
    auto row = home->rankingTableView()->cellForRow({ 0, 0 });
    ASSERT_TRUE(row && uitest::tap(*row));
    auto page = std::dynamic_pointer_cast<M2001PersonalView>(top());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->searchUserId(), "900002");
    page->backBtn();
    ns::RunLoop::main().advance(1);
    ASSERT_EQ(top(), home);
    // Coming back starts a reload, which is finished before the next tap.
    settle();

    tapText("我的主页");
    page = std::dynamic_pointer_cast<M2001PersonalView>(top());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->searchUserId(), user.userId);
    page->backBtn();
    ns::RunLoop::main().advance(1);
    ASSERT_EQ(top(), home);
    tapText("返回");
    ns::RunLoop::main().advance(1);
    EXPECT_EQ(top(), root);
    // The home is the page "GameKLine" from its appearance to its leaving.
    EXPECT_EQ(pageViews(), (std::vector<std::string> { "begin GameKLine", "end GameKLine" }));
}

// Each comment row is its text's height at 212 points in 12-point type plus
// 40; the PNG shows the home as the player sees it.
TEST_F(M2001RankingViewTest, CommentRowsFitTheirMeasuredText)
{
    // The id is built from the day score, 老K becoming "900031", so the day scores must differ to
    // keep the players apart. Month and total follow from the week: 80 gives 160 and 400.
    for (auto [name, day, week] : { std::tuple { "老K", 31, 80 }, std::tuple { "Grace", 22, 70 },
             std::tuple { "金融小白", 19, 64 }, std::tuple { "趋势猎手", 12, 51 }, std::tuple { "短线王", 5, 33 } })
        game.addPlayer({ std::string("9000") + std::to_string(day), name, day, week, week * 2, week * 5 });
    game.addStatus("", "金融小白", "新手求教：日线和周线的局哪个更容易拿分？", "2026-01-05 07:45:12");
    game.addStatus("", "老K",
        "今天的黄金一小时线太难做了，两次做空都被打止损。大家注意非农前后的波动，仓位轻一点，"
        "等方向明确了再进场，别急着抄底摸顶。",
        "2026-01-05 09:12:40");
    // Added last, so it is row 0, and the long text before it is row 1, the index used below.
    game.addStatus("", "Grace", "观望", "01-05");
    open();
    auto& list = *home->commentTableView();
    const std::string longText = home->commentArray()[1]["content"];
    double measured =
        cg::TextLayout::measure(longText, cg::Font::systemFont(12), { 212, 1000 }, cg::LineBreakMode::WordWrap).height;
    // Makes sure that the sample really wraps to more than three lines; with a short text a fixed
    // row height might pass the checks below.
    EXPECT_GT(measured, 3 * cg::TextLayout::measure("观望", cg::Font::systemFont(12)).height);
    EXPECT_DOUBLE_EQ(*home->heightForRow(list, { 0, 1 }), measured + 40);
    auto cell = std::static_pointer_cast<M2001CommentTableViewCell>(home->cellForRow(list, { 0, 1 }));
    EXPECT_DOUBLE_EQ(cell->frame().height(), measured + 40);
    // The label takes the measured height alone; the additional 40 points belong to the row around
    // it.
    EXPECT_DOUBLE_EQ(uitest::findByOutlet(cell, "content")->frame().height(), measured);
    EXPECT_TRUE(uitest::findByText(cell, "01-05 09:12"));
    // A time shorter than the slice shows as it came.
    EXPECT_TRUE(uitest::findByText(home->cellForRow(list, { 0, 0 }), "01-05"));
    ASSERT_TRUE(uitest::writePNG(*window, testsupport::pngPath("m2001-home.png")));
}

}  // namespace
