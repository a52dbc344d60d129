// Tables ask their data source as the platform does and reuse their cells.
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/SwipeGestureRecognizer.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TableViewCell.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/Window.h"

#include <gtest/gtest.h>

using namespace ui;
namespace uitest = ui::testing;
using Log = std::vector<std::string>;

namespace {

// Rows of text in two sections, logging every question it is asked.
class Quotes : public TableViewDataSource, public TableViewDelegate {
public:
    // One inner vector per section. The table's counts are answered from here, so a test that
    // changes it must reload the table or report a matching update.
    std::vector<std::vector<std::string>> rows;
    Log asked;
    // Counts the cells built because the queue had none to give; a reused cell leaves it alone,
    // which is what the reuse test measures.
    int cellsMade { 0 };
    std::vector<IndexPath> selected;
    // Rows of section 0 can be deleted, or take this style.
    TableViewCellEditingStyle style { TableViewCellEditingStyle::Delete };
    std::string deleteTitle { "删除" };
    std::vector<IndexPath> committed;
    std::vector<std::pair<IndexPath, IndexPath>> moved;

    int numberOfSections(TableView&) override
    {
        asked.push_back("sections");
        return static_cast<int>(rows.size());
    }
    int numberOfRows(TableView&, int section) override
    {
        asked.push_back("rows " + std::to_string(section));
        return static_cast<int>(rows[section].size());
    }
    // A fixed 50 points puts row r of section 0 at 50r. With three rows in that section, row r of
    // section 1 starts at 150 + 50r, and the touch points in the tests rely on this.
    std::optional<double> heightForRow(TableView&, const IndexPath& ip) override
    {
        asked.push_back("height " + name(ip));
        return 50;
    }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& ip) override
    {
        asked.push_back("cell " + name(ip));
        // The identifier has to be the one the cells are made with below, or the queue would find
        // nothing to reuse.
        auto cell = table.dequeueReusableCell("quote");
        if (!cell) {
            cell = std::make_shared<TableViewCell>(TableViewCell::Style::Value1, "quote");
            ++cellsMade;
        }
        // Set on reused cells too, since they still hold the text of the row they showed before.
        cell->textLabel()->setText(rows[ip.section][ip.row]);
        return cell;
    }
    void didSelectRow(TableView&, const IndexPath& ip) override { selected.push_back(ip); }
    bool canEditRow(TableView&, const IndexPath& ip) override { return ip.section == 0; }
    TableViewCellEditingStyle editingStyleForRow(TableView&, const IndexPath&) override { return style; }
    std::string titleForDeleteConfirmationButton(TableView&, const IndexPath&) override { return deleteTitle; }
    // The row leaves the data before the table is told, because the table compares its new counts
    // with the data source and falls back to a reload when they disagree. The insert style is
    // recorded and changes no rows.
    void commitEditingStyle(TableView& table, TableViewCellEditingStyle s, const IndexPath& ip) override
    {
        committed.push_back(ip);
        if (s != TableViewCellEditingStyle::Delete)
            return;
        rows[ip.section].erase(rows[ip.section].begin() + ip.row);
        table.deleteRows({ ip }, TableViewRowAnimation::Automatic);
    }

    // Every row but the very first can be moved.
    bool canMoveRow(TableView&, const IndexPath& ip) override { return ip != IndexPath { 0, 0 }; }
    // The target counts places with the moved row already taken out, hence erase first and insert
    // second. Moving 0.1 to 0.2 in A, B, C gives A, C, then A, C, B.
    void moveRow(TableView&, const IndexPath& from, const IndexPath& to) override
    {
        moved.emplace_back(from, to);
        // Copied before the erase, which shifts the later rows over its place.
        std::string row = rows[from.section][from.row];
        rows[from.section].erase(rows[from.section].begin() + from.row);
        rows[to.section].insert(rows[to.section].begin() + to.row, row);
    }

    static std::string name(const IndexPath& ip) { return std::to_string(ip.section) + "." + std::to_string(ip.row); }
};

