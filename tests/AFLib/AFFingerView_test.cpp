// The crosshair panel: its side, its labels and formats, the digit count
// taken from a quote's "Decimal", and its tear-down.
#include "AFLib/AFFingerView.h"
#include "platform/uikit/Label.h"
#include "tests/support/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Records the x values the finger view reports, in order, so a test can check how many
// notifications arrived as well as their values.
struct Counter : AFFingerViewDelegate {
    void afFinagerMoveX(float x) override { moves.push_back(x); }
    std::vector<float> moves;
};

// Walks the direct subviews in order and skips whatever is not a label, so an index into the
// result counts labels, not subviews.
std::vector<std::string> texts(const ui::View& view)
{
    std::vector<std::string> out;
    for (const auto& sub : view.subviews())
        if (auto label = std::dynamic_pointer_cast<ui::Label>(sub))
            out.push_back(label->text());
    return out;
}

class FingerViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        finger->setDelegate(counter);
        finger->fingerViewType(2);
    }

    // The date expectations are in UTC, so the zone is pinned for the test. It is declared ahead
    // of the view, so it is in force before the view is built and outlives it.
    testsupport::ScopedTimeZone zone { "UTC" };
    std::shared_ptr<AFFingerView> finger = std::make_shared<AFFingerView>(ui::Rect { 0, 0, 270, 320 });
    std::shared_ptr<Counter> counter = std::make_shared<Counter>();
};

TEST_F(FingerViewTest, PanelSwitchesToTheLeftRightOfTheMiddle)
{
    struct Case {
        float x;
        double panelX;
    };
    // The middle of the 270-point view is 135 and still belongs to the left half: at 135 the panel
    // stays at 190 (270 - 80), at 135.5 it jumps to 0.
    for (const Case& c : { Case { 0, 190 }, Case { 135, 190 }, Case { 135.5f, 0 }, Case { 270, 0 } }) {
        SCOPED_TRACE(c.x);
        finger->fingerKLineDataRefreshWithX(c.x);
        EXPECT_EQ(finger->showInfo()->frame(), ui::Rect(c.panelX, 20, 80, 110));
        EXPECT_EQ(finger->line1()->frame(), ui::Rect(c.x, 20, 1, 212));
        EXPECT_EQ(finger->line2()->frame().origin, (ui::Point { c.x, 252 }));
    }
    // One refresh reports its x to the delegate exactly once, whichever side the panel takes.
    EXPECT_EQ(counter->moves, (std::vector<float> { 0, 135, 135.5f, 270 }));
}

TEST_F(FingerViewTest, KLinePanelShowsTheBarWithTheQuotesDigits)
{
    const ui::View& panel = *finger->showInfo();
    EXPECT_EQ(panel.layer().borderColor, cg::Color::cyan());
    EXPECT_EQ(panel.backgroundColor(), cg::Color::fromRGB255(50, 50, 50));
    const std::vector<std::string> names = { "开盘", "最高", "最低", "收盘" };
    const std::vector<std::string> shown = texts(panel);
    // Only the first four labels are compared, so labels after the price names do not affect this
    // check.
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 4), names);
    EXPECT_EQ(finger->highLabel()->textColor(), cg::Color::red());
    EXPECT_EQ(finger->lowLabel()->textColor(), cg::Color::green());

    // Prices arrive as strings or as numbers, and both must format alike. The time 1700000000 is
    // 2023-11-14 22:13:20 UTC.
    const ns::Value bar = { { "Open", "1801.5" }, { "High", 1805.25 }, { "Low", "1799" },
                            { "Close", "1803.127" }, { "UpdateTime", "1700000000" } };
    struct Case {
        std::string period;
        int digits;
        std::string close;
        std::string date;
    };
    // The minute period adds hours and minutes to the date, while day and week show the date
    // alone. The digit count rounds: 1803.127 becomes 1803.13 with two digits and 1803 with none.
    for (const Case& c : { Case { "min5", 2, "1803.13", "2023-11-14 22:13" }, Case { "week", 0, "1803", "2023-11-14" },
                           Case { "day", 3, "1803.127", "2023-11-14" } }) {
        finger->fingerKLineDataRefresh(bar, c.period, c.digits);
        EXPECT_EQ(finger->closeLabel()->text(), c.close);
        EXPECT_EQ(finger->dateLabel()->text(), c.date);
    }
    // These labels still hold the last case of the loop, which used three digits, so reordering
    // the cases would change the expected texts.
    EXPECT_EQ(finger->openLabel()->text(), "1801.500");
    EXPECT_EQ(finger->highLabel()->text(), "1805.250");
    EXPECT_EQ(finger->lowLabel()->text(), "1799.000");
}

