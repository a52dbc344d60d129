#pragma once
// What the tests read of web pages and the program does not; only tests
// include it. What walks a page's tree or reads its file's counts is
// defined beside them, in WebPage.cpp.

#include "platform/web/WebPage.h"

#include "platform/graphics/Context.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ui {

class WebPageTestAccess {
public:
    // How many layouts did something (one that found the page laid out at
    // the width does nothing).
    static std::uint64_t layouts(const WebPage& page) { return page.m_layouts; }
    // The most its making held (the parser's tree among it).
    static std::int64_t peakBytes(const WebPage& page) { return page.m_peakBytes; }
    // The steps of work its floats were priced at, at its last layout.
    static std::int64_t floatSteps(const WebPage& page) { return page.m_floatSteps; }
    // What every layout measures instead of its processor time, so that
    // what follows from it holds on any machine (a negative one measures
    // again).
    static void setMeasuredLayoutSeconds(double seconds);
    // The clock layouts are timed by (null: the thread's processor time).
    static void setLayoutClock(double (*clock)());
    static const WebPaintCulling* paintCulling(const WebPage& page) { return page.m_paintCulling.get(); }
    // A paint of `area` by the engine's own walk, every element met and
    // every table painted by the engine: what any paint of the page shows.
    static void paintEveryElement(WebPage& page, cg::Context& context, const Rect& area);
    // How often what pages freed was given back to the system so far.
    static std::size_t freedMemoryReturns();

    // The deepest nesting of tables, floats and inline blocks in the page
    // as it is laid out: at most WebPage::kMaxBoxNesting.
    static int boxNesting(const WebPage& page);

    // The parsed page's elements (words and spaces among them) and how
    // deep they nest: what parsing built, bounded by the markup's bounds.
    struct TreeShape {
        std::size_t elements { 0 };
        int depth { 0 };
        std::size_t floats { 0 };  // as laid out
    };
    static TreeShape treeShape(const WebPage& page);

    // The markers of the page's numbered list items, in document order, as
    // they are drawn ("3.", "iv.", "2147483603.").
    static std::vector<std::string> listMarkers(const WebPage& page);
    // The fields whose bare box the page's tile took as it was painted.
    static std::vector<int> fieldsBareOnTile(const WebPage& page)
    {
        std::vector<int> fields;
        if (page.m_tile)
            for (const auto& [field, bare] : page.m_tile->bareFields)
                fields.push_back(field);
        return fields;
    }
};

}  // namespace ui
