// The fonts a page's layout asks for: each new face and size takes
// milliseconds to load, so a page gets a bounded number of them.
#include "platform/web/WebPageContainer.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace ui;

namespace {

double sizeOf(WebPageContainer& container, int size, int weight, litehtml::font_metrics* metrics = nullptr,
    unsigned decoration = 0)
{
    return WebPageContainer::fontOf(
        container.create_font("sans-serif", size, weight, litehtml::fontStyleNormal, decoration, metrics))
        .pointSize();
}

}  // namespace

TEST(WebPageContainer, FontsPastTheCapAreTheNearestOneMade)
{
    // 400 sizes (400 <b style="font-size:Npx"> took 3.5 s).
    WebPageContainer container("http://h/", nullptr);
    EXPECT_EQ(sizeOf(container, 100, 700), 100);
    std::set<double> sizes;
    for (int size = 1; size <= 400; ++size) {
        litehtml::font_metrics metrics {};
        sizes.insert(sizeOf(container, size, 400, &metrics));
        EXPECT_GT(metrics.height, 0);
    }
    // The bold one and 31 of these.
    EXPECT_EQ(sizes.size(), 31u);
    EXPECT_EQ(*sizes.rbegin(), 31);
    // Past the cap the nearest of the same face, else of any.
    EXPECT_EQ(sizeOf(container, 99, 400), 31);
    EXPECT_EQ(sizeOf(container, 90, 700), 100);
    // One made already is itself, with its own decoration.
    litehtml::font_metrics underlined {};
    EXPECT_EQ(sizeOf(container, 12, 400, &underlined, litehtml::font_decoration_underline), 12);
    EXPECT_TRUE(underlined.draw_spaces);
}
