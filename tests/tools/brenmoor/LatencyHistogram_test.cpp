#include "tools/brenmoor/LatencyHistogram.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(LatencyHistogramTest, PercentilesMatchASortedListToATenthOfAMillisecond)
{
    LatencyHistogram h;
    EXPECT_EQ(h.percentile(0.5), 0);
    // 100 readings: 0.0 .. 9.9 ms, then two long ones past the buckets.
    for (int i = 0; i < 100; ++i)
        h.add(i * 0.1);
    h.add(2500);
    h.add(4000);
    EXPECT_EQ(h.count(), 102u);
    EXPECT_NEAR(h.percentile(0.5), 5.1, 1e-9);  // rank 51 of 102
    EXPECT_NEAR(h.percentile(0.0), 0.0, 1e-9);
    EXPECT_EQ(h.percentile(0.99), 2500);  // rank 100: the shorter long one
    EXPECT_EQ(h.percentile(1.0), 4000);
    EXPECT_NEAR(h.percentile(0.98), 9.9, 1e-9);  // rank 99: the last bucketed reading
}

TEST(LatencyHistogramTest, ReadingsThatAreNoDurationCountAsZero)
{
    LatencyHistogram h;
    h.add(-3);
    h.add(std::nan(""));
    h.add(0.25);
    EXPECT_EQ(h.count(), 3u);
    EXPECT_EQ(h.percentile(0.5), 0);
    EXPECT_NEAR(h.percentile(0.9), 0.2, 1e-9);
}

}  // namespace
