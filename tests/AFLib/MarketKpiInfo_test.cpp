// The indicator caption row: labels per type from the sub-chart's newest
// values, the volume forms, and crosshair refreshes that change only texts.
#include "AFLib/AFKpiQuartzView.h"
#include "AFLib/AFSetting.h"
#include "AFLib/MarketKpiInfo.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/uikit/Label.h"
#include "tests/AFLib/KLineBars.h"

#include <gtest/gtest.h>

namespace {

class KpiCaptionTest : public ::testing::Test {
protected:
    // The manager is reset before it is fetched, so a test doesn't begin with the chart and row of
    // the one before. The chart and the row already exist here, since member initialisers run
    // before SetUp.
    void SetUp() override
    {
        AFSetting::AF_SET_KLINE_DEFAULT();
        MarketKpiInfo::resetManager();
        info = MarketKpiInfo::manager();
        info->setKpi(kpi);
        info->setKpiInfoView(row);
    }

    // Loads 100 generated bars and draws them into a recording context, so the chart has newest
    // values to offer before a caption is refreshed from it.
    void drawKpi(int type)
    {
        kpi->initKLineArray(testbars::walkBars(100, 1800), type, false);
        cg::RecordingContext context;
        kpi->drawRect(context, kpi->bounds());
    }

    // The static cast relies on the row holding nothing but labels; the texts come in subview
    // order, which the tests take as caption order.
    std::vector<std::string> shown() const
    {
        std::vector<std::string> out;
        for (const auto& view : row->subviews())
            out.push_back(std::static_pointer_cast<ui::Label>(view)->text());
        return out;
    }

    std::shared_ptr<MarketKpiInfo> info;
    std::shared_ptr<AFKpiQuartzView> kpi = std::make_shared<AFKpiQuartzView>(ui::Rect { 0, 0, 270, 52 });
    std::shared_ptr<ui::View> row = std::make_shared<ui::View>(ui::Rect { 0, 0, 270, 20 });
};

TEST_F(KpiCaptionTest, FullRefreshShowsTheNewestValuesInColouredLabels)
{
    drawKpi(AFKpiQuartzView::MACD);
    info->kpiInfoDataRefreshWithKpiType(AFKpiQuartzView::MACD);
    // An assertion, because the indexing below needs three entries.
    ASSERT_EQ(row->subviews().size(), 3u);
    EXPECT_EQ(shown()[0], ns::format("DIF=%0.4f", kpi->macdLastDif()));
    EXPECT_EQ(shown()[2], ns::format("MACD=%0.4f", kpi->macdLastDm()));
    const ui::Label& third = *info->kpiLab3();
    // The third label ends at 166 + 96 = 262, inside the row's width of 270.
    EXPECT_EQ(third.frame(), ui::Rect(166, 0, 96, 20));
    EXPECT_EQ(third.textColor(), cg::Color::magenta());
    EXPECT_EQ(third.font(), cg::Font::systemFont(8));
    EXPECT_EQ(info->kpiLab1()->textColor(), cg::Color::white());

    // RSI has two lines: the third label goes.
    drawKpi(AFKpiQuartzView::RSI);
    info->kpiInfoDataRefreshWithKpiType(AFKpiQuartzView::RSI);
    EXPECT_EQ(shown(), (std::vector<std::string> { ns::format("6=%.2f", kpi->rsiLastM6()),
                                                   ns::format("12=%.2f", kpi->rsiLastM12()) }));

    drawKpi(AFKpiQuartzView::CCI);
    info->kpiInfoDataRefreshWithKpiType(AFKpiQuartzView::CCI);
    EXPECT_EQ(shown(), (std::vector<std::string> { ns::format("CCI = %.2f", kpi->cciLast()) }));
    EXPECT_EQ(info->kpiLab1()->textColor(), cg::Color::yellow());

    // Type 8 lies one past the last indicator, 7, and leaves the row empty.
    info->kpiInfoDataRefreshWithKpiType(8);
    EXPECT_TRUE(row->subviews().empty());
}

TEST_F(KpiCaptionTest, CrosshairRefreshChangesOnlyTheTexts)
{
    info->kpiInfoDataRefreshWithKpiType(AFKpiQuartzView::MACD);
    const auto first = info->kpiLab1();
    // The values are passed in, so no chart has to be drawn: 0.12345 rounds to 0.1235 at four
    // decimals.
    info->kpiDatarefreshWithKpiType(AFKpiQuartzView::MACD, 0.12345f, -0.5f, 2);
    EXPECT_EQ(shown(), (std::vector<std::string> { "DIF=0.1235", "DEA=-0.5000", "MACD=2.0000" }));
    // Comparing pointers proves the label was kept and not rebuilt.
    EXPECT_EQ(info->kpiLab1(), first);
    EXPECT_EQ(first->frame(), ui::Rect(0, 0, 80, 20));
}

TEST_F(KpiCaptionTest, VolumeInTenThousandsWholeAboveOne)
{
    info->kpiInfoDataRefreshWithKpiType(AFKpiQuartzView::VOL);
    struct Case {
        float volume;
        std::string text;
    };
    // 36000 is 3.6 ten-thousands and is shown whole as 4; 8000 gives 0.80. Exactly 10000 still has
    // two decimals, so the whole form starts strictly above one.
    for (const Case& c : { Case { 36000, "VOL=4万" }, Case { 8000, "VOL=0.80万" }, Case { 10000, "VOL=1.00万" } }) {
        info->kpiDatarefreshWithKpiType(AFKpiQuartzView::VOL, c.volume, c.volume, c.volume);
        EXPECT_EQ(info->kpiLab1()->text(), c.text);
        // Dropping the four characters of "VOL=" leaves "4万", so the second label must read
        // "5=4万".
        EXPECT_EQ(info->kpiLab2()->text(), "5=" + c.text.substr(4));
    }
}

TEST_F(KpiCaptionTest, WithoutSubChartValuesReadZero)
{
    info->setKpi({});
    info->kpiInfoDataRefreshWithKpiType(AFKpiQuartzView::KDJ);
    EXPECT_EQ(shown(), (std::vector<std::string> { "K=0.00", "D=0.00", "J=0.00" }));
}

}  // namespace
