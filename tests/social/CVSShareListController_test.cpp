// The "share to" list: the platforms it keeps, the rows it shows, and where
// a tap goes (the platform's own road, or a direct share of the prepared
// content).

#include "social/CVSShareListController.h"

#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/TableViewCell.h"
#include "social/CVSocialConfig.h"
#include "social/CVSocialData.h"
#include "social/CVSocialSnsPlatformInternal.h"
#include "tests/social/ShareScreenTest.h"
#include "tests/support/PngPath.h"

#include <gtest/gtest.h>

namespace {

namespace uitest = ui::testing;

// Adds nothing to the base fixture; it gives these tests a suite name of their own, while the
// screen set-up stays shared in ShareScreenTest.
class CVSShareListControllerTest : public sharingtest::ShareScreenTest { };

TEST_F(CVSShareListControllerTest, ListsKnownPlatformsAndRoutesTaps)
{
    // The configured platforms that have a descriptor by default.
    auto list = std::make_shared<CVSShareListController>(host);
    EXPECT_EQ(list->allSnsArray(),
        (std::vector<std::string> { "blipper", "tencent", "qzone", "renren", "douban", "email", "sms" }));
    // Hidden before the array is set below, so that the filtering meets a platform that has a
    // descriptor but must not be shown.
    CVSocialSnsPlatformManager::getSocialPlatformWithName("qzone")->platformInternal()->isHidden = true;
    // Five entries become four rows: "unknown" and the hidden "qzone" drop out, and the nested
    // group is flattened in place, so "douban" and "mgsession" keep their order between "blipper"
    // and "sms".
    list->setAllSnsArray({ "blipper", "unknown", "qzone", std::vector<std::string> { "douban", "mgsession" }, "sms" });
    EXPECT_EQ(list->allSnsArray(), (std::vector<std::string> { "blipper", "douban", "mgsession", "sms" }));
    show(list);
    EXPECT_EQ(list->title(), "分享至");
    auto& table = *list->tableView();
    ASSERT_EQ(table.numberOfRows(0), 4);
    window->layoutIfNeeded();
    // Row 2 is "mgsession", the second member of the nested group, so its label also shows that
    // rows follow the flattened array.
    auto cell = table.cellForRow({ 0, 2 });
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->textLabel()->text(), "觅聊好友");
    ASSERT_TRUE(uitest::writePNG(*window, testsupport::pngPath("share-to-list.png")));

    // Without direct sharing every tap runs the platform's own road.
    list->didSelectRow(table, { 0, 1 });
    EXPECT_EQ(host->clicks, (std::vector<std::string> { "douban" }));
    EXPECT_TRUE(host->directShares.empty());
}

TEST_F(CVSShareListControllerTest, DirectSharingSendsThePreparedContent)
{
    auto record = shareRecord("list-1");
    record->setShareText("黄金突破一千九");
    // Text set for one platform wins over the record's general text: "douban" sends this one,
    // while "blipper", which has none of its own, falls back to the general text.
    record->extConfig()->doubanData->shareText = "只给豆瓣";
    host->directShare = true;
    auto list = std::make_shared<CVSShareListController>(host);
    list->setAllSnsArray({ "blipper", "douban" });
    show(list);
    // Row 1 is tapped before row 0, so directShares[0] belongs to "douban" and directShares[1] to
    // "blipper".
    list->didSelectRow(*list->tableView(), { 0, 1 });
    list->didSelectRow(*list->tableView(), { 0, 0 });
    ASSERT_EQ(host->directShares.size(), 2u);
    EXPECT_EQ(host->directShares[0].first, "douban");
    EXPECT_EQ(host->directShares[0].second.content, "只给豆瓣");
    EXPECT_EQ(host->directShares[1].second.content, "黄金突破一千九");
    EXPECT_FALSE(host->directShares[1].second.urlResource);
    EXPECT_TRUE(host->clicks.empty());

    // With no text anywhere the share carries none.
    record->setShareText(std::nullopt);
    // Row 0 is "blipper". Row 1 would not do here, because the text set for "douban" alone is
    // still in the record.
    list->didSelectRow(*list->tableView(), { 0, 0 });
    EXPECT_FALSE(host->directShares.back().second.content);
    ASSERT_TRUE(testsupport::waitFor([&] { return idle(); }));
}

TEST_F(CVSShareListControllerTest, OnATabletTheSheetTakesTheSetSizeAndATurnRestylesTheBar)
{
    useTablet();
    struct Case {
        ui::Size configured;
        ui::Size panel;
    };
    // A panel of no size would hide the list: the usual one instead.
    for (const Case& c :
        { Case { { 533, 590 }, { 533, 590 } }, Case { { 480, 500 }, { 480, 500 } }, Case { { 0, 0 }, { 533, 545 } } }) {
        // The size is a shared setting and must be in place before the sheet is presented. The
        // last case leaves it at 0 by 0 for the sheet made after the loop.
        CVSocialConfig::setBoundsSizeForiPad(c.configured);
        auto list = std::make_shared<CVSShareListController>(host);
        auto sheet = presentInSheet(list);
        EXPECT_EQ(panel(*sheet).bounds().size, c.panel) << c.configured.width;
        EXPECT_EQ(panel(*sheet).center(), window->bounds().mid());
        // Tests the configured width, not the panel's: the 0 by 0 case also yields a panel 533
        // wide, and would otherwise overwrite the picture.
        if (c.configured.width == 533) {
            ASSERT_TRUE(uitest::writePNG(*window, testsupport::pngPath("share-to-list-tablet.png")));
        }
        navigation->dismissViewController(false);
    }

    auto list = std::make_shared<CVSShareListController>(host);
    auto sheet = presentInSheet(list);
    const ui::Image styled = sheet->navigationBar()->backgroundImage();
    ASSERT_TRUE(styled.cgImage());
    // Clearing the image first makes the last check meaningful: the styled image can only be back
    // if the turn applied it again.
    sheet->navigationBar()->setBackgroundImage(ui::Image());
    ui::Device::setOrientation(ui::DeviceOrientation::LandscapeLeft);
    // Device and interface orientations name opposite sides, so a device turned to LandscapeLeft
    // gives an interface in LandscapeRight.
    EXPECT_EQ(ui::Application::shared().statusBarOrientation(), ui::InterfaceOrientation::LandscapeRight);
    EXPECT_EQ(sheet->navigationBar()->backgroundImage().cgImage(), styled.cgImage());
}

// New cells of the list go through the cell styling hook: the default
// theme's grey text, or the host's own hook.
TEST_F(CVSShareListControllerTest, NewCellsGoThroughTheCellStylingHook)
{
    // This list is shown before a hook is set, so its cells get the default grey.
    auto list = std::make_shared<CVSShareListController>(host);
    list->setAllSnsArray({ "blipper", "email" });
    show(list);
    window->layoutIfNeeded();
    auto cell = list->tableView()->cellForRow({ 0, 0 });
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->textLabel()->textColor(), ui::Color::fromRGB255(90, 90, 90));

    std::vector<ui::TableViewCell*> styled;
    // Only the addresses of the cells are kept, to count and compare them below.
    CVSocialConfig::setTableViewCellConfig([&](ui::TableViewCell& made) { styled.push_back(&made); });
    auto second = std::make_shared<CVSShareListController>(host);
    second->setAllSnsArray({ "blipper", "email" });
    show(second);
    window->layoutIfNeeded();
    // Two platforms give two calls, one for each new cell, in row order.
    ASSERT_EQ(styled.size(), 2u);
    EXPECT_EQ(styled[0], second->tableView()->cellForRow({ 0, 0 }).get());
}

}  // namespace
