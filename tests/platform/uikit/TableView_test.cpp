// Tables ask their data source as the platform does and reuse their cells.
#include "platform/foundation/Log.h"
#include "platform/uikit/Label.h"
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
    std::vector<std::vector<std::string>> rows;
    Log asked;
    int cellsMade { 0 };
    std::vector<IndexPath> selected;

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
    std::optional<double> heightForRow(TableView&, const IndexPath& ip) override
    {
        asked.push_back("height " + name(ip));
        return 50;
    }
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, const IndexPath& ip) override
    {
        asked.push_back("cell " + name(ip));
        auto cell = table.dequeueReusableCell("quote");
        if (!cell) {
            cell = std::make_shared<TableViewCell>(TableViewCell::Style::Value1, "quote");
            ++cellsMade;
        }
        cell->textLabel()->setText(rows[ip.section][ip.row]);
        return cell;
    }
    void didSelectRow(TableView&, const IndexPath& ip) override { selected.push_back(ip); }
    void commitEditingStyle(TableView& table, TableViewCellEditingStyle, const IndexPath& ip) override
    {
        rows[ip.section].erase(rows[ip.section].begin() + ip.row);
        table.deleteRows({ ip }, TableViewRowAnimation::Automatic);
    }

    static std::string name(const IndexPath& ip) { return std::to_string(ip.section) + "." + std::to_string(ip.row); }
};

class TableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        quotes->rows = { { "黄金", "白银", "铂金" }, {} };
        for (int i = 0; i < 100; ++i)
            quotes->rows[1].push_back("行 " + std::to_string(i));
        window->addSubview(table);
        table->setDataSource(quotes);
        table->setDelegate(quotes);
    }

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
    Log expected { "sections", "rows 0", "rows 1", "height 0.0", "height 0.1", "height 0.2" };
    for (int r = 0; r < 100; ++r)
        expected.push_back("height 1." + std::to_string(r));
    EXPECT_EQ(quotes->asked, expected);
    EXPECT_EQ(table->contentSize().height, 103 * 50);

    quotes->asked.clear();
    table->layoutIfNeeded();
    EXPECT_EQ(quotes->asked, (Log { "cell 0.0", "cell 0.1", "cell 0.2", "cell 1.0" }));
    EXPECT_EQ(table->visibleCells().size(), 4u);
}

TEST_F(TableTest, ScrollingReusesCellsThatLeftTheScreen)
{
    table->layoutIfNeeded();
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

    uitest::drag(*window, { 100, 150 }, { 100, 50 });
    EXPECT_EQ(quotes->selected.size(), 1u);
    EXPECT_EQ(table->contentOffset(), (Point { 0, 200 }));
}

TEST_F(TableTest, DeletingARowShiftsTheCellsBelowAndKeepsTheSelection)
{
    table->layoutIfNeeded();
    table->selectRow({ 0, 2 }, false);
    ASSERT_TRUE(table->userCommitsEditing({ 0, 1 }));

    EXPECT_EQ(table->numberOfRows(0), 2);
    EXPECT_EQ(textAt({ 0, 0 }), "黄金");
    EXPECT_EQ(textAt({ 0, 1 }), "铂金");
    EXPECT_EQ(textAt({ 1, 0 }), "行 0");
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath { 0, 1 }));
}

TEST_F(TableTest, AnUpdateThatDoesNotMatchTheDataSourceReloadsInsteadOfBreaking)
{
    ns::LogCapture log;
    table->layoutIfNeeded();
    quotes->rows[0].push_back("钯金");
    quotes->rows[0].push_back("铜");
    table->insertRows({ { 0, 3 } }, TableViewRowAnimation::None);  // two were added

    EXPECT_TRUE(log.contains("do not match"));
    EXPECT_EQ(table->numberOfRows(0), 5);
    table->layoutIfNeeded();
    EXPECT_EQ(textAt({ 0, 3 }), "钯金");
}