// The window and the table share their origin, so a window point plus the content offset is a
// point in the table's content. The 200-point table shows four whole rows unless a test makes it
// taller.
class TableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Three rows and a hundred, 103 in all, so the content is far taller than the table and
        // has a section boundary at 150 points.
        quotes->rows = { { "黄金", "白银", "铂金" }, {} };
        for (int i = 0; i < 100; ++i)
            quotes->rows[1].push_back("行 " + std::to_string(i));
        window->addSubview(table);
        table->setDataSource(quotes);
        table->setDelegate(quotes);
    }

    // Reads the text from the table's own cell, not from the data source, so it shows whether the
    // table followed a change. A row without a cell gives a readable failure instead of a null
    // dereference.
    std::string textAt(const IndexPath& ip)
    {
        auto cell = table->cellForRow(ip);
        return cell ? cell->textLabel()->text() : "(no cell)";
    }

    std::shared_ptr<Window> window = std::make_shared<Window>(Rect { 0, 0, 320, 480 });
    std::shared_ptr<TableView> table = std::make_shared<TableView>(Rect { 0, 0, 320, 200 });
    std::shared_ptr<Quotes> quotes = std::make_shared<Quotes>();
};

}  // namespace

TEST_F(TableTest, ReloadAsksCountsAndHeightsThenLayoutAsksCellsOnlyForVisibleRows)
{
    table->reloadData();
    // Heights are asked for all 103 rows up front, which is how the content size is known before
    // there is a cell.
    Log expected { "sections", "rows 0", "rows 1", "height 0.0", "height 0.1", "height 0.2" };
    for (int r = 0; r < 100; ++r)
        expected.push_back("height 1." + std::to_string(r));
    EXPECT_EQ(quotes->asked, expected);
    EXPECT_EQ(table->contentSize().height, 103 * 50);

    // Emptied so that the next comparison sees what the layout asks and nothing from the reload.
    quotes->asked.clear();
    table->layoutIfNeeded();
    // The table shows content from 0 to 200: the three rows of section 0 and the row at 150, which
    // is 1.0.
    EXPECT_EQ(quotes->asked, (Log { "cell 0.0", "cell 0.1", "cell 0.2", "cell 1.0" }));
    EXPECT_EQ(table->visibleCells().size(), 4u);
}

TEST_F(TableTest, ScrollingReusesCellsThatLeftTheScreen)
{
    table->layoutIfNeeded();
    // Steps of 37 do not line up with the 50-point rows, so many stops cut a row at both ends and
    // need a fifth cell: at 37 the table shows 37 to 237, rows 0 to 4. The last step is 4995,
    // where the final row, 1.99, is in view.
    for (double y = 0; y <= 100 * 50; y += 37)
        table->setContentOffset({ 0, y });
    EXPECT_EQ(textAt({ 1, 99 }), "行 99");
    EXPECT_EQ(table->visibleCells().size(), 4u);
    // A 200-point table of 50-point rows never needs more than five cells.
    EXPECT_LE(quotes->cellsMade, 5);
}

TEST_F(TableTest, ATapSelectsTheRowUnderTheFingerAndADragDoesNot)
{
    table->setContentOffset({ 0, 100 });
    uitest::tap(*window, { 100, 60 });  // content y 160: the first row of section 1
    EXPECT_EQ(quotes->selected, (std::vector<IndexPath> { { 1, 0 } }));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath { 1, 0 }));
    EXPECT_TRUE(table->cellForRow({ 1, 0 })->isSelected());

    // The finger goes up 100 points, so the offset grows from 100 to 200 while the selection count
    // stays at one.
    uitest::drag(*window, { 100, 150 }, { 100, 50 });
    EXPECT_EQ(quotes->selected.size(), 1u);
    EXPECT_EQ(table->contentOffset(), (Point { 0, 200 }));
}

