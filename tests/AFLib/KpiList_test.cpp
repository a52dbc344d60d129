// The indicator chooser: its rows in type order and the type it reports.
#include "AFLib/KpiList.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Testing.h"
#include "platform/uikit/TableViewCell.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Keeps reported types in order, so a selection reported twice would fail the comparison with a
// one-element vector.
struct Chooser : KpiListDelegate {
    void kpiListSelecedType(int type) override { chosen.push_back(type); }
    std::vector<int> chosen;
};

TEST(KpiListTest, RowsAreTheIndicatorsAndTheChosenRowIsTheType)
{
    auto list = std::make_shared<KpiList>();
    auto chooser = std::make_shared<Chooser>();
    list->setDelegate(chooser);
    // The returned view is dropped here; the call is made for its effect, before the table is
    // fetched.
    list->view();
    ui::TableView& table = *list->listTableView();
    EXPECT_FALSE(table.showsVerticalScrollIndicator());
    ASSERT_EQ(list->numberOfRows(table, 0), 8);

    const std::vector<std::string> titles = { "MACD平滑异同平均线", "VOL成交量", "RSI强弱指标", "BOLL布林线",
                                              "KDJ随机指标",        "OBV能量潮", "CCI顺势",     "PSY心理线" };
    for (int row = 0; row < 8; ++row) {
        auto cell = list->cellForRow(table, { 0, row });
        EXPECT_EQ(cell->reuseIdentifier(), "KKpiDentifier");
        // The cast gives null both for a missing tag and for a view of another class, and the
        // assertion stops before the dereference.
        auto title = std::dynamic_pointer_cast<ui::Label>(cell->viewWithTag(1));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), titles[static_cast<std::size_t>(row)]);
        EXPECT_EQ(list->heightForRow(table, { 0, row }), 44.0);
        // The shipped background, not the placeholder of a missing image.
        std::shared_ptr<ui::ImageView> background;
        // The background is recognised by its frame width of 320 alone; if several image views had
        // that width, the last would be taken.
        for (const auto& view : cell->contentView()->subviews())
            if (auto imageView = std::dynamic_pointer_cast<ui::ImageView>(view); imageView && imageView->frame().width() == 320)
                background = imageView;
        ASSERT_NE(background, nullptr);
        EXPECT_FALSE(background->image().isPlaceholder());
        EXPECT_EQ(background->image().size(), (cg::Size { 320, 52 }));
    }
    if (const char* out = std::getenv("KPI_LIST_PNG"))  // for a person to look at
        ui::testing::writePNG(*list->view(), out);

    // Row 3 is the BOLL line in the titles above and type 3 is expected: the row index itself is
    // the type.
    list->didSelectRow(table, { 0, 3 });
    EXPECT_EQ(chooser->chosen, std::vector<int> { 3 });
}

}  // namespace
