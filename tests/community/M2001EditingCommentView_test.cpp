// The K-line game's comment editor and comment rows: the length rule as a
// table, trimming, public comments and private messages against the game
// fake over loopback HTTP, the editor staying on a refusal or no answer,
// and the comment model's time.

#include "community/game/M2001EditingCommentView.h"

#include "community/game/M2001CommentCell.h"
#include "community/game/M2001CommentModel.h"
#include "community/game/M2001CommentTableViewCell.h"
#include "platform/foundation/Text.h"
#include "platform/graphics/TextLayout.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TextView.h"
#include "tests/community/GameBoardTest.h"
#include "tests/support/PngPath.h"

#include <gtest/gtest.h>

namespace {

namespace uitest = ui::testing;

// The count is in pieces, not bytes or UTF-16 units, so a multi-byte character or an emoji of
// several code points is repeated whole. A count of 0 gives an empty text.
std::string repeated(const std::string& piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

// The rule is a static function of the text held, the edited range and the replacement, so the
// table needs no screen. A result is the whole text after the edit; nullopt means the edit is
// refused and the text stays as it was.
TEST(M2001EditingCommentRules, EditsStayWithin140AndDeletionsAlwaysGoThrough)
{
    const std::string full = repeated("汇", 140);
    const std::string over = repeated("a", 150);  // set as a whole, longer than typing allows
    struct Case {
        const char* what;
        std::string text;
        // Location and length are in UTF-16 units although the cap is in characters: 140 thumbs
        // with a skin tone take 4 units apiece, so their end is 560, and the end of 100 plain
        // emoji is 200.
        ui::TextRange range;
        std::string replacement;
        std::optional<std::string> result;
    };
    // The room for new text is 140 less what remains once the range is taken out. With 138 kept, 2
    // of 3 pasted characters fit; replacing 1 of 140 leaves room for the first of two. The
    // characters are counted as they stand after joining, so an accent that merges with the 140th
    // letter still fits. An empty replacement passes even when 149 characters remain.
    const Case cases[] = {
        { "typing within the cap", "ab", { 2, 0 }, "c", "abc" },
        { "the 141st character", full, { 140, 0 }, "x", std::nullopt },
        { "a paste cut to what fits", repeated("汇", 138), { 138, 0 }, "金银铜", repeated("汇", 138) + "金银" },
        { "a replacement inside that would overflow", full, { 0, 1 }, "黄金", "黄" + repeated("汇", 139) },
        { "deleting the last character", full, { 139, 1 }, "", repeated("汇", 139) },
        { "deleting at the end of an overlong text", over, { 149, 1 }, "", repeated("a", 149) },
        { "typing after an overlong text", over, { 150, 0 }, "b", std::nullopt },
        // An emoji of several code points is one character, never cut.
        { "an emoji as the 140th", repeated("a", 139), { 139, 0 }, "😀", repeated("a", 139) + "😀" },
        { "a family as the 140th", repeated("a", 139), { 139, 0 }, "👨‍👩‍👧", repeated("a", 139) + "👨‍👩‍👧" },
        { "a paste of family, flag and skin tone cut between them", repeated("a", 138), { 138, 0 },
          "👨‍👩‍👧🇨🇳👍🏽", repeated("a", 138) + "👨‍👩‍👧🇨🇳" },
        { "a 141st emoji", repeated("👍🏽", 140), { 560, 0 }, "🇨🇳", std::nullopt },
        // The text held counts in characters too, not in its UTF-16 units.
        { "a paste after 100 emoji cut to 40", repeated("😀", 100), { 200, 0 }, repeated("a", 41),
          repeated("😀", 100) + repeated("a", 40) },
        { "a combining accent joins the last character", repeated("e", 140), { 140, 0 }, "\u0301",
          repeated("e", 139) + "e\u0301" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(M2001EditingCommentView::editedText(c.text, c.range, c.replacement), c.result) << c.what;

    // Trimming works on the two ends and takes newlines, tabs and the ideographic space U+3000 as
    // well as plain spaces. Spaces between words stay, and a text of nothing but whitespace
    // becomes empty.
    EXPECT_EQ(M2001EditingCommentView::sentText("  看涨 到 年底\n \t"), "看涨 到 年底");
    EXPECT_EQ(M2001EditingCommentView::sentText(" \n\u3000"), "");
}

// A time is cut from "yyyy-MM-dd HH:mm:ss"; a shorter text shows as it came.
TEST(M2001CommentModelTest, TimeIsTheSliceOfTheCreationTime)
{
    struct Case {
        const char* created;
        const char* time;
    };
    // From 16 characters up, the time is the 11 characters that start at index 5; 15 or fewer show
    // unchanged. The Chinese cases pin the count to characters: the first has exactly 16 and is
    // cut after the year, while the second has 14 and stays whole, though its UTF-8 form is 40
    // bytes long.
    for (const Case& c : { Case { "2026-01-05 09:30:15", "01-05 09:30" }, Case { "2026-01-05 09:30", "01-05 09:30" },
             Case { "2026-01-05 09:3", "2026-01-05 09:3" }, Case { "01-05", "01-05" }, Case { "", "" },
             Case { "二〇二六年一月五日上午九点三十分", "一月五日上午九点三十分" },
             Case { "二〇二六年一月五日 上午九点", "二〇二六年一月五日 上午九点" } }) {
        auto model = M2001CommentModel::m2001CommentModelWithDict(
            { { "user_name", "老K" }, { "created_time", c.created }, { "content", "顺势而为" } });
        EXPECT_EQ(model.time, c.time) << c.created;
        EXPECT_EQ(model.username, "老K");
    }
    // A reply entry that is an array instead of an object has to give an empty model, not an
    // exception.
    auto empty = M2001CommentModel::m2001CommentModelWithDict(ns::Value::array());
    EXPECT_EQ(empty.time, "");
}

class M2001EditingCommentViewTest : public gametest::GameBoardTest {
protected:
    // The origin and the channel are set before the editor is presented, since they decide where
    // the comment goes. The default empty channel serves the public case.
    void open(const char* from, const std::string& channel = {})
    {
        editor = std::make_shared<M2001EditingCommentView>();
        editor->setFromWhichView(from);
        editor->setChannelId(channel);
        root->presentViewController(editor, false);
        ns::RunLoop::main().advance(1);
    }
    void send()
    {
        // A failed ASSERT in this helper returns from the helper, not from the test, so the checks
        // after a send still run and may fail as a consequence.
        ASSERT_TRUE(uitest::tap(*editor->submitBtn()));
        // The request runs over loopback HTTP, so the wait is for the editor's own count to fall
        // to 0. The extra second on the run loop then lets the editor close, if it is going to,
        // before the caller looks at isOpen().
        ASSERT_TRUE(testsupport::waitFor([&] { return editor->requestsInFlight() == 0; }));
        ns::RunLoop::main().advance(1);
    }
    bool isOpen() { return top() == editor; }

    // The test holds its own reference because send() still asks the editor for its request count
    // at a point where a successful comment may already have closed it.
    std::shared_ptr<M2001EditingCommentView> editor;
};

TEST_F(M2001EditingCommentViewTest, APublicCommentGoesTrimmedAndTheEditorCloses)
{
    open(M2001EditingCommentView::kFromRankingView);
    EXPECT_FALSE(editor->submitBtn()->isEnabled());
    // Whitespace alone would be trimmed to nothing, so it must not enable the button. The next
    // typing is added after it, which gives the comment both leading and trailing whitespace to
    // lose.
    ASSERT_TRUE(uitest::type(editor->editingTextView(), " \n "));
    EXPECT_FALSE(editor->submitBtn()->isEnabled());
    ASSERT_TRUE(uitest::type(editor->editingTextView(), "看涨 到 年底 "));
    EXPECT_TRUE(editor->submitBtn()->isEnabled());
    ASSERT_TRUE(uitest::writePNG(*window, testsupport::pngPath("m2001-editor.png")));
    send();
    EXPECT_FALSE(isOpen());
    auto fields = service.requests(M2001EditingCommentView::kPublicPath);
    ASSERT_EQ(fields.size(), 1u);
    auto sentFields = fakes::FakeCommunityService::multipartFields(fields[0]).value();
    std::vector<std::string> names;
    for (const auto& [name, value] : sentFields)
        names.push_back(name);
    // The comparison is of the whole list, so an added, missing or reordered field fails here. It
    // also backs the next check, which reads the content by its position, index 1.
    EXPECT_EQ(names, (std::vector<std::string> { "user_id", "content", "time", "token", "key" }));
    EXPECT_EQ(sentFields[1].second, "看涨 到 年底");
    // The empty channel names the public board of the fake. One entry there shows that the service
    // accepted the request, not merely that it was sent.
    ASSERT_EQ(game.statuses("").size(), 1u);
}

TEST_F(M2001EditingCommentViewTest, TypingStopsAt140)
{
    open(M2001EditingCommentView::kFromRankingView);
    // The last 5 of the 145 characters are dropped. This character is one UTF-16 unit, so the unit
    // count below equals the character count; with emoji the two would differ.
    ASSERT_TRUE(uitest::type(editor->editingTextView(), repeated("汇", 145)));
    EXPECT_EQ(ns::utf16Length(editor->editingTextView()->text()), 140u);
    // Deleting at the cap has to work, or a full editor could not be corrected. The 139 characters
    // left are what the service receives.
    editor->editingTextView()->deleteBackward();
    EXPECT_EQ(ns::utf16Length(editor->editingTextView()->text()), 139u);
    send();
    EXPECT_FALSE(isOpen());
    EXPECT_EQ(game.statuses("").at(0)["content"], repeated("汇", 139));
}

TEST_F(M2001EditingCommentViewTest, APrivateMessageGoesToTheBoardItWasWrittenFor)
{
    // The channel id given here travels as channel_user_id, and the message must land on that
    // board and leave the public one empty.
    open(M2001EditingCommentView::kFromPersonalView, "900003");
    ASSERT_TRUE(uitest::type(editor->editingTextView(), "加油，月榜见！"));
    send();
    EXPECT_FALSE(isOpen());
    auto posted = posts(M2001EditingCommentView::kPrivatePath);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]["channel_user_id"], "900003");
    EXPECT_EQ(posted[0]["content"], "加油，月榜见！");
    EXPECT_EQ(game.statuses("900003").size(), 1u);
    EXPECT_TRUE(game.statuses("").empty());
}

// A refusal or no answer keeps the editor and its text; the button comes
// back when the text changes.
TEST_F(M2001EditingCommentViewTest, TheEditorStaysWhenTheCommentDoesNotGoThrough)
{
    // The fake refuses a message for this channel, so the reply comes but the comment is not
    // taken.
    open(M2001EditingCommentView::kFromPersonalView, "不存在");
    ASSERT_TRUE(uitest::type(editor->editingTextView(), "你好"));
    send();
    EXPECT_TRUE(isOpen());
    EXPECT_EQ(editor->editingTextView()->text(), "你好");
    // With the text unchanged the button stays off, so the same refused message cannot be sent
    // again by tapping on; an edit is what brings it back.
    EXPECT_FALSE(editor->submitBtn()->isEnabled());
    // The failure is logged with the path that failed, while the user's token has to stay out of
    // the log.
    EXPECT_TRUE(log.contains("status_private.php"));
    EXPECT_FALSE(log.contains(user.token));

    // From here on the server gives no answer, which covers the transport failure after the
    // refusal. The added mark enables the button again for this second attempt.
    service.stop();
    ASSERT_TRUE(uitest::type(editor->editingTextView(), "!"));
    EXPECT_TRUE(editor->submitBtn()->isEnabled());
    send();
    EXPECT_TRUE(isOpen());
    EXPECT_EQ(editor->editingTextView()->text(), "你好!");

    ASSERT_TRUE(uitest::tap(uitest::findByText(editor->view(), "返回")));
    ns::RunLoop::main().advance(1);
    EXPECT_FALSE(isOpen());
}

// Rows are the text's measured height plus 40 points: 212 points wide on
// the 4-inch phone, 140 on the 3.5-inch one.
TEST_F(M2001EditingCommentViewTest, CommentRowsAreTheirTextsHeightPlus40)
{
    std::string tenLines;
    for (int i = 1; i <= 10; ++i)
        tenLines += "第" + std::to_string(i) + "行\n";
    // The trailing newline goes, so the sample is ten lines with no empty eleventh one to blur the
    // measured height.
    tenLines.pop_back();
    const std::string longText = "欧洲央行下周议息，我看美元短线回调，但中长期仍然偏强，耐心等待回踩再做多。";
    for (int height : { 568, 480 }) {
        SCOPED_TRACE(height);
        // The new height is set before the resolution is reset, so that the widths below are
        // worked out for the phone of this round.
        ns::Configuration::shared().set("device.screenHeight", height);
        AFUtils::resetResolution();
        double width = height == 568 ? 212 : 140;
        EXPECT_EQ(M2001CommentTableViewCell::contentWidth(), width);
        for (const std::string& content : { tenLines, longText }) {
            // The expected height is measured here on its own, with the cell's font size and wrap
            // mode, so a change to either in the cell shows up as a difference.
            double measured =
                cg::TextLayout::measure(content, cg::Font::systemFont(12), { width, 1000 }, cg::LineBreakMode::WordWrap)
                    .height;
            auto cell = M2001CommentTableViewCell::m2001CommentCell();
            ASSERT_TRUE(cell);
            cell->setM2001CommentModel(M2001CommentModel::m2001CommentModelWithDict(
                { { "user_name", "老K" }, { "created_time", "2026-01-05 09:30:15" }, { "content", content } }));
            EXPECT_DOUBLE_EQ(cell->frame().height(), measured + 40);
            // The height asked for before a cell exists must equal the frame a filled cell gives
            // itself, or rows would clip their text or leave gaps.
            EXPECT_DOUBLE_EQ(M2001CommentTableViewCell::getCellHeight(content), measured + 40);
            EXPECT_DOUBLE_EQ(uitest::findByOutlet(cell, "content")->frame().width(), width);
            if (content == tenLines) {
                // Ten lines must be taller than nine single ones; otherwise the newlines were
                // ignored and the sample would not test a tall row.
                EXPECT_GT(measured, 9 * cg::TextLayout::measure("第1行", cg::Font::systemFont(12)).height);
            }
            if (height == 480) {
                ASSERT_TRUE(uitest::writePNG(*cell, testsupport::pngPath("m2001-comment-cell-480.png")));
            }
        }
    }
}

// The code-built row: name and time as wide as their texts on one line
// beside the avatar, the text below the name wrapped to the cell's width.
TEST(M2001CommentCellTest, TextsAreSizedToThemselvesAndTheContentWrapsToTheCell)
{
    const std::string content = "欧洲央行下周议息，我看美元短线回调，但中长期仍然偏强，耐心等待回踩再做多。";
    M2001CommentCell cell;
    // The frame is set before the model because the content wraps to the cell's width: 262 less 60
    // on the left and 15 on the right leaves 187 points.
    cell.setFrame(ui::Rect(0, 0, 262, 110));
    cell.setM2001CommentModel(M2001CommentModel::m2001CommentModelWithDict(
        { { "user_name", "老K" }, { "created_time", "2026-01-05 09:30:15" }, { "content", content } }));

    EXPECT_EQ(cell.userAvatar()->frame(), ui::Rect(15, 15, 30, 30));
    EXPECT_EQ(cell.userAvatar()->image().name(), "m2002_useravatar");
    cg::Size name = cg::TextLayout::measure("老K", cg::Font::systemFont(14));
    cg::Size time = cg::TextLayout::measure("01-05 09:30", cg::Font::systemFont(12));
    EXPECT_EQ(cell.username()->frame(), ui::Rect(60, 15, name.width, name.height));
    EXPECT_EQ(cell.time()->frame(), ui::Rect(60 + name.width + 15, 15, time.width, time.height));
    EXPECT_EQ(cell.time()->text(), "01-05 09:30");
    // The height limit of 1e6 is there to be out of reach, so the width alone decides the wrapped
    // height.
    double wrapped =
        cg::TextLayout::measure(content, cg::Font::systemFont(12), { 262 - 60 - 15, 1e6 }, cg::LineBreakMode::WordWrap)
            .height;
    // This guards the sample itself: if the text fitted on one line, the frame check below would
    // pass without any wrapping.
    EXPECT_GT(wrapped, cg::TextLayout::measure(content, cg::Font::systemFont(12)).height);  // more than one line
    EXPECT_EQ(cell.content()->frame(), ui::Rect(60, 15 + name.height + 5, 262 - 60 - 15, wrapped));
    for (const auto& label : { cell.username(), cell.time(), cell.content() })
        EXPECT_EQ(label->textColor(), cg::Color::white()) << label->text();

    // Another model on the same cell moves the time with the new name.
    cell.setM2001CommentModel(M2001CommentModel::m2001CommentModelWithDict(
        { { "user_name", "一位名字很长的玩家" }, { "created_time", "2026-01-06 10:00:00" }, { "content", "好" } }));
    EXPECT_EQ(cell.time()->frame().minX(), cell.username()->frame().maxX() + 15);
    EXPECT_EQ(cell.content()->text(), "好");
    ASSERT_TRUE(uitest::writePNG(cell, testsupport::pngPath("m2001-code-built-comment-cell.png")));
}

}  // namespace
