// The press index: of the boxes under a point the last added (painted)
// wins, a cover hiding what lies under it; a box holds the pixels from its
// left and top edges up to its right and bottom ones; boxes over one another
// in numbers, each as tall as the page, are still found.
#include "platform/web/WebPressIndex.h"

#include "platform/web/WebPressIndexTestAccess.h"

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

TEST(WebPressIndex, TheBoxPaintedLastUnderAPressWins)
{
    WebPressIndex index;
    auto field = [&](int n) { return index.addTarget({ Target::Kind::TextField, n, {} }); };
    const std::size_t page = field(0), inner = field(1), later = field(2), below = field(3);
    index.addBox(page, { 0, 0, 300, 9000 });
    index.addBox(inner, { 10, 10, 100, 40 });
    index.addBox(later, { 50, 20, 150, 60 });
    index.addCover({ 120, 30, 200, 50 });
    index.addBox(below, { 0, 8990, 10, 9200 });
    index.finish();
    const struct {
        Point at;
        int expected;
    } cases[] = {
        { { 5, 5 }, 0 },
        { { 10, 10 }, 1 },
        { { 99.9, 39.9 }, 2 },
        { { 49, 30 }, 1 },
        { { 60, 30 }, 2 },
        { { 100.9, 40.9 }, 2 },
        { { 120, 59.5 }, 2 },
        { { 120, 60 }, 0 },
        { { 150, 25 }, 0 },
        { { 130, 40 }, -1 },
        { { 199.5, 49.5 }, -1 },
        { { 200, 49.5 }, 0 },
        { { 5, 8995 }, 3 },
        { { 5, 9100 }, 3 },
        { { 5, 9199.5 }, 3 },
        { { 5, 9200 }, -1 },
        { { 10, 9100 }, -1 },
        { { 5, -0.5 }, -1 },
        { { 300, 100 }, -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(indexAt(index, c.at), c.expected) << c.at.x << "," << c.at.y;
}

TEST(WebPressIndex, ManyTallBoxesOverOneAnotherAreFound)
{
    WebPressIndex index;
    for (int n = 0; n < 3000; ++n)
        index.addBox(index.addTarget({ Target::Kind::Submitter, n, {} }), { n, 0, n + 1, 200000 });
    index.finish();
    for (int n : { 0, 1234, 2999 })
        for (double y : { 0.0, 99999.5, 199999.9 })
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
                { 0, n * (bottom / 4), 100, n * (bottom / 4) + 40 });
        index.addBox(index.addTarget({ Target::Kind::Submitter, 4, {} }), { 200, bottom - 10, 300, bottom });
        index.finish();
        EXPECT_LE(WebPressIndexTestAccess::bandCount(index), WebPressIndex::kMostBands);
        for (int n = 0; n < 4; ++n)
            EXPECT_EQ(indexAt(index, { 50, double(n * (bottom / 4) + 20) }), n);
        EXPECT_EQ(indexAt(index, { 250, double(bottom - 1) }), 4);
        EXPECT_EQ(indexAt(index, { 50, double(bottom / 8) }), -1);
    }
}

// What a paint of some rows of the page may draw: each target with a box
// on them once (a tall box filed in many bands, a target of many boxes),
// edges included, in the order added; a cover is no target.
TEST(WebPressIndex, TheTargetsMeetingRowsAreEachFoundOnce)
{
    WebPressIndex index;
    auto field = [&](int n) { return index.addTarget({ Target::Kind::TextField, n, {} }); };
    const std::size_t top = field(0), tall = field(1), twoLines = field(2), deep = field(3);
    index.addBox(tall, { 0, 10, 300, 5000 });
    index.addBox(top, { 0, 0, 100, 20 });
    index.addBox(twoLines, { 0, 300, 50, 320 });
    index.addBox(twoLines, { 0, 321, 80, 340 });
    index.addCover({ 0, 0, 320, 5000 });
    index.addBox(deep, { 10, 4000, 60, 4030 });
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
