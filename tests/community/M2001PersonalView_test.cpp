// A K-line game player's page against the game fake over loopback HTTP on
// the virtual clock: the player's info, the history in pages of 30, the
// message board paged with its channel on every page, and the board shown
// again after a message is left.

#include "community/game/M2001PersonalView.h"

#include "community/game/M2001EditingCommentView.h"
#include "community/game/M2001PersonalHistoryViewCell.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TextView.h"
#include "tests/community/GameBoardTest.h"
#include "tests/support/PngPath.h"

#include <gtest/gtest.h>

namespace {

namespace uitest = ui::testing;
using Pull = ui::ScrollViewPullRefresh;

// Drives a player's page as a user would and checks both what it shows and what it posts. Each
// test first fills the game fake, then calls open(), which presents the page and settles it so
// that the first pages of both lists are in. Pulls then load more or reload, and sent() reads back
// the posted fields in request order to prove which pages were asked for. The fixture's page
// pointer is empty until open(), so settle() and pullUp() must come after it.
class M2001PersonalViewTest : public gametest::GameBoardTest {
protected:
    void open(const std::string& player)
    {
        // The player is set before the page is presented, because the requests that follow carry
        // this id as search_user_id and channel_user_id.
        page = std::make_shared<M2001PersonalView>();
        page->setSearchUserId(player);
        root->presentViewController(page, false);
        settle();
    }
    void settle()
    {
        // The call is qualified because the settle() of this class hides the one of the base. Both
        // tables are passed since the page loads two lists.
        GameBoardTest::settle(
            *page, { page->userHistoryRecordTableView().get(), page->privateCommentTableView().get() });
    }
    void addRecords(const std::string& player, int count, const char* klineType = "min60")
    {
        // Records start 600 seconds apart and last 130, so a higher i is a newer record: i = 28
        // starts at 1767571200 + 16800.
        for (int i = 0; i < count; ++i)
            game.addPlayRecord(player,
                { { "start_time", std::to_string(1767571200 + 600 * i) },
                    { "end_time", std::to_string(1767571200 + 600 * i + 130) }, { "code_name", "现货黄金" },
                    { "kline_type", klineType }, { "rate", "3.40" }, { "score", "1" } });
    }
    std::vector<std::string> sent(const char* path, const char* field)
    {
        std::vector<std::string> values;
        for (auto& fields : posts(path))
            values.push_back(fields[field]);
        return values;
    }
    void pullUp(const std::shared_ptr<ui::TableView>& list)
    {
        // Starts the strip from code, then settles, so a caller sees the new rows and a second
        // pull continues from the new last row.
        Pull::footerBeginRefreshing(*list);
        settle();
    }