TEST_F(FingerViewTest, DigitsFromTheServersDecimalCanOnlyChooseACount)
{
    struct Case {
        ns::Value decimal;
        int digits;
    };
    // Only the leading integer counts: "2f%s%n" gives 2, and text without one gives 0. The result
    // is held within 0 to 8, so "-3" gives 0, while "12" and a number too long for an integer both
    // give 8.
    const Case cases[] = { { "2", 2 },      { 4, 4 },          { "2f%s%n", 2 }, { "%n%n%s", 0 },
                           { "-3", 0 },     { "12", 8 },       { "", 0 },       { ns::Value(), 0 },
                           { "99999999999999999999", 8 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.decimal.dump());
        EXPECT_EQ(AFFingerView::decimalDigits(c.decimal), c.digits);
    }
    // The formatter limits the count itself, so a caller's 40 means 8 digits and -1 means none.
    // With none, 2.5 is an exact tie and goes to the even 2.
    EXPECT_EQ(AFFingerView::priceText(1.23456789123, 40), "1.23456789");
    EXPECT_EQ(AFFingerView::priceText(2.5, -1), "2");
}

TEST_F(FingerViewTest, BarWithoutCloseHidesThePanel)
{
    finger->fingerKLineDataRefresh(ns::Value(), "day", 2);
    EXPECT_TRUE(finger->showInfo()->isHidden());
    // A close of zero counts as no close, even as text.
    finger->fingerKLineDataRefresh({ { "Close", "0.00" } }, "day", 2);
    EXPECT_TRUE(finger->showInfo()->isHidden());
    // Hiding is not final: the next bar with a usable close brings the panel back.
    finger->fingerKLineDataRefresh({ { "Close", "1.5" } }, "day", 2);
    EXPECT_FALSE(finger->showInfo()->isHidden());
}

TEST_F(FingerViewTest, TearDownDropsEverythingAndStopsLastRefreshes)
{
    finger->fingerKLineDataRefreshWithX(200);
    // Repeats the last x, so the delegate receives 200 a second time.
    finger->kLineLastRefresh();
    EXPECT_EQ(counter->moves, (std::vector<float> { 200, 200 }));

    finger->fingerViewType(2);  // a second gesture without an end does not stack panels
    EXPECT_EQ(finger->subviews().size(), 3u);

    finger->destioy();
    EXPECT_TRUE(finger->subviews().empty());
    EXPECT_EQ(finger->showInfo(), nullptr);
    // After the tear-down both refreshes must be harmless: the panel is gone and the delegate
    // hears nothing, so the count stays at 2.
    finger->kLineLastRefresh();
    finger->fingerKLineDataRefresh({ { "Close", "1.5" } }, "day", 2);
    EXPECT_EQ(counter->moves.size(), 2u);
}

TEST_F(FingerViewTest, TimeShareLayout)
{
    // Replaces the layout built in SetUp. The vertical line starts at the middle, 135, and the
    // panel at the right edge, 270 - 80 = 190.
    finger->fingerViewType(1);
    EXPECT_EQ(finger->showInfo()->frame(), ui::Rect(190, 0, 80, 92));
    EXPECT_EQ(finger->line1()->frame(), ui::Rect(135, 0, 1, 180));
    EXPECT_EQ(texts(*finger->showInfo())[0], "价格");
    EXPECT_EQ(finger->subviews().size(), 4u);  // the volume label sits on the overlay
    finger->destioy();
    EXPECT_TRUE(finger->subviews().empty());
}

}  // namespace