TEST_F(TableTest, DeletingARowShiftsTheCellsBelowAndKeepsTheSelection)
{
    table->layoutIfNeeded();
    table->selectRow({ 0, 2 }, false);
    // Goes through commitEditingStyle, which erases the row and calls deleteRows, the same path a
    // person's delete takes.
    ASSERT_TRUE(table->userCommitsEditing({ 0, 1 }));

    EXPECT_EQ(table->numberOfRows(0), 2);
    EXPECT_EQ(textAt({ 0, 0 }), "黄金");
    EXPECT_EQ(textAt({ 0, 1 }), "铂金");
    EXPECT_EQ(textAt({ 1, 0 }), "行 0");
    // The selection belongs to the row and not to its number: 0.2 was selected, and with 0.1 gone
    // that row is 0.1.
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath { 0, 1 }));
}

TEST_F(TableTest, AnUpdateThatDoesNotMatchTheDataSourceReloadsInsteadOfBreaking)
{
    ns::LogCapture log;
    table->layoutIfNeeded();
    quotes->rows[0].push_back("钯金");
    quotes->rows[0].push_back("铜");
    // The table knew three rows and is told of one more, so it expects four, but the data source
    // answers five. It logs the mismatch and takes the data source's count.
    table->insertRows({ { 0, 3 } }, TableViewRowAnimation::None);  // two were added

    EXPECT_TRUE(log.contains("do not match"));
    EXPECT_EQ(table->numberOfRows(0), 5);
    table->layoutIfNeeded();
    EXPECT_EQ(textAt({ 0, 3 }), "钯金");
}

TEST_F(TableTest, ASwipeToTheLeftOffersTheDeleteOnlyWhereTheRowCanBeDeleted)
{
    using Swipe = SwipeGestureRecognizer;
    table->layoutIfNeeded();
    struct Case {
        const char* what;
        Point from;
        unsigned direction;
        TableViewCellEditingStyle style;
    };
    // With 50-point rows, y 75 is row 0.1 and y 175 is row 1.0, in the section canEditRow refuses.
    const Case nothing[] = {
        { "to the right", { 160, 75 }, Swipe::Right, TableViewCellEditingStyle::Delete },
        { "a row the data source cannot edit", { 160, 175 }, Swipe::Left, TableViewCellEditingStyle::Delete },
        { "a row without the delete style", { 160, 75 }, Swipe::Left, TableViewCellEditingStyle::Insert },
        { "below the last row", { 160, 330 }, Swipe::Left, TableViewCellEditingStyle::Delete },
    };
    // The taller table and the single row left in section 1 go together: the content ends at 200,
    // so the swipe at y 330 is inside the table but below the last row.
    table->setFrame({ 0, 0, 320, 400 });
    quotes->rows[1].resize(1);
    table->reloadData();
    for (const auto& c : nothing) {
        // No reload follows, so the table has to ask for the style when the swipe comes. The
        // button title set further down relies on the same.
        quotes->style = c.style;
        uitest::swipe(*window, c.from, c.direction);
        EXPECT_FALSE(table->indexPathForDeleteConfirmation()) << c.what;
        EXPECT_FALSE(table->isEditing()) << c.what;
    }
    EXPECT_TRUE(quotes->committed.empty());

    quotes->style = TableViewCellEditingStyle::Delete;
    quotes->deleteTitle = "移除";
    uitest::swipe(*window, { 160, 75 }, Swipe::Left);
    ASSERT_EQ(table->indexPathForDeleteConfirmation(), (IndexPath { 0, 1 }));
    EXPECT_TRUE(table->isEditing());
    auto button = table->cellForRow({ 0, 1 })->deleteConfirmationButton();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->currentTitle(), "移除");
    // Converted to the table's coordinates, where 320 is the right edge: the button sits flush
    // against it.
    EXPECT_EQ(button->convertRect(button->bounds(), table.get()).maxX(), 320);

    // A tap elsewhere only takes it away; a tap on it deletes that row.
    uitest::tap(*window, { 100, 125 });
    // The tap at y 125 was on row 0.2, yet it is spent on closing the button, so nothing gets
    // selected.
    EXPECT_FALSE(table->indexPathForDeleteConfirmation());
    EXPECT_FALSE(table->cellForRow({ 0, 1 })->deleteConfirmationButton());
    EXPECT_TRUE(quotes->selected.empty());
    // The tap took the button away, so a second swipe has to offer it again before it can be
    // pressed.
    uitest::swipe(*window, { 160, 75 }, Swipe::Left);
    ASSERT_TRUE(uitest::tap(*table->cellForRow({ 0, 1 })->deleteConfirmationButton()));
    EXPECT_EQ(quotes->committed, (std::vector<IndexPath> { { 0, 1 } }));
    EXPECT_EQ(quotes->rows[0], (std::vector<std::string> { "黄金", "铂金" }));
    EXPECT_EQ(textAt({ 0, 1 }), "铂金");
    // Offering the button had put the table in editing mode; the commit has to end that as well as
    // remove the row.
    EXPECT_FALSE(table->isEditing());
    EXPECT_FALSE(table->cellForRow({ 0, 1 })->deleteConfirmationButton()) << "the cell that moved up shows none";
}