    std::shared_ptr<M2001PersonalView> page;
};

TEST_F(M2001PersonalViewTest, InfoAndHistoryInPagesOfThirty)
{
    // The fourth number, 402, is the total score; the last two are the games played and the games
    // won.
    game.addPlayer({ "900002", "老K", 7, 31, 55, 402, 121, 77 });
    addRecords("900002", 65);
    // Three newer records of another player: a history that ignored the player would hold 68 rows
    // and start its pages at other ids.
    addRecords(user.userId, 3);
    open("900002");
    EXPECT_EQ(text(page->view(), "username"), "老K");
    EXPECT_EQ(text(page->view(), "userTitle"), "大师");
    EXPECT_EQ(text(page->view(), "games"), "121");
    EXPECT_EQ(text(page->view(), "winGames"), "77");
    EXPECT_EQ(text(page->view(), "totalScore"), "402");
    EXPECT_EQ(posts(M2001PersonalView::kUserInfoPath).at(0)["search_user_id"], "900002");

    const auto& history = page->userHistoryRecordTableView();
    ASSERT_EQ(page->userHistoryRecordArray().size(), 30u);
    // The rows go from 30 to 60 to 65; the last page brings only records 5 to 1.
    pullUp(history);
    pullUp(history);
    ASSERT_EQ(page->userHistoryRecordArray().size(), 65u);
    EXPECT_EQ(history->numberOfRows(0), 65);
    // Records 65..1 are this player's: the next pages start below 36 and 6.
    EXPECT_EQ(sent(M2001PersonalView::kHistoryPath, "last_id"), (std::vector<std::string> { "0", "36", "6" }));
    for (auto& player : sent(M2001PersonalView::kHistoryPath, "search_user_id"))
        EXPECT_EQ(player, "900002");

    // A pull-down empties the history only when the first page came.
    service.stop();
    Pull::headerBeginRefreshing(*history);
    settle();
    EXPECT_EQ(page->userHistoryRecordArray().size(), 65u);
}

TEST_F(M2001PersonalViewTest, FewerThanAPageAskForNoMore)
{
    // One record short of a full page, while the message board stays empty: neither list has a
    // reason to ask again, so each path keeps the single request made by open().
    addRecords(user.userId, 29, "min5");
    open(user.userId);
    ASSERT_EQ(page->userHistoryRecordArray().size(), 29u);
    pullUp(page->userHistoryRecordTableView());
    pullUp(page->privateCommentTableView());
    EXPECT_EQ(posts(M2001PersonalView::kHistoryPath).size(), 1u);
    EXPECT_EQ(posts(M2001PersonalView::kMessagesPath).size(), 1u);

    // The rows: times in the device's zone, an unknown period as 30 minutes.
    auto cell = std::static_pointer_cast<M2001PersonalHistoryViewCell>(
        page->cellForRow(*page->userHistoryRecordTableView(), { 0, 28 }));
    // The history is newest first, so row 28, the last of 29, is the record with i = 0 and starts
    // at exactly 1767571200.
    EXPECT_TRUE(uitest::findByText(cell, ns::DateFormatter::format(ns::Date(1767571200), "MM/dd HH:mm")));
    EXPECT_TRUE(uitest::findByText(cell, "30分钟"));
    EXPECT_EQ(*page->heightForRow(*page->userHistoryRecordTableView(), { 0, 0 }), 56);
    struct Case {
        const char* type;
        const char* name;
    };
    for (const Case& c :
        { Case { "min30", "30分钟" }, Case { "min60", "60分钟" }, Case { "hr2", "2小时" }, Case { "hr4", "4小时" },
            Case { "day", "日线" }, Case { "week", "周线" }, Case { "min5", "30分钟" }, Case { "", "30分钟" } })
        EXPECT_EQ(M2001PersonalHistoryViewCell::klineTypeName(c.type), c.name) << c.type;
}

// Every page names the board: the messages of another board never come in.
TEST_F(M2001PersonalViewTest, TheBoardPagesWithItsChannel)
{
    // The two boards take turns, so this player's messages have the odd ids 1 to 69. The first 30
    // run from 69 down to 11, which is why the second request sends last_id 11 and brings the
    // remaining five, 9 to 1.
    for (int i = 1; i <= 35; ++i) {
        game.addStatus("900002", "Grace", "给老K的第" + std::to_string(i) + "条", "2026-01-05 09:00:00");
        game.addStatus(user.userId, "老K", "给张三的第" + std::to_string(i) + "条", "2026-01-05 09:00:00");
    }
    open("900002");
    const auto& board = page->privateCommentTableView();
    ASSERT_EQ(page->privateCommentArray().size(), 30u);
    pullUp(board);
    ASSERT_EQ(page->privateCommentArray().size(), 35u);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    for (const auto& message : page->privateCommentArray())
        EXPECT_EQ(message["content"].get<std::string>().rfind("给老K", 0), 0u) << message["content"];
    EXPECT_EQ(
        sent(M2001PersonalView::kMessagesPath, "channel_user_id"), (std::vector<std::string> { "900002", "900002" }));
    EXPECT_EQ(sent(M2001PersonalView::kMessagesPath, "last_id"), (std::vector<std::string> { "0", "11" }));

    // The strips end when the service is gone too.
    service.stop();
    pullUp(board);
    Pull::headerBeginRefreshing(*board);
    settle();
    EXPECT_EQ(page->privateCommentArray().size(), 35u);
}

TEST_F(M2001PersonalViewTest, ALeftMessageShowsWhenThePageComesBack)
{
    game.addPlayer({ "900003", "Grace", 4, 12, 70, 96, 33, 19 });
    addRecords("900003", 4);
    game.addStatus("900003", "老K", "月榜见！", "2026-01-04 21:35:12");
    open("900003");
    ASSERT_TRUE(uitest::tap(uitest::findByText(page->view(), "留言")));
    ns::RunLoop::main().advance(1);
    auto editor = std::dynamic_pointer_cast<M2001EditingCommentView>(top());
    ASSERT_TRUE(editor);
    EXPECT_TRUE(uitest::findByText(editor->view(), "给TA留言"));
    ASSERT_TRUE(uitest::type(editor->editingTextView(), "周线局做得漂亮，交流一下？"));
    ASSERT_TRUE(uitest::tap(*editor->submitBtn()));
    // The request runs over real loopback HTTP, so it is waited for; the virtual clock moves only
    // with advance(), which then lets the editor close.
    ASSERT_TRUE(testsupport::waitFor([&] { return editor->requestsInFlight() == 0; }));
    ns::RunLoop::main().advance(1);
    ASSERT_EQ(top(), page);
    settle();
    EXPECT_EQ(posts(M2001EditingCommentView::kPrivatePath).at(0)["channel_user_id"], "900003");
    // The page was loaded before the message was left, so two entries, the new one first, mean
    // that it fetched the board again on coming back.
    ASSERT_EQ(page->privateCommentArray().size(), 2u);
    EXPECT_EQ(page->privateCommentArray()[0]["content"], "周线局做得漂亮，交流一下？");
    EXPECT_EQ(page->privateCommentArray()[0]["user_name"], "张三");
    ASSERT_TRUE(uitest::writePNG(*window, testsupport::pngPath("m2001-player.png")));
}

}  // namespace
