// The press index: of the boxes under a point the deepest wins, then the
// last added; edges belong to a box; boxes over one another in numbers, each
// as tall as the page, are still found.
#include "platform/web/WebPressIndex.h"

#include <gtest/gtest.h>

using namespace ui;
using Target = WebPressIndex::Target;

namespace {

int indexAt(const WebPressIndex& index, Point p)
{
    const Target* target = index.at(p);
    return target ? target->index : -1;
}

}  // namespace

TEST(WebPressIndex, TheDeepestBoxUnderAPressWinsThenTheLastAdded)
{
    WebPressIndex index;
    auto field = [&](int n) { return index.addTarget({ Target::Kind::TextField, n, {} }); };
    const std::size_t page = field(0), inner = field(1), later = field(2), below = field(3);
    index.addBox(page, { 0, 0, 300, 9000 }, 1);
    index.addBox(inner, { 10, 10, 100, 40 }, 3);
    index.addBox(later, { 50, 20, 150, 60 }, 3);
    index.addBox(below, { 0, 8990, 10, 9200 }, 0);
    index.finish();
    const struct {
        Point at;
        int expected;
    } cases[] = {
        { { 5, 5 }, 0 }, { { 10, 10 }, 1 }, { { 100.9, 40.9 }, 2 }, { { 49, 30 }, 1 }, { { 60, 30 }, 2 },
        { { 120, 60 }, 2 }, { { 5, 8995 }, 0 }, { { 5, 9100 }, 3 }, { { 5, 9200.5 }, 3 }, { { 5, 9201 }, -1 },
        { { 5, -0.5 }, -1 }, { { 301, 100 }, -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(indexAt(index, c.at), c.expected) << c.at.x << "," << c.at.y;
}

TEST(WebPressIndex, ManyTallBoxesOverOneAnotherAreFound)
{
    WebPressIndex index;
    for (int n = 0; n < 3000; ++n)
        index.addBox(index.addTarget({ Target::Kind::Submitter, n, {} }), { n, 0, n, 200000 }, 1);
    index.finish();
    for (int n : { 0, 1234, 2999 })
        for (double y : { 0.0, 99999.5, 200000.0 })
            EXPECT_EQ(indexAt(index, { double(n), y }), n) << n << "," << y;
    EXPECT_EQ(indexAt(index, { 3000, 10 }), -1);
    EXPECT_EQ(WebPressIndex().at({ 0, 0 }), nullptr) << "an empty page";
}

// A page its style made millions of points tall is filed in at most
// kMostBands bands, taller ones, and its boxes are still found.
TEST(WebPressIndex, ATallPageIsFiledInAtMostTheBoundsBands)
{
    for (int bottom : { 64 * int(WebPressIndex::kMostBands) + 64, 2000000000 }) {
        SCOPED_TRACE(bottom);
        WebPressIndex index;
        for (int n = 0; n < 4; ++n)
            index.addBox(index.addTarget({ Target::Kind::Submitter, n, {} }),
                { 0, n * (bottom / 4), 100, n * (bottom / 4) + 40 }, 1);
        index.addBox(index.addTarget({ Target::Kind::Submitter, 4, {} }), { 200, bottom - 10, 300, bottom }, 1);
        index.finish();
        EXPECT_LE(index.bandCount(), WebPressIndex::kMostBands);
        for (int n = 0; n < 4; ++n)
            EXPECT_EQ(indexAt(index, { 50, double(n * (bottom / 4) + 20) }), n);
        EXPECT_EQ(indexAt(index, { 250, double(bottom) }), 4);
        EXPECT_EQ(indexAt(index, { 50, double(bottom / 8) }), -1);
    }
}

// What a paint of some rows of the page may draw: each target with a box
// on them once (a tall box filed in many bands, a target of many boxes),
// edges included, in the order added.
TEST(WebPressIndex, TheTargetsMeetingRowsAreEachFoundOnce)
{
    WebPressIndex index;
    auto field = [&](int n) { return index.addTarget({ Target::Kind::TextField, n, {} }); };
    const std::size_t top = field(0), tall = field(1), twoLines = field(2), deep = field(3);
    index.addBox(top, { 0, 0, 100, 20 }, 1);
    index.addBox(tall, { 0, 10, 300, 5000 }, 0);
    index.addBox(twoLines, { 0, 300, 50, 320 }, 1);
    index.addBox(twoLines, { 0, 321, 80, 340 }, 1);
    index.addBox(deep, { 10, 4000, 60, 4030 }, 1);
    index.finish();
    auto met = [&](int from, int to) {
        std::vector<int> found;
        for (const Target* target : index.targetsMeeting(from, to))
            found.push_back(target->index);
        return found;
    };
    const struct {
        int from, to;
        std::vector<int> expected;
    } cases[] = {
        { -50, 5, { 0 } }, { 0, 400, { 0, 1, 2 } }, { 20, 299, { 0, 1 } }, { 21, 299, { 1 } },
        { 340, 3999, { 1, 2 } }, { 3999, 4000, { 1, 3 } },
        { 4031, 5000, { 1 } }, { 5001, 9000, {} }, { 400, 300, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(met(c.from, c.to), c.expected) << c.from << "-" << c.to;
    EXPECT_TRUE(WebPressIndex().targetsMeeting(0, 100).empty()) << "an empty page";
}