TEST_F(TableTest, InEditingModeTheMinusOffersTheDeleteAndRowsAreNotSelected)
{
    table->setFrame({ 0, 0, 320, 400 });
    table->setEditing(true);
    table->layoutIfNeeded();
    auto cell = table->cellForRow({ 0, 0 });
    ASSERT_FALSE(cell->editingControlRect().isEmpty());
    EXPECT_TRUE(table->cellForRow({ 1, 0 })->editingControlRect().isEmpty()) << "a row that cannot be edited";
    EXPECT_GE(cell->contentView()->frame().minX(), cell->editingControlRect().maxX()) << "the text moves aside";

    uitest::swipe(*window, { 160, 25 }, SwipeGestureRecognizer::Left);
    EXPECT_FALSE(table->indexPathForDeleteConfirmation()) << "no swipe while editing";
    // This lands on the row's text, away from the minus at its left, so it neither selects the row
    // nor offers the delete.
    uitest::tap(*window, { 200, 25 });
    EXPECT_TRUE(quotes->selected.empty());
    EXPECT_FALSE(table->indexPathForDeleteConfirmation());

    uitest::tap(*window, cell->convertPointToWindow(cell->editingControlRect().mid()));
    ASSERT_EQ(table->indexPathForDeleteConfirmation(), (IndexPath { 0, 0 }));
    EXPECT_EQ(cell->deleteConfirmationButton()->currentTitle(), "删除");
    // A reload drops the offered button, since its row may no longer be the same, but leaves an
    // editing mode set by setEditing.
    table->reloadData();
    EXPECT_FALSE(table->indexPathForDeleteConfirmation());
    EXPECT_TRUE(table->isEditing()) << "the mode stays";

    // The insert style commits at once.
    quotes->style = TableViewCellEditingStyle::Insert;
    table->reloadData();
    table->layoutIfNeeded();
    // Fetched again after the reload and layout, since the earlier pointer belongs to row 0.0 and
    // a reload may deal the cells out anew.
    cell = table->cellForRow({ 0, 2 });
    uitest::tap(*window, cell->convertPointToWindow(cell->editingControlRect().mid()));
    EXPECT_EQ(quotes->committed, (std::vector<IndexPath> { { 0, 2 } }));
    EXPECT_FALSE(table->indexPathForDeleteConfirmation());
}

