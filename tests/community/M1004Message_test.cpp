// The fired price-warning list: rows from the stored messages, a delete
// while the checker adds one, the swipe that offers the delete, the time
// texts, and a PNG.
#include "community/M1004Message.h"

#include "community/M1004messageCell.h"
#include "community/PriceWarningScreens.h"
#include "community/PriceWarningStore.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/SwipeGestureRecognizer.h"
#include "platform/uikit/TableViewCell.h"
#include "platform/uikit/Testing.h"
#include "tests/quotes/ScreenTesting.h"

#include <iostream>

namespace {

namespace uitest = ui::testing;

// Checks the list of fired price warnings against the messages kept in the user defaults. A test
// stores its messages first and then calls open, which shows the screen and runs the main loop
// once. Deletes, made directly or through the swipe button, are checked both in the table's row
// count and in PriceWarningStore, since the store can change while the screen is open.
ns::Value message(const std::string& info, const std::string& time = "1700000000")
{
    return { { "title", "[黄金T+D],最新价 1850.25" }, { "info", info }, { "time", time } };
}

class M1004MessageTest : public screentest::ScreenTest {
protected:
    void TearDown() override
    {
        // The standard defaults are shared between tests, so stored messages would otherwise
        // appear in the next one, and the absent list would not be absent.
        ns::UserDefaults::standard().removeObjectForKey(PriceWarningStore::kMessagesKey);
        ScreenTest::TearDown();
    }
    void open()
    {
        screen = std::static_pointer_cast<M1004Message>(makePriceWarningMessages());
        show(screen);
        ns::RunLoop::main().runOnce();
    }
    std::shared_ptr<M1004Message> screen;
};

TEST_F(M1004MessageTest, AnAbsentListShowsNoRows)
{
    open();
    EXPECT_EQ(screen->messageTableView()->numberOfRows(0), 0);
}

TEST_F(M1004MessageTest, DeleteKeepsWhatTheCheckerAddedMeanwhile)
{
    // The newest message comes first, matching prependMessage, which adds at the front.
    ns::UserDefaults::standard().setObject(ns::Value::array({ message("b"), message("a") }),
                                           PriceWarningStore::kMessagesKey);
    open();
    ASSERT_EQ(screen->messageTableView()->numberOfRows(0), 2);
    PriceWarningStore::prependMessage(message("c"));  // the checker fires while the list is open
    auto& table = *screen->messageTableView();
    // The screen still lists b, a while the store holds c, b, a. Row 0 on the screen is therefore
    // b, but index 0 in the store is c: deleting by position would lose the new message.
    screen->commitEditingStyle(table, ui::TableViewCellEditingStyle::Delete, { 0, 0 });
    // Only a is left on the screen; the delete does not bring in c, which is in the store alone.
    EXPECT_EQ(table.numberOfRows(0), 1);
    EXPECT_EQ(PriceWarningStore::messages(), ns::Value::array({ message("c"), message("a") }));
    screen->commitEditingStyle(table, ui::TableViewCellEditingStyle::Delete, { 0, 0 });
    // The screen has no row for c, so it is removed through the store itself.
    PriceWarningStore::deleteMessage(message("c"));
    EXPECT_EQ(ns::UserDefaults::standard().objectForKey(PriceWarningStore::kMessagesKey), ns::Value::array())
        << "the key stays, empty";
}

TEST_F(M1004MessageTest, ASwipeToTheLeftOffersTheDeleteOfThatRow)
{
    ns::UserDefaults::standard().setObject(ns::Value::array({ message("b"), message("a") }),
                                           PriceWarningStore::kMessagesKey);
    open();
    auto& table = *screen->messageTableView();
    // Fetches the cell anew after a layout, since the cells may have changed after a swipe, a
    // delete or the end of editing.
    auto rowView = [&](int row) {
        table.layoutIfNeeded();
        return table.cellForRow({ 0, row });
    };
    ASSERT_TRUE(rowView(1));
    using Swipe = ui::SwipeGestureRecognizer;

    // Left on the second row: its "删除", and the table counts as editing.
    ASSERT_TRUE(uitest::swipe(*rowView(1), Swipe::Left));
    EXPECT_EQ(table.indexPathForDeleteConfirmation(), (ui::IndexPath { 0, 1 }));
    auto button = rowView(1)->deleteConfirmationButton();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->currentTitle(), "删除");
    EXPECT_TRUE(table.isEditing());

    // Leaving the screen ends it, as a reload does.
    screen->viewWillDisappear(false);
    // No row is on offer any more, so the optional index path is empty.
    EXPECT_FALSE(table.indexPathForDeleteConfirmation());
    EXPECT_FALSE(table.isEditing());

    // Offered again and tapped: that row and that message go, the other stays.
    auto cell = rowView(1);
    ASSERT_TRUE(cell);
    ASSERT_TRUE(uitest::swipe(*cell, Swipe::Left));
    ASSERT_TRUE(cell->deleteConfirmationButton());
    // Goes through the button's own action, whereas the test above calls commitEditingStyle
    // directly.
    ASSERT_TRUE(uitest::tap(*cell->deleteConfirmationButton()));
    EXPECT_FALSE(table.isEditing());
    EXPECT_EQ(table.numberOfRows(0), 1);
    // Row 1 was a, so b is what remains, in the store as well as in the table.
    EXPECT_EQ(PriceWarningStore::messages(), ns::Value::array({ message("b") }));
}

TEST_F(M1004MessageTest, TimeTexts)
{
    auto cell = M1004messageCell::loadFromLayout();
    ASSERT_TRUE(cell);
    // Text that is no number counts as 0 and shows the epoch. 1700000000 is 22:13:20 UTC on 14
    // November 2023, and eight hours more move it to the next day.
    const std::pair<const char*, const char*> cases[] = {
        { "0", "1970-01-01 08:00:00" },  // the epoch in the device's zone (UTC+8)
        { "abc", "1970-01-01 08:00:00" },
        { "1700000000", "2023-11-15 06:13:20" },
    };
    for (const auto& [time, shown] : cases) {
        // One cell takes all the times in turn, as a reused table cell would, so each call has to
        // replace the text before it.
        cell->setTitle("t", "i", time);
        EXPECT_EQ(cell->timeLabel()->text(), shown) << time;
    }
    // Zero means no limit on lines, as in UIKit, so long warnings wrap instead of being cut to one
    // line.
    EXPECT_EQ(cell->contentLabel()->numberOfLines(), 0);
}

TEST_F(M1004MessageTest, Picture)
{
    // Two short texts and one long enough to wrap, newest first, so the picture shows both kinds
    // of row.
    ns::UserDefaults::standard().setObject(
        ns::Value::array({ message("涨跌幅-1.60%, 涨跌幅大于或等于设定涨跌幅1.5%", "1765500000"),
            message("最新价格低于或等于预警价格1840", "1765490000"),
            message("最新价格高于或等于预警价格1850，这是一条很长的预警内容，用来查看换行以后在八十五点高的行里能否完整显示", "1765480000") }),
        PriceWarningStore::kMessagesKey);
    open();
    std::string path = screentest::pngPath("M1004Message.png");
    ASSERT_TRUE(uitest::writePNG(*window, path));
    std::cout << "PNG: " << path << "\n";
}

}  // namespace
