/*
 * Checks the PSY line, the percentage of rising closes among the last twelve changes, on series
 * whose share is known beforehand. Each run loads bars with initKlineArray, computes with psyData
 * and only then reads the line and the class-wide statistics. The last value outlives a run, so
 * the fixture calls resetApp before it takes the shared object.
 */
#include "AFLib/AFPSY.h"

#include "tests/AFLib/KLineBars.h"

#include <gtest/gtest.h>

namespace {

class AFPSYTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AFPSY::resetApp();
        psy = AFPSY::app();
    }

    std::shared_ptr<AFPSY> psy;
};

}  // namespace

TEST_F(AFPSYTest, ShareOfRisingClosesOverTwelveChanges)
{
    struct Case {
        const char* name;
        std::vector<double> closes;
        float value;  // at bars 12 and on
    };
    std::vector<double> rising, alternating, flat(16, 5);
    for (int i = 0; i < 16; ++i) {
        rising.push_back(i);
        alternating.push_back(i % 2);
    }
    // Twelve changes need thirteen bars, so values start at bar 12. Alternating closes rise in 6
    // of any 12 changes, giving 50; an unchanged close is no rise, giving 0.
    const Case cases[] = {
        { "rising", rising, 100 },
        { "alternating", alternating, 50 },
        { "flat", flat, 0 },
    };
    for (const Case& c : cases) {
        psy->initKlineArray(testbars::fromCloses(c.closes));
        psy->psyData();
        ASSERT_TRUE(psy->kPSYArray()) << c.name;
        const AFSeries& line = *psy->kPSYArray();
        ASSERT_EQ(line.size(), c.closes.size()) << c.name;
        for (std::size_t i = 0; i < line.size(); ++i)
            EXPECT_EQ(line[i], i < 12 ? 0.0f : c.value) << c.name << " " << i;
        EXPECT_EQ(AFPSY::kpiLastPSY(), c.value) << c.name;
    }
}

TEST_F(AFPSYTest, TwelveBarsGiveOnlyZerosAndKeepTheLastValue)
{
    std::vector<double> rising;
    for (int i = 0; i < 20; ++i)
        rising.push_back(i);
    psy->initKlineArray(testbars::fromCloses(rising));
    psy->psyData();
    EXPECT_EQ(AFPSY::kpiLastPSY(), 100.0f);

    // A new bar array keeps the last value of the previous one.
    psy->initKlineArray(testbars::fromCloses(std::vector<double>(rising.begin(), rising.begin() + 12)));
    psy->psyData();
    EXPECT_EQ(*psy->kPSYArray(), AFSeries(12, 0.0f));
    // Eleven changes fill no window, so the maximum stands at its starting value and not at the
    // 100 of the run before.
    EXPECT_EQ(AFPSY::kpiMaxPSY(), -100000000.0f);
    EXPECT_EQ(AFPSY::kpiLastPSY(), 100.0f);

    psy->initKlineArray(testbars::fromCloses(std::vector<double>(11, 1)));
    psy->psyData();
    EXPECT_FALSE(psy->kPSYArray());
}