// Rows of 50 points: section 0 at 0, 50, 100; section 1 from 150 on.
TEST_F(TableTest, ARowDraggedByItsHandleFollowsTheFingerTheOthersMakeRoomAndTheDropIsReported)
{
    table->setFrame({ 0, 0, 320, 400 });
    table->layoutIfNeeded();
    EXPECT_TRUE(table->cellForRow({ 0, 1 })->reorderControlRect().isEmpty()) << "no handle outside editing";
    table->setEditing(true);
    // The middle of a row's handle in window coordinates, worked out at each call because cells
    // change place with drops and reloads.
    auto handleOf = [&](const IndexPath& ip) {
        auto cell = table->cellForRow(ip);
        return cell->convertPointToWindow(cell->reorderControlRect().mid());
    };
    auto cell = table->cellForRow({ 0, 1 });
    // The cell must be laid out for editing before the frames of its handle and text are compared.
    cell->layoutIfNeeded();
    ASSERT_FALSE(cell->reorderControlRect().isEmpty());
    EXPECT_TRUE(table->cellForRow({ 0, 0 })->reorderControlRect().isEmpty()) << "a row that cannot be moved";
    EXPECT_LE(cell->contentView()->frame().maxX(), cell->reorderControlRect().minX()) << "the text keeps clear";

    // Held over the second row of section 1: the rows between close up
    // and leave its place free.
    window->touchDown(handleOf({ 0, 1 }));
    for (double y : { 100.0, 140.0, 185.0 })
        window->touchMove({ 300, y });
    EXPECT_EQ(table->indexPathForReorderedRow(), (IndexPath { 0, 1 }));
    // The row keeps its grip on the finger: taken at y 75, 25 below its top, and carried to 185,
    // its top is at 160. The others are still asked for by their old index paths, and leave 150 to
    // 200 free.
    EXPECT_EQ(cell->frame().minY(), 160);
    EXPECT_EQ(table->cellForRow({ 0, 2 })->frame().minY(), 50);
    EXPECT_EQ(table->cellForRow({ 1, 0 })->frame().minY(), 100);
    EXPECT_EQ(table->cellForRow({ 1, 1 })->frame().minY(), 200);
    EXPECT_EQ(table->contentOffset(), (Point { 0, 0 })) << "the table does not scroll meanwhile";
    window->touchUp({ 300, 185 });
    EXPECT_FALSE(table->indexPathForReorderedRow());
    // One report for the whole drag, made at the drop. The free place at 150 comes after 1.0,
    // which makes it 1.1.
    EXPECT_EQ(quotes->moved, (std::vector<std::pair<IndexPath, IndexPath>> { { { 0, 1 }, { 1, 1 } } }));
    EXPECT_EQ(textAt({ 1, 1 }), "白银");
    EXPECT_EQ(textAt({ 0, 1 }), "铂金");
    // Section 0 now has two rows, so section 1 starts at 100 and its third row is at 200.
    EXPECT_EQ(table->cellForRow({ 1, 2 })->frame().minY(), 200) << "laid out in the new order";

    struct Case {
        const char* what;
        IndexPath grab;  // the handle of this row, or the right edge of (0, 0)
        double dy;
        std::vector<std::pair<IndexPath, IndexPath>> moved;
    };
    // Worked from the row's middle: 0.2 goes from 125 to 25, the first place; 0.1 from 75 to 115,
    // the third place, which ends section 0. Row 1.0 goes from 175 to 185 and is still within its
    // own place, so no move is reported.
    const Case cases[] = {
        { "to the top of the list: it becomes first", { 0, 2 }, -100, { { { 0, 2 }, { 0, 0 } } } },
        { "to the end of the first section", { 0, 1 }, 40, { { { 0, 1 }, { 0, 2 } } } },
        { "back where it was", { 1, 0 }, 10, {} },
        { "the first row has no handle", { 0, 0 }, 100, {} },
    };
    for (const auto& c : cases) {
        // The case before may have reordered these rows. They are put back behind the table's
        // back, so the reload below is needed.
        quotes->rows[0] = { "黄金", "白银", "铂金" };
        quotes->moved.clear();
        table->reloadData();
        table->setContentOffset({ 0, 0 });
        table->layoutIfNeeded();
        // Row 0.0 has an empty handle rectangle, so its case presses where the handle would be.
        Point from = c.grab == IndexPath { 0, 0 } ? Point { 300, 25 } : handleOf(c.grab);
        uitest::drag(*window, from, { from.x, from.y + c.dy });
        EXPECT_EQ(quotes->moved, c.moved) << c.what;
    }
}

