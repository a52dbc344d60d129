// The share icon sheet: the grid of the worked examples, the names it
// keeps, a tap on an icon (the platform handed over, the sheet closed) and
// a tap beside the icons.

#include "social/CVSocialIconActionSheet.h"

#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "social/CVSocialConfig.h"
#include "tests/social/ShareScreenTest.h"
#include "tests/support/PngPath.h"

#include <gtest/gtest.h>

namespace {

namespace uitest = ui::testing;
using Sheet = CVSocialIconActionSheet;

TEST(CVSocialIconActionSheetGrid, ColumnsGrowUntilTheGridFitsOrTheCellsGetNarrow)
{
    struct Case {
        std::size_t count;
        ui::Size screen;
        bool portrait;
        int columns, rows;
        double height;
    };
    const Case cases[] = {
        { 9, { 320, 480 }, true, 4, 3, 240 },
        { 16, { 320, 480 }, true, 4, 4, 320 },  // 430 needed: the limit still fits
        { 17, { 320, 480 }, true, 5, 4, 320 },  // 64-point cells: the loop stops there
        { 0, { 320, 480 }, true, 4, 0, 0 },
        { 12, { 568, 320 }, false, 6, 2, 160 },  // landscape: limit 350, screen 320
        { 5, { 320, 568 }, true, 4, 2, 160 },
    };
    for (const Case& c : cases) {
        Sheet::Grid grid = Sheet::gridFor(c.count, c.screen, 20, c.portrait);
        EXPECT_EQ(grid.columns, c.columns) << c.count;
        EXPECT_EQ(grid.rows, c.rows) << c.count;
        EXPECT_DOUBLE_EQ(grid.height, c.height) << c.count;
        EXPECT_DOUBLE_EQ(grid.cellWidth, c.screen.width / c.columns) << c.count;
    }
}

class CVSocialIconActionSheetTest : public sharingtest::ShareScreenTest {
protected:
    std::shared_ptr<Sheet> make(const std::vector<std::string>& names)
    {
        auto sheet = std::make_shared<Sheet>(host, names, [this](const std::string& name) { picked.push_back(name); });
        sheet->dismissCompletion = [this] { ++dismissed; };
        return sheet;
    }
    std::vector<std::string> picked;
    int dismissed { 0 };
};

TEST_F(CVSocialIconActionSheetTest, KeepsKnownNamesAndTapsHandOverThePlatform)
{
    auto sheet = make(
        { "blipper", "tencent", "nosuch", "qzone", "renren", "douban", "mgsession", "mgtimeline", "email", "sms" });
    EXPECT_EQ(sheet->snsNames(),
        (std::vector<std::string> {
            "blipper", "tencent", "qzone", "renren", "douban", "mgsession", "mgtimeline", "email", "sms" }));
    sheet->showInView(navigation->view());
    ns::RunLoop::main().advance(0.5);
    window->layoutIfNeeded();
    // Nine icons: 4 × 3 at the bottom of a 568-point screen.
    EXPECT_EQ(sheet->frame(), (ui::Rect { 0, 568 - 240, 320, 240 }));
    auto mask = navigation->view()->viewWithTag(Sheet::kMaskTag);
    ASSERT_TRUE(mask);
    EXPECT_DOUBLE_EQ(mask->backgroundColor().a(), 0.5);
    auto sms = std::dynamic_pointer_cast<ui::Button>(sheet->viewWithTag(19 + Sheet::kButtonTagOffset));
    ASSERT_TRUE(sms);
    EXPECT_EQ(sms->frame(), (ui::Rect { 0, 160 - 8, 80, 80 }));
    EXPECT_TRUE(uitest::findByText(sheet, "短信"));
    EXPECT_TRUE(uitest::findByText(sheet, "觅聊朋友圈"));
    ASSERT_TRUE(uitest::writePNG(*window, testsupport::pngPath("share-icon-sheet.png")));

    // A server platform hides at once; the sheet goes after its slide.
    ASSERT_TRUE(uitest::tap(*sheet->viewWithTag(11 + Sheet::kButtonTagOffset)));
    EXPECT_EQ(picked, (std::vector<std::string> { "blipper" }));
    EXPECT_TRUE(sheet->isHidden());
    EXPECT_EQ(dismissed, 0);
    ns::RunLoop::main().advance(0.5);
    EXPECT_EQ(dismissed, 1);
    EXPECT_FALSE(navigation->view()->viewWithTag(Sheet::kMaskTag));
}

TEST_F(CVSocialIconActionSheetTest, OtherPlatformsStayWhileSlidingAndATapBesideTheIconsCloses)
{
    auto sheet = make({ "email", "sms" });
    sheet->showInView(navigation->view());
    ns::RunLoop::main().advance(0.5);
    window->layoutIfNeeded();
    ASSERT_TRUE(uitest::tap(*sheet->viewWithTag(18 + Sheet::kButtonTagOffset)));
    EXPECT_EQ(picked, (std::vector<std::string> { "email" }));
    EXPECT_FALSE(sheet->isHidden());
    ns::RunLoop::main().advance(0.5);
    EXPECT_EQ(dismissed, 1);

    // Nothing to show: only the dimmed mask, and a tap anywhere closes it.
    auto empty = make({});
    empty->showInView(navigation->view());
    ns::RunLoop::main().advance(0.5);
    window->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(empty->frame().height(), 0);
    uitest::tap(*window, { 160, 100 });
    ns::RunLoop::main().advance(0.5);
    EXPECT_EQ(dismissed, 2);
    EXPECT_TRUE(picked.size() == 1);
}

// The grid styling hook restyles the sheet's background: theme 0's grey,
// or the host's own hook.
TEST_F(CVSocialIconActionSheetTest, TheGridStylingHookStylesTheBackground)
{
    CVSocialConfig::setTheme(0);
    auto sheet = make({ "blipper", "email", "sms" });
    sheet->showInView(navigation->view());
    window->layoutIfNeeded();
    auto background = uitest::findByClass<ui::ImageView>(sheet);
    ASSERT_TRUE(background);
    EXPECT_EQ(background->backgroundColor(), ui::Color(1.0 / 3, 1.0 / 3, 1.0 / 3));
    sheet->dismiss();
    ns::RunLoop::main().advance(0.5);

    std::vector<ui::View*> styled;
    CVSocialConfig::setShareGridViewTheme([&](cg::Context*, ui::View* view) { styled.push_back(view); });
    sheet = make({ "blipper", "email" });
    sheet->showInView(navigation->view());
    window->layoutIfNeeded();
    ASSERT_FALSE(styled.empty());
    EXPECT_EQ(styled.back(), uitest::findByClass<ui::ImageView>(sheet).get());
}

}  // namespace

// Over the window it takes the keys: Return presses nothing (it has no
// default), Escape closes it as a tap beside the icons does, and pressed
// again while the sheet slides out, closes it no second time.
TEST_F(CVSocialIconActionSheetTest, EscapeClosesItOnce)
{
    auto sheet = make({ "email", "sms" });
    sheet->showInView(navigation->view());
    ns::RunLoop::main().advance(0.5);
    EXPECT_EQ(ui::KeyOverlay::frontmostIn(*window), sheet);
    EXPECT_FALSE(sheet->pressDefaultByKey());
    EXPECT_TRUE(sheet->cancelByKey());
    EXPECT_TRUE(sheet->cancelByKey());
    ns::RunLoop::main().advance(0.5);
    EXPECT_EQ(dismissed, 1);
    EXPECT_TRUE(picked.empty());
    EXPECT_FALSE(navigation->view()->viewWithTag(Sheet::kMaskTag));
    EXPECT_FALSE(ui::KeyOverlay::frontmostIn(*window));
}