TEST_F(TableTest, ARowHeldAtTheBottomEdgeScrollsTheTableAndLandsWhereItWasCarried)
{
    // Scrolling at the edge runs on the run loop's clock; a virtual one lets the test decide how
    // much time passes.
    ns::ScopedVirtualClock clock;
    table->setFrame({ 0, 0, 320, 400 });
    table->setEditing(true);
    table->layoutIfNeeded();
    auto cell = table->cellForRow({ 0, 1 });
    Point handle = cell->convertPointToWindow(cell->reorderControlRect().mid());  // 25 below its top
    window->touchDown(handle);
    window->touchMove({ handle.x, 200 });
    // Ten points above the table's bottom edge at 400, close enough to start the scrolling.
    window->touchMove({ handle.x, 390 });
    EXPECT_EQ(table->contentOffset().y, 0) << "nothing scrolls before the clock moves";
    ns::RunLoop::main().advance(1);
    double offset = table->contentOffset().y;
    EXPECT_GT(offset, 100);
    // The finger's place in the content is the offset plus 390, and the row was gripped 25 below
    // its top. The finger did not move, so the row must be carried along with the scrolling.
    EXPECT_EQ(cell->frame().minY(), offset + 390 - 25) << "the row stays under the finger";
    window->touchUp({ handle.x, 390 });

    ASSERT_EQ(quotes->moved.size(), 1u);
    IndexPath to = quotes->moved[0].second;
    EXPECT_EQ(to.section, 1);
    // An offset above 100 puts the finger past 490 in the content, at least the tenth place. Two
    // of the places before it belong to section 0, so the row is 7 or more, and the check leaves
    // some slack.
    EXPECT_GT(to.row, 5);
    EXPECT_EQ(textAt(to), "白银");
    // More time passes after the drop to show that no scrolling is left running.
    ns::RunLoop::main().advance(1);
    EXPECT_EQ(table->contentOffset().y, offset) << "the scrolling ends with the drag";
}

TEST(TableViewCellLayout, AnImageTallerThanTheRowShrinksIntoItAtEveryScale)
{
    // At scale 2 the picture has twice the pixels per side but the same size in points, and the
    // layout must go by points. Of the two sides, 50 is taller than the 44-point row and 20 fits.
    for (double scale : { 1.0, 2.0 }) {
        for (double side : { 50.0, 20.0 }) {
            View square({ 0, 0, side, side });
            square.setBackgroundColor(Color::fromRGB(0x1D6FD6));
            auto png = uitest::renderPNG(square, scale);
            ASSERT_TRUE(png);
            Image image = Image::withData(*png, scale);
            ASSERT_EQ(image.size(), (Size { side, side }));

            TableViewCell cell;
            cell.setFrame({ 0, 0, 320, 44 });
            cell.imageView()->setImage(image);
            cell.textLabel()->setText("汇率换算");
            cell.layoutIfNeeded();
            // Converted because the image view need not be a direct child of the cell, and the
            // checks compare in the cell's coordinates.
            Rect icon = cell.imageView()->convertRect(cell.imageView()->bounds(), &cell);
            SCOPED_TRACE(std::to_string(side) + " points at scale " + std::to_string(scale));
            EXPECT_TRUE(cell.bounds().contains(icon));
            // The picture is square, so equal sides show that it was shrunk in proportion and not
            // squashed to the row's height.
            EXPECT_EQ(icon.width(), icon.height());
            EXPECT_EQ(icon.midY(), 22);
            if (side < 44) {
                EXPECT_EQ(icon.size, image.size()) << "a small one keeps its size";
            }
            EXPECT_GE(cell.textLabel()->convertRect(cell.textLabel()->bounds(), &cell).minX(), icon.maxX());
        }
    }
}
