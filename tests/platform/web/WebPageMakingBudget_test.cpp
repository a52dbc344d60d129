// A page's making within what it may allocate: a page past its budget (or
// stopped) is given up and freed wherever the engine stands, ordinary pages
// are made whole. Counts of bytes and pages, not times.
#include "platform/foundation/AddressSanitizer.h"
#include "platform/foundation/Format.h"
#include "platform/graphics/RasterContext.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebPageMakingBudget.h"
#include "platform/web/WebPageMakingBudgetTestAccess.h"
#include "platform/web/WebPageMakingMemory.h"
#include "platform/web/WebPageMakingMemoryTestAccess.h"
#include "platform/web/WebPageMakingPool.h"
#include "platform/web/WebPageParserArena.h"
#include "platform/web/WebPageTestAccess.h"
#include "tests/support/LongForm.h"
#include "tests/support/OrdinaryArticles.h"
#include "tests/support/OrdinaryPageShapes.h"
#include "tests/support/Repeated.h"
#include "tests/support/ResidentMemory.h"

#include <gtest/gtest.h>
#include <gumbo.h>

#include <time.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace ui;


namespace {

using testsupport::peakResidentMBSince;
using testsupport::repeated;
using testsupport::residentMB;

// An ordinary news article of about `kilobytes`.
std::string article(int kilobytes) { return testsupport::chineseArticle(std::size_t(kilobytes) * 1024); }

// Whether the page is made and laid out within the budget; it throws
// nothing else.
bool made(const std::string& html, std::int64_t budget, WebPage::StopFlag stop = nullptr, WebPage::Given given = {})
{
    try {
        WebPage page(html, "http://h/", nullptr, std::move(stop), std::move(given), budget);
        page.layout(320, 480);
        return true;
    } catch (const WebPageStopped&) {
        return false;
    }
}

// Runs `work` on the making thread, as the web view makes pages (a thread
// that lives as long as the process: a fresh one's memory comes back
// anyway), and waits for it.
void onMakingThread(const std::function<void()>& work)
{
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    WebPageMakingPool::shared().async([&work, done] {
        work();
        done->set_value();
    });
    finished.get();
}

// The most the parser's tree of the page's bounded markup takes, as its
// arena counts it.
std::int64_t parserPeak(const std::string& html)
{
    const std::string markup = WebPage::boundedMarkup(html);
    std::int64_t used = 0, peak = 0;
    {
        WebPageMakingBudget budget(used, WebPage::kMakingBudget, nullptr, &peak);
        WebPageParserArena arena;
        gumbo_destroy_output(&kGumboDefaultOptions, gumbo_parse(markup.c_str()));
    }
    return peak;
}

// Whether an allocation of `size` bytes was made (and freed at once).
bool allocates(std::size_t size)
{
    ::operator delete(::operator new(size));
    return true;
}

}  // namespace

TEST(WebPageMakingBudget, APagePastItsBudgetIsGivenUpAndFreed)
{
    // Whatever its shape: a 200 KB article takes about 22 MB.
    const std::string html = article(200);
    const std::size_t before = WebPage::alive();
    EXPECT_FALSE(made(html, 8 * 1024 * 1024));
    EXPECT_EQ(WebPage::alive(), before);
    // Given more than it takes, it is made.
    EXPECT_TRUE(made(html, 64 * 1024 * 1024));
}

TEST(WebPageMakingBudget, APageTheBoundsDoNotPriceIsGivenUpWithinWhatTheAppMayGrowBy)
{
    // A table 1,200 columns wide by its spans over 5,000 rows: 46 KB whose
    // grid of 6 million cells makes 640 MB. The app may grow by 300 MB for
    // a page: the budget, and the parser's tree beside it, stay well within.
    const std::string grid =
        "<table><tr>" + repeated("<td colspan=20>x", 60) + repeated("<tr><td>x", 5000) + "</table>";
    EXPECT_FALSE(made(grid, WebPage::kMakingBudget));
}

TEST(WebPageMakingBudget, ASmallPageIsGivenUpAtTheBudgetItsSizeBrings)
{
#if BRENMOOR_ADDRESS_SANITIZER || BRENMOOR_THREAD_SANITIZER
    GTEST_SKIP() << "the sanitizer's allocator holds far more than the page";
#endif
    // 96 KB whose 16 KB title the parser copies into every block: the
    // engine's copies would take gigabytes. Its budget is what 96 KB
    // brings (about 76 MB), not what a 2 MB article may take: the process
    // grows by far less than the largest budget before it is given up.
    const std::string html = "<p><b title=\"" + repeated("t", 16 * 1024) + "\">x" + repeated("<p>y", 19990);
    onMakingThread([] { WebPage::prepareThread(); });
    peakResidentMBSince();
    const double before = residentMB();
    onMakingThread([&] { EXPECT_THROW(WebPage(html, "http://h/", nullptr), WebPageStopped); });
    EXPECT_LT(peakResidentMBSince() - before, double(WebPage::kMakingBudget >> 20) / 2);
}

TEST(WebPageMakingBudget, TheParsersOwnMemoryIsCountedAndItsErrorsAreNotKept)
{
    // The engine's call of the parser, as it parses: within an arena its
    // tree is counted block by block, and freed with it. Bad bytes and end
    // tags that close nothing were an error each in a list nobody reads
    // (1 MB of either took the parser 60 to 120 MB): none is kept.
    std::string attributes = "<p";
    for (int n = 0; n < 50; ++n)
        attributes += " a" + std::to_string(n);
    const struct {
        std::string html;
        std::int64_t atLeast, atMost;
    } cases[] = {
        // 100,000 attributes: about 100 bytes each in the tree.
        { repeated(attributes + ">x", 2000), 10 << 20, 40 << 20 },
        { std::string(1 << 20, '\x01'), 1 << 20, 16 << 20 },
        { repeated("<div>", 45) + repeated("</x>", 256 * 1024), 0, 2 << 20 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html.substr(0, 30));
        std::int64_t used = 0, peak = 0;
        {
            WebPageMakingBudget budget(used, WebPage::kMakingBudget, nullptr, &peak);
            WebPageParserArena arena;
            GumboOutput* tree = gumbo_parse(c.html.c_str());
            ASSERT_NE(tree, nullptr);
            EXPECT_EQ(tree->errors.length, 0u);
            EXPECT_EQ(used, arena.heldBytes());
            gumbo_destroy_output(&kGumboDefaultOptions, tree);
            EXPECT_EQ(arena.heldBytes(), 0);
        }
        EXPECT_EQ(used, 0);
        EXPECT_GE(peak, c.atLeast);
        EXPECT_LE(peak, c.atMost);
    }
}

TEST(WebPageMakingBudget, APageIsStoppedInItsParseAndNothingOfItsTreeLeaks)
{
    // Past its budget in the parser (80,000 attributes take it more than
    // 8 MB): given up before the engine styles anything (it asks for an
    // image as it styles its element).
    std::string tag = "<p";
    for (int n = 0; n < 40; ++n)
        tag += " a" + std::to_string(n);
    std::vector<std::string> asked;
    auto request = [&asked](const std::string& url) { asked.push_back(url); };
    const std::string html = repeated(tag + ">x", 2000) + "<img src=last.png>";
    EXPECT_THROW(WebPage(html, "http://h/", request, nullptr, {}, 4 << 20), WebPageStopped);
    EXPECT_EQ(asked, std::vector<std::string> {});
    // Small pages of the shapes that grew the parser's memory (a formatting
    // element carried into blocks with its attributes, bad bytes, stray end
    // tags, comments), stopped at each of their allocations in turn: in
    // the parser, in the element building from its tree and after. Under
    // the sanitizers a leak of the tree or a bad unwind fails the test.
    const std::string pages[] = {
        "<p><b title=t class=c>x" + repeated("<p>y", 6),
        "<div><div>\x01\xff\xc2\x85</x></x><p " + repeated("\"", 8) + "=v>z",
        "a<!---->b<?x>c<!x>d</ x><ul><li>e</ul>",
    };
    const std::size_t before = WebPage::alive();
    for (const auto& page : pages) {
        SCOPED_TRACE(page);
        int stops = 0;
        for (std::int64_t at = 1;; ++at) {
            ui::WebPageMakingBudgetTestAccess::stopAtAllocation(at);
            const bool whole = made(page, WebPage::kMakingBudget);
            ui::WebPageMakingBudgetTestAccess::stopAtAllocation(0);
            if (whole)
                break;
            ++stops;
        }
        EXPECT_GT(stops, 50);
    }
    EXPECT_EQ(WebPage::alive(), before);
    EXPECT_TRUE(made(pages[0], WebPage::kMakingBudget));
}

// The sweep of a compact page's stops, in parts that CTest runs apart
// (tests/platform/uikit/CMakeLists.txt): part p stops it at allocations p + 1,
// p + 1 + kCompactPageStopParts, ... Each making goes as far as its stop,
// so the parts take alike.
namespace {
constexpr int kCompactPageStopParts = 2;
class CompactPageStops : public ::testing::TestWithParam<int> {};
}  // namespace

TEST_P(CompactPageStops, ACompactPageIsStoppedAnywhereAndNothingLeaks)
{
    // At the least budget it is made within (in steps of 64 KB from
    // 256 KB), a page's text is compact (a word and its space, two CJK
    // characters, one element each): stopped at each of its allocations in
    // turn there, the tree's count, the joined pieces and the breaking of a
    // too-wide one among them. Under the sanitizers a leak or a bad unwind
    // fails the test.
    const std::string page =
        "<p>http://127.0.0.1/" + repeated("p", 60) + " " + repeated("ab ", 400) + repeated("黄金", 200) + "</p>";
    constexpr std::int64_t kLeast = 256 * 1024, kStep = 64 * 1024;
    // A larger budget makes what a smaller one does: the least is found
    // by halving.
    std::int64_t steps = 0;
    if (!made(page, kLeast)) {
        std::int64_t below = 0;
        steps = 1;
        while (!made(page, kLeast + steps * kStep)) {
            below = steps;
            steps *= 2;
        }
        while (steps - below > 1) {
            const std::int64_t middle = (below + steps) / 2;
            (made(page, kLeast + middle * kStep) ? steps : below) = middle;
        }
    }
    const std::int64_t budget = kLeast + steps * kStep;
    {
        WebPage compact(page, "http://h/", nullptr, nullptr, {}, budget);
        compact.layout(320, 480);
        EXPECT_LT(ui::WebPageTestAccess::treeShape(compact).elements, std::size_t(800));
        EXPECT_EQ(compact.width(), 320);
    }
    const std::size_t before = WebPage::alive();
    int stops = 0;
    for (std::int64_t at = 1 + GetParam();; at += kCompactPageStopParts) {
        ui::WebPageMakingBudgetTestAccess::stopAtAllocation(at);
        const bool whole = made(page, budget);
        ui::WebPageMakingBudgetTestAccess::stopAtAllocation(0);
        if (whole)
            break;
        ++stops;
    }
    EXPECT_GT(stops, 500 / kCompactPageStopParts);
    EXPECT_EQ(WebPage::alive(), before);
    EXPECT_TRUE(made(page, budget));
}

INSTANTIATE_TEST_SUITE_P(WebPageMakingBudget, CompactPageStops, ::testing::Range(0, kCompactPageStopParts));

TEST(WebPageMakingBudget, TheFirstMakingStoppedAnywhereLeavesWhatPagesShareWhole)
{
    // The style every page starts from is made by the process's first
    // making. Stopped at each of its allocations in turn, in a process of
    // its own where it is the first: under the sanitizers a part of what
    // pages share, lost to a stop, fails the leak check at the child's end.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int stops = 0;
            for (std::int64_t at = 1; at < 100000; ++at) {
                ui::WebPageMakingBudgetTestAccess::stopAtAllocation(at);
                const bool whole = made("<p>x<b>y</b>", WebPage::kMakingBudget);
                ui::WebPageMakingBudgetTestAccess::stopAtAllocation(0);
                if (whole)
                    break;
                ++stops;
            }
            std::exit(stops > 0 && made("<p>z", WebPage::kMakingBudget) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(WebPageMakingBudget, AStoppedPageStopsAtItsNextAllocation)
{
    // Styles are matched without a call to the container: the stop is
    // seen where the engine allocates.
    auto stop = std::make_shared<std::atomic<bool>>(true);
    EXPECT_FALSE(made("<style>p{color:red}</style><p>x", WebPage::kMakingBudget, stop));
}

TEST(WebPageMakingBudget, ItsStyleIsStoppedOnceItsParserTreeIsGone)
{
    // The parse and the elements built from its tree pass the budget: the
    // making stops there, before styling its elements, the image at its
    // end among them (the engine asks for an image as it styles the
    // element).
    const std::string html =
        "<style>p{x-a:\"" + repeated("a", 2048) + "\"}</style>" + repeated("<p>x</p>", 3000) + "<img src=last.png>";
    std::vector<std::string> asked;
    auto request = [&asked](const std::string& url) { asked.push_back(url); };
    EXPECT_THROW(WebPage(html, "http://h/", request, nullptr, {}, 2 * 1024 * 1024), WebPageStopped);
    EXPECT_EQ(asked, std::vector<std::string> {});
    // Within its budget it asks.
    WebPage page(html, "http://h/", request);
    EXPECT_EQ(asked, std::vector<std::string> { "http://h/last.png" });
}

TEST(WebPageMakingBudget, ABudgetRefusesAnAllocationOnceStoppedOrPastIt)
{
    // On its own, no page: the stop flag and the size asked for are seen
    // at each allocation where a making may stop, before the block is
    // made; held stops are counted and the first allocation after them
    // throws.
    std::int64_t used = 0;
    std::atomic<bool> stop { false };
    {
        WebPageMakingBudget budget(used, 1 << 30, &stop);
        EXPECT_TRUE(allocates(100));
        stop = true;
        EXPECT_THROW(allocates(100), WebPageStopped);
        EXPECT_TRUE(ui::WebPageMakingBudgetTestAccess::gaveUp(budget));
        {
            // A call of the engine's into ours, and one within it.
            WebPageMakingBudget::HeldStops call;
            EXPECT_TRUE(allocates(100));
            {
                WebPageMakingBudget::HeldStops inner;
                EXPECT_TRUE(allocates(100));
            }
            EXPECT_TRUE(allocates(100));
        }
        EXPECT_THROW(allocates(100), WebPageStopped);
    }
    stop = false;
    used = 0;
    {
        // Asking for more than is left is refused whole, however little
        // was used.
        WebPageMakingBudget budget(used, 1 << 20, &stop);
        bool refused = false;
        try {
            allocates(std::size_t(256) << 20);
        } catch (const WebPageStopped&) {
            refused = true;
        }
        const std::int64_t afterwards = used;
        EXPECT_TRUE(refused);
        EXPECT_EQ(afterwards, 0);
        EXPECT_TRUE(allocates(1000));
    }
}

TEST(WebPageMakingBudget, AGivenUpMakingUnwindsCleanlyWhereverItStands)
{
    // Budgets from nothing to a page's whole making: each stops it at
    // another allocation (in the parse, the style, the layout); under the
    // sanitizers a leak or a bad unwind fails the test.
    const std::string pages[] = {
        article(24),
        "<style>p::before{content:\"" + repeated("a", 2048) + "\"} .a .b{color:red} p:nth-child(2n){margin:1px}</style>"
            + repeated("<div class=a><p class=b>x y <b>z</b></p></div>", 200),
        "<table><tr><td>" + repeated("<ul><li>x<li><img src=i.png width=20 height=20>", 100)
            + "</table><form><input name=q value=v><select><option>a</select></form>",
    };
    for (const auto& html : pages) {
        SCOPED_TRACE(html.substr(0, 40));
        std::int64_t whole = 0;
        {
            WebPage page(html, "http://h/", nullptr);
            page.layout(320, 480);
            whole = page.madeBytes();
        }
        ASSERT_GT(whole, 0);
        const std::size_t before = WebPage::alive();
        int stopped = 0;
        for (std::int64_t budget = 1024; budget < whole * 2; budget = budget * 5 / 4)
            stopped += made(html, budget) ? 0 : 1;
        EXPECT_GT(stopped, 20);
        EXPECT_TRUE(made(html, whole * 2));
        EXPECT_EQ(WebPage::alive(), before);
    }
}

TEST(WebPageMakingBudget, AMakingStoppedAtEachOfItsAllocationsLeavesItsThreadWhole)
{
    // Small pages with an image that arrived and one that did not, lists
    // and a form, each of new font sizes, made on one thread: the first
    // ones whole, which fills the thread's font cache exactly (256 faces,
    // its own 16 point one among them); the last one stopped at every
    // allocation where its making may stop, one after another, so that
    // the cache starts again under a stopped making at its first new face,
    // just after its first font (which the next making asks for first).
    // Then pages are made whole there, as on a fresh thread. Under the
    // sanitizers a use of what a stop freed, or a leak, fails the test.
    constexpr int kFilling = 43;  // pages of 6 new faces, the last of 3: 255
    constexpr int kStopped = 2;  // new faces of the page stopped
    auto pageOf = [](int n) {
        std::string html = "<ul><li>a</ul><ol start=3><li>c</ol><img src=i.png width=8 height=8>"
                           "<img src=j.png><form><input name=q value=v><input type=submit></form>";
        for (int i = 0, sizes = n < kFilling - 1 ? 6 : n == kFilling - 1 ? 3 : kStopped; i < sizes; ++i)
            html += ns::format("<b style=\"font-size:%dpx\">x</b>", 17 + n * 6 + i);
        return html;
    };
    WebPage::Given given;
    given.images["http://h/i.png"] = { true, cg::RasterContext::make({ 8, 8 })->image() };
    auto shapeOf = [&given](const std::string& html) {
        WebPage page(html, "http://h/", nullptr, nullptr, given);
        page.layout(320, 480);
        return std::pair(page.height(), ui::WebPageTestAccess::listMarkers(page));
    };
    const std::vector<int> compared { 0, kFilling - 1, kFilling };
    std::vector<std::pair<double, std::vector<std::string>>> fresh, again;
    std::thread([&] {
        for (int n : compared)
            fresh.push_back(shapeOf(pageOf(n)));
    }).join();
    const std::size_t before = WebPage::alive();
    std::thread([&] {
        for (int n = 0; n < kFilling; ++n)
            EXPECT_TRUE(made(pageOf(n), WebPage::kMakingBudget, nullptr, given));
        const std::string html = pageOf(kFilling);
        int stops = 0;
        for (std::int64_t at = 1;; ++at) {
            ui::WebPageMakingBudgetTestAccess::stopAtAllocation(at);
            if (made(html, WebPage::kMakingBudget, nullptr, given))
                break;
            ++stops;
        }
        ui::WebPageMakingBudgetTestAccess::stopAtAllocation(0);
        EXPECT_GT(stops, 1000);
        for (int n : compared)
            again.push_back(shapeOf(pageOf(n)));
    }).join();
    EXPECT_EQ(again, fresh);
    EXPECT_EQ(WebPage::alive(), before);
}

TEST(WebPageMakingBudget, OrdinaryPagesAreMadeWellWithinIt)
{
    // A 1 MB article: the largest an ordinary page gets.
    WebPage page(article(1024), "http://h/", nullptr);
    page.layout(320, 480);
    EXPECT_LT(page.madeBytes(), WebPage::kMakingBudget * 3 / 4);
    EXPECT_GT(page.height(), 10000);
}

TEST(WebPageMakingBudget, OnlyTheMakingThreadIsHeldToIt)
{
    // A budget the page is made in and its layout passes on the thread
    // that made it. Laid out on another thread (as the web view lays a page
    // out on its main run loop, where nothing may throw), it is laid out
    // whole. Its words are wider than the page: its layout parses it again
    // with them cut into characters, which makes more than its first parse
    // (the parser's tree counted) did.
    const std::string html = repeated("<p>" + repeated("w", 60), 1000);
    std::int64_t laidOut = 0;
    for (int i = 0; i < 2; ++i) {  // the first page a process makes makes the engine's shared style too
        WebPage page(html, "http://h/", nullptr);
        page.layout(320, 480);
        laidOut = page.madeBytes();
    }
    std::int64_t budget = laidOut / 2;
    for (;; budget += laidOut / 50) {
        ASSERT_LT(budget, laidOut * 2) << "no budget the page is made in but not laid out in";
        std::optional<WebPage> again;
        try {
            again.emplace(html, "http://h/", nullptr, nullptr, WebPage::Given {}, budget);
        } catch (const WebPageStopped&) {
            continue;
        }
        try {
            again->layout(320, 480);
        } catch (const WebPageStopped&) {
            break;
        }
    }
    auto page = std::make_unique<WebPage>(html, "http://h/", nullptr, nullptr, WebPage::Given {}, budget);
    std::thread other([&page] { page->layout(320, 480); });
    other.join();
    EXPECT_GT(page->height(), 1000);
}

// The allocator counts what a trim gave back as free still: a heap left
// with much free (here in holes between blocks still held) is given back
// once, not again at every small page freed after it, which made a sweep of
// small pages after a large one spend most of its time in the trim.
TEST(WebPageMakingBudget, WhatAPageFreedGoesBackOnceNotAgainAtEveryPageAfterIt)
{
#if BRENMOOR_ADDRESS_SANITIZER || BRENMOOR_THREAD_SANITIZER
    GTEST_SKIP() << "the sanitizer's allocator has no trim";
#endif
    constexpr std::size_t kBlock = 64 * 1024;
    std::vector<std::unique_ptr<char[]>> held, holes;
    for (int n = 0; n < 1200; ++n) {
        held.push_back(std::make_unique<char[]>(kBlock));
        holes.push_back(std::make_unique<char[]>(kBlock));
    }
    holes.clear();  // 75 MB free, none of it at the heap's end
    const std::size_t before = ui::WebPageTestAccess::freedMemoryReturns();
    for (int n = 0; n < 10; ++n)
        WebPage("<p>a small page</p>", "http://h/", nullptr);
    EXPECT_LE(ui::WebPageTestAccess::freedMemoryReturns() - before, 1u);
}

TEST(WebPageMakingBudget, WhatAPageFreedGoesBackToTheSystem)
{
#if BRENMOOR_ADDRESS_SANITIZER || BRENMOOR_THREAD_SANITIZER
    GTEST_SKIP() << "the sanitizer's allocator keeps what is freed a while";
#endif
    // On the making thread, a 512 KB article (about 57 MB made) given up
    // in its parse, its style and its layout, and one made and freed (whole
    // and compact): each
    // time the process's memory comes back within 30 MB of where it was
    // before any of them.
    const std::string html = article(512);
    // Where its phases end: the parse (its tree counted as it grows) and
    // the style (the page made, at its peak).
    std::int64_t made = 0;
    const std::int64_t parsed = parserPeak(html);
    onMakingThread([] { WebPage::prepareThread(); });
    const double before = residentMB();
    onMakingThread([&] { made = ui::WebPageTestAccess::peakBytes(WebPage(html, "http://h/", nullptr)); });
    EXPECT_LT(residentMB() - before, 30);
    // Short of that its text is made compact (two words or spaces to an
    // element), which is then the most it makes.
    std::int64_t compact = 0;
    onMakingThread([&] {
        compact =
            ui::WebPageTestAccess::peakBytes(WebPage(html, "http://h/", nullptr, nullptr, {}, made - 4 * 1024 * 1024));
    });
    EXPECT_LT(residentMB() - before, 30);
    ASSERT_LT(parsed + 16 * 1024 * 1024, compact);
    for (std::int64_t budget : { parsed / 2, compact - 4 * 1024 * 1024 }) {
        SCOPED_TRACE(budget);
        onMakingThread([&] { EXPECT_FALSE(::made(html, budget)); });
        EXPECT_LT(residentMB() - before, 30);
    }
    // Stopped in its layout.
    onMakingThread([&] {
        auto stop = std::make_shared<std::atomic<bool>>(false);
        WebPage page(html, "http://h/", nullptr, stop);
        stop->store(true);
        EXPECT_THROW(page.layout(320, 480), WebPageStopped);
    });
    EXPECT_LT(residentMB() - before, 30);
    onMakingThread([&] { EXPECT_TRUE(::made(html, WebPage::kMakingBudget)); });
    EXPECT_LT(residentMB() - before, 30);
}

TEST(WebPageMakingBudget, CountsOnlyWhileInstalledAndNestsBack)
{
    std::int64_t outer = 0, inner = 0;
    {
        WebPageMakingBudget budget(outer, 1 << 30, nullptr);
        auto kept = std::make_unique<std::vector<char>>(100000);
        {
            WebPageMakingBudget nested(inner, 1 << 30, nullptr);
            std::vector<char> counted(50000);
            EXPECT_GE(inner, 50000);
        }
        EXPECT_EQ(inner, 0);  // freed within it
        EXPECT_GE(outer, 100000);
        EXPECT_EQ(WebPageMakingBudget::current(), &budget);
    }
    EXPECT_EQ(WebPageMakingBudget::current(), nullptr);
    std::vector<char> notCounted(100000);
    EXPECT_LT(outer, 200000);
}

// Each Chinese character, English word and space an element of the
// engine's: long articles (links, bold words, lists, tables, images) are
// made and laid out with all their text, however many words they have per
// byte, within the budget their size brings (the 2 MB one's words with the
// space after each in one element). A case each, which CTest runs apart.
namespace {
const struct {
    const char* shape;
    std::string (*html)();
    std::string_view each, last;
} kLargeArticles[] = {
    { "1.5 MB, Chinese with links", [] { return article(1536) + "<p>全文完</p>"; }, "美元指数", "全文完" },
    { "1.5 MB, plain Chinese", [] { return testsupport::plainChineseArticle(1536 * 1024); }, "美元指数", "全文完" },
    { "1.25 MB, English", [] { return testsupport::englishArticle(1280 * 1024); }, "read more", "The end" },
    { "2 MB, English", [] { return testsupport::englishArticle(2048 * 1024); }, "read more", "The end" },
    { "2 MB, Chinese with links", [] { return article(2048) + "<p>全文完</p>"; }, "美元指数", "全文完" },
    { "2 MB, plain Chinese", [] { return testsupport::plainChineseArticle(2048 * 1024); }, "美元指数", "全文完" },
};
class LargeOrdinaryArticles : public ::testing::TestWithParam<std::size_t> {};
}  // namespace

TEST_P(LargeOrdinaryArticles, AreShownWhole)
{
#if BRENMOOR_ADDRESS_SANITIZER || BRENMOOR_THREAD_SANITIZER
    GTEST_SKIP() << "the six take over 30 s under the sanitizers, which check the same paths on small pages";
#endif
    auto count = [](std::string_view text, std::string_view what) {
        std::size_t found = 0;
        for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1))
            ++found;
        return found;
    };
    const auto& c = kLargeArticles[GetParam()];
    SCOPED_TRACE(c.shape);
    const std::string html = c.html();
    WebPage page(html, "http://h/", nullptr);
    page.layout(320, 480);
    const std::string text = page.text();
    EXPECT_EQ(count(text, c.each), count(html, c.each));
    EXPECT_NE(text.find(c.last), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    WebPageMakingBudget, LargeOrdinaryArticles, ::testing::Range(std::size_t(0), std::size(kLargeArticles)));

namespace {
class OrdinaryShapes : public ::testing::TestWithParam<std::size_t> { };
}  // namespace

// Ordinary pages of every shape people write, at 512 KB, 1 MB and 2 MB,
// made and laid out at a phone's width and again narrower, as the web view
// makes them: each is made with at least half as much work again left
// under its limit, or (at 2 MB only) given up for memory, past what one
// making may hold.
TEST_P(OrdinaryShapes, AreMadeWellWithinTheirWork)
{
#if BRENMOOR_ADDRESS_SANITIZER || BRENMOOR_THREAD_SANITIZER
    GTEST_SKIP() << "minutes under the sanitizers, which check the same paths on small pages";
#endif
    const testsupport::OrdinaryShape& shape = testsupport::kOrdinaryShapes[GetParam()];
    for (const std::size_t kilobytes : { 512, 1024, 2048 }) {
        SCOPED_TRACE(std::string(shape.name) + ", " + std::to_string(kilobytes) + " KB");
        const std::string html = shape.html(kilobytes * 1024);
        onMakingThread([&] {
            try {
                WebPage page(html, "http://h/", nullptr);
                page.layout(320, 480);
                page.layout(200, 480);
                EXPECT_LE(page.workSteps() * 3 / 2, WebPage::makingWorkFor(html.size()));
            } catch (const WebPageStopped& stopped) {
                EXPECT_TRUE(stopped.bound == WebPageStopped::Bound::Memory && kilobytes == 2048)
                    << "given up at its " << WebPageStopped::nameOf(stopped.bound) << ", " << stopped.count;
            }
        });
    }
}

INSTANTIATE_TEST_SUITE_P(
    WebPageMakingBudget, OrdinaryShapes, ::testing::Range(std::size_t(0), std::size(testsupport::kOrdinaryShapes)));

// The densest ordinary pages, an element every 20 to 27 bytes, reach the
// parser with every tag up to 2 MB (past the element bound their last
// tags go, their text run together, and the manual's making costs three
// times the work); the manual of one-line options is made with its tables
// where its making's memory allows it.
TEST(WebPageMakingBudget, DenseOrdinaryPagesKeepTheirTags)
{
    auto shape = [](std::string_view name) {
        for (const testsupport::OrdinaryShape& s : testsupport::kOrdinaryShapes)
            if (s.name == name)
                return s;
        ADD_FAILURE() << "no shape " << name;
        return testsupport::kOrdinaryShapes[0];
    };
    for (const testsupport::OrdinaryShape& s : { testsupport::kDenseReferenceManual, shape("nested outline"),
             shape("API signatures"), shape("dense source listing") })
        for (const std::size_t kilobytes : { 512, 1024, 2048 }) {
            const std::string html = s.html(kilobytes * 1024);
            EXPECT_TRUE(WebPage::boundedMarkup(html) == html) << s.name << ", " << kilobytes << " KB";
        }
#if BRENMOOR_ADDRESS_SANITIZER || BRENMOOR_THREAD_SANITIZER
    GTEST_SKIP() << "seconds under the sanitizers, which check the same paths on small pages";
#endif
    const std::string manual = testsupport::kDenseReferenceManual.html(512 * 1024);
    onMakingThread([&] {
        WebPage page(manual, "http://h/", nullptr);
        page.layout(320, 480);
        page.layout(200, 480);
        EXPECT_LE(page.workSteps() * 3 / 2, WebPage::makingWorkFor(manual.size()));
    });
}

TEST(WebPageMakingBudget, ALongArticleKeepsItsTagsToTheEnd)
{
    // Chinese paragraphs with a bold price and a link each, and a numbered
    // list every twenty: over 30,000 elements in 1.5 MB. Ordinary articles
    // up to 2 MB reach the parser with every tag they have.
    const struct {
        const char* shape;
        std::string html;
    } articles[] = {
        { "1.5 MB, Chinese with links", article(1536) },
        { "1.9 MB, Chinese with links", article(1900) },
        { "2 MB, English", testsupport::englishArticle(2048 * 1024) },
    };
    for (const auto& a : articles)
        EXPECT_TRUE(WebPage::boundedMarkup(a.html) == a.html) << a.shape;
#if BRENMOOR_ADDRESS_SANITIZER || BRENMOOR_THREAD_SANITIZER
    GTEST_SKIP() << "over 10 s under the sanitizers, which check the same paths on small pages";
#endif
    // Made and laid out, every list of the article is drawn as a list to
    // its last, not flattened into text.
    const std::string& html = articles[0].html;
    std::size_t items = 0;
    for (std::size_t at = html.find("<li>"); at != std::string::npos; at = html.find("<li>", at + 1))
        ++items;
    WebPage page(html, "http://h/", nullptr);
    page.layout(320, 480);
    EXPECT_EQ(ui::WebPageTestAccess::listMarkers(page).size(), items);
}

// A form of a text field in every 45 bytes, 28,000 in 1.25 MB, is made and
// laid out whole within its budget: its making holds 207 MB laid out, and
// the press index's walk of its paint, which files every field at once,
// passed the budget when it held three copies of that order.
TEST(WebPageMakingBudget, ALongFormOfTextFieldsIsMadeWithinIt)
{
#if BRENMOOR_ADDRESS_SANITIZER || BRENMOOR_THREAD_SANITIZER
    GTEST_SKIP() << "seconds under the sanitizers, which check the same paths on small pages";
#endif
    const auto [html, fields] = testsupport::longForm(1250 * 1024);
    onMakingThread([&] {
        try {
            WebPage page(html, "http://h/", nullptr);
            page.layout(320, 568);
            EXPECT_EQ(page.textFieldNamed(ns::format("f%d", fields - 1)), fields - 1);
            EXPECT_TRUE(page.fieldFrame(fields - 1));
        } catch (const WebPageStopped& stopped) {
            ADD_FAILURE() << "given up at its " << WebPageStopped::nameOf(stopped.bound) << ", " << stopped.count;
        }
    });
}

TEST(WebPageMakingBudget, CommentsAndTheTextBetweenThemAreBoundedAndCounted)
{
#if BRENMOOR_ADDRESS_SANITIZER || BRENMOOR_THREAD_SANITIZER
    GTEST_SKIP() << "the sanitizer's allocator holds far more than the page";
#endif
    // Each comment, and what the parser reads as one, is a node of its
    // tree (and, inside the page, an element of the engine's) that splits
    // the text around it. 4 MB of them are bounded (at kMaxComments), the
    // text between them kept whole: made, the process grows by far less
    // than the 400 to 500 MB the parser alone took of them. Between
    // paragraphs, in a page small enough to keep 20,000 of them, as a page
    // of 4 MB keeps 262,144 (given up at its budget).
    struct Case {
        const char* piece;
        char letter;  // of the text between them
        std::size_t bytes { WebPage::kMaxInput };
    } cases[] = { { "a<!---->", 'a' }, { "<?x>", 0 }, { "<p>q<?x>", 'q', 320000 }, { "<!x>", 0 }, { "</ x>", 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.piece);
        const std::string piece = c.piece;
        const int times = int(c.bytes / piece.size());
        const std::string html = repeated(piece, times);
        peakResidentMBSince();
        const double before = residentMB();
        try {
            WebPage page(html, "http://h/", nullptr);
            EXPECT_LE(ui::WebPageTestAccess::treeShape(page).elements, std::size_t(4 * WebPage::kMaxElements));
            const std::string text = page.text();
            EXPECT_EQ(std::count(text.begin(), text.end(), c.letter), c.letter ? times : 0);
        } catch (const WebPageStopped&) {
            ADD_FAILURE() << "given up";
        }
        EXPECT_LT(peakResidentMBSince() - before, 100);
    }
}

TEST(WebPageMakingBudget, TheParsersTreeIsChargedOnlyWhileItLives)
{
    // 100,000 attributes: over 10 MB in the parser's tree, freed before
    // the engine styles what it made of them. The most the making held is
    // the tree with the engine's elements made from it, or the styled
    // page, not both.
    std::string tag = "<p";
    for (int n = 0; n < 50; ++n)
        tag += " a" + std::to_string(n);
    const std::string html = "<style>p{color:red;margin:1px;padding:2px;border:1px solid #ccc;font-size:15px;"
                             "line-height:1.4;background:#fff;text-indent:2em}</style>"
        + repeated(tag + ">x", 2000);
    const std::int64_t parser = parserPeak(html);
    ASSERT_GT(parser, 10 << 20);
    WebPage page(html, "http://h/", nullptr);
    EXPECT_GT(ui::WebPageTestAccess::peakBytes(page), parser);
    EXPECT_LT(ui::WebPageTestAccess::peakBytes(page), parser + page.madeBytes());
}

TEST(WebPageMakingBudget, MemoryComesBackAfterAPageWhoseParserHeldMoreThanItCounted)
{
#if BRENMOOR_ADDRESS_SANITIZER || BRENMOOR_THREAD_SANITIZER
    GTEST_SKIP() << "the sanitizer's allocator keeps what is freed a while";
#endif
    // Pages the parser once took far more for than was counted (its list
    // of errors: 1 MB of end tags that close nothing, deep in blocks, took
    // it about 120 MB; 4 MB of "<?x>" 240 MB), made and freed on the making
    // thread after a page of 100,000 attributes made and freed on this one
    // (which raises the allocator's thresholds for what it maps apart and
    // gives back): the process's memory comes back near where it was.
    std::string tag = "<p";
    for (int n = 0; n < 50; ++n)
        tag += " a" + std::to_string(n);
    {
        WebPage(repeated(tag + ">x", 2000), "http://h/", nullptr);
    }
    onMakingThread([] { WebPage::prepareThread(); });
    const double before = residentMB();
    const std::string pages[] = {
        repeated("<div>", 45) + repeated("</x>", 256 * 1024),
        repeated("<?x>", int(WebPage::kMaxInput / 4)),
    };
    for (const auto& html : pages) {
        SCOPED_TRACE(html.substr(0, 60));
        onMakingThread([&] { EXPECT_TRUE(made(html, WebPage::kMakingBudget)); });
        EXPECT_LT(residentMB() - before, 30);
    }
}

// A paragraph's layout holds more for each of its pieces for a moment, the
// most when it is laid out again narrower: one long paragraph just under
// where its text would be compact was given up there (270 KB of one-letter
// words at 200 points); counted in the choice, it is compact and shown.
TEST(WebPageMakingBudget, OneLongParagraphIsShownWhenLaidOutAgainNarrower)
{
    const struct {
        const char* shape;
        std::string html;
    } cases[] = {
        { "250 KB of one-letter words", "<p>" + repeated("a ", 250 * 512) + "</p>" },
        { "270 KB of one-letter words", "<p>" + repeated("a ", 270 * 512) + "</p>" },
        { "300 KB of one-letter words", "<p>" + repeated("a ", 300 * 512) + "</p>" },
        { "1.8 MB of Chinese", "<p>" + repeated("本周黄金", 1800 * 1024 / 12) + "</p>" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        onMakingThread([&c] {
            try {
                WebPage page(c.html, "http://h/", nullptr);
                page.layout(320, 480);
                page.layout(200, 480);
            } catch (const WebPageStopped&) {
                ADD_FAILURE() << "given up";
            }
        });
    }
}

// A making's work is counted in steps: an allocation one, a call into our
// code one whatever it allocates (the thread's font caches make that
// differ), what a bound priced as much as it was priced; looked at every
// kCheckEvery steps and carried from scope to scope. Past its limit the
// allocation at that look throws, naming the bound and the count, and work
// priced past it throws before it is done.
TEST(WebPageMakingBudget, AMakingPastItsWorkStopsAtTheLookPastItsLimit)
{
    constexpr std::int64_t kEvery = WebPageMakingBudget::kCheckEvery;
    std::int64_t used = 0;
    WebPageMakingBudget::Work work { 0, 10 * kEvery, 0, 0 };
    // Allocations until one throws (0: none of `most`), and what it threw.
    std::optional<WebPageStopped> stopped;
    auto allocationsUntilStopped = [&](std::int64_t most) {
        WebPageMakingBudget budget(used, WebPage::kMakingBudget, nullptr, nullptr, &work);
        for (std::int64_t n = 1; n <= most; ++n) {
            try {
                allocates(16);
            } catch (const WebPageStopped& why) {
                stopped = why;
                return n;
            }
        }
        return std::int64_t(0);
    };
    EXPECT_EQ(allocationsUntilStopped(6 * kEvery), 0);
    EXPECT_EQ(work.steps, 6 * kEvery);
    {
        // A hold is one step, whatever it allocates.
        WebPageMakingBudget budget(used, WebPage::kMakingBudget, nullptr, nullptr, &work);
        {
            WebPageMakingBudget::HeldStops held;
            for (std::int64_t n = 0; n < 20 * kEvery; ++n)
                EXPECT_TRUE(allocates(16));
        }
    }
    EXPECT_EQ(work.steps, 6 * kEvery + 1);
    const std::int64_t more = allocationsUntilStopped(8 * kEvery);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->bound, WebPageStopped::Bound::Work);
    EXPECT_EQ(stopped->count, 6 * kEvery + 1 + more);
    EXPECT_GT(stopped->count, work.limit);
    EXPECT_LE(stopped->count, work.limit + kEvery + 1);
    // Priced work past the limit is not begun.
    WebPageMakingBudget::Work priced { 0, 10 * kEvery, 0, 0 };
    WebPageMakingBudget budget(used, WebPage::kMakingBudget, nullptr, nullptr, &priced);
    EXPECT_NO_THROW(WebPageMakingBudget::countSteps(9 * kEvery));
    try {
        WebPageMakingBudget::countSteps(2 * kEvery);
        ADD_FAILURE() << "not stopped";
    } catch (const WebPageStopped& why) {
        EXPECT_EQ(why.bound, WebPageStopped::Bound::Work);
        EXPECT_EQ(why.count, 11 * kEvery);
    }
}

// The last resort against a hang reads the making thread's processor time:
// a making whose thread waits (as on a busy machine; here asleep at each
// look at its work) is not given up for the time it waited, and one whose
// thread spends its time (here spinning at each look) is, past its limit.
TEST(WebPageMakingBudget, TheStuckClockIsTheThreadsProcessorTimeNotItsWaits)
{
    constexpr std::int64_t kLimit = 500'000'000;  // 0.5 s
    // Forty looks at its work, each 20 ms long: 0.8 s.
    auto endedBy = [](void (*look)()) -> std::optional<WebPageStopped> {
        WebPageMakingBudgetTestAccess::setWorkLookedAt(look);
        std::int64_t used = 0;
        WebPageMakingBudget::Work work { 0, 0, 0, kLimit };
        std::optional<WebPageStopped> stopped;
        {
            WebPageMakingBudget budget(used, WebPage::kMakingBudget, nullptr, nullptr, &work);
            try {
                for (std::int64_t n = 0; n < 40 * WebPageMakingBudget::kCheckEvery; ++n)
                    allocates(16);
            } catch (const WebPageStopped& why) {
                stopped = why;
            }
        }
        WebPageMakingBudgetTestAccess::setWorkLookedAt(nullptr);
        return stopped;
    };
    const std::optional<WebPageStopped> waited =
        endedBy([] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
    EXPECT_FALSE(waited) << "given up at its " << WebPageStopped::nameOf(waited->bound) << ", " << waited->count;
    const std::optional<WebPageStopped> spun = endedBy([] {
        timespec start {}, now {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        do
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        while ((now.tv_sec - start.tv_sec) * 1'000'000'000 + (now.tv_nsec - start.tv_nsec) < 20'000'000);
    });
    ASSERT_TRUE(spun);
    EXPECT_EQ(spun->bound, WebPageStopped::Bound::Time);
    EXPECT_GT(spun->count, kLimit);
}

// Floats the engine places below all those before it are priced so, in
// whatever unit their box's width is given, however their margins, borders
// or paddings widen them, and in a table's cell (as wide as its content):
// the layout keeps as many as its budget has room for, and the making
// counts what it was priced at. Laid out in a second or so before; these
// took many seconds.
TEST(WebPageMakingBudget, FloatsWithoutRoomArePricedInEveryUnitAndBoxModel)
{
    const std::string pixels = repeated("<i style='float:left;width:1px;height:1px'></i>", 2100);
    auto widened = [](const std::string& widening) {
        return repeated("<i style='float:left;width:1px;height:1px;" + widening + "'></i>", 2100);
    };
    const std::pair<const char*, std::string> cases[] = {
        { "0vw", "<div style='width:0vw'>" + pixels },
        { "0cm", "<div style='width:0cm'>" + pixels },
        { "0in", "<div style='width:0in'>" + pixels },
        { "0rem", "<div style='width:0rem'>" + pixels },
        { "0ex", "<div style='width:0ex'>" + pixels },
        { "a margin", widened("margin-left:310px") },
        { "a padding", widened("padding-left:310px") },
        { "a border", widened("border-left:310px solid") },
        { "min-width", widened("min-width:310px") },
        { "in a table's cell", "<table><tr><td>" + pixels },
    };
    for (const auto& [name, html] : cases) {
        SCOPED_TRACE(name);
        onMakingThread([&html] {
            try {
                WebPage page(html, "http://h/", nullptr);
                page.layout(320, 480);
                EXPECT_LE(ui::WebPageTestAccess::treeShape(page).floats, 1500u);
                EXPECT_GE(page.workSteps(), 1'000'000);
            } catch (const WebPageStopped& stopped) {
                ADD_FAILURE() << "given up at its " << WebPageStopped::nameOf(stopped.bound) << ", " << stopped.count;
            }
        });
    }
}

// What the makings hold at once is drawn from one budget for the process:
// a page's making that cannot draw gives way, stopped where it may stop;
// what does not give way (a layout, what is allocated while stops are
// held) draws past it.
TEST(WebPageMakingBudget, MakingsTogetherHoldWithinTheProcesssBudget)
{
    constexpr std::int64_t kMB = 1024 * 1024;
    WebPageMakingMemory& memory = WebPageMakingMemory::shared();
    ui::WebPageMakingMemoryTestAccess::setBudget(memory, 64 * kMB);
    auto allocateMB = [](std::vector<std::unique_ptr<char[]>>& into, int megabytes) {
        for (int n = 0; n < megabytes; ++n)
            into.push_back(std::make_unique<char[]>(std::size_t(kMB)));
    };
    std::int64_t usedA = 0, usedB = 0, usedC = 0;
    bool aGaveWay = false, bGaveWay = false;
    std::vector<std::unique_ptr<char[]>> heldA, heldB, heldC;
    {
        WebPageMakingBudget a(usedA, WebPage::kMakingBudget, nullptr);
        a.givesWayToOtherMakings(&aGaveWay);
        allocateMB(heldA, 40);
        {
            WebPageMakingBudget b(usedB, WebPage::kMakingBudget, nullptr);
            b.givesWayToOtherMakings(&bGaveWay);
            EXPECT_THROW(allocateMB(heldB, 40), WebPageStopped);
            EXPECT_TRUE(bGaveWay);
            EXPECT_LE(ui::WebPageMakingMemoryTestAccess::held(memory), 64 * kMB);
            heldB.clear();
        }
        {
            WebPageMakingBudget c(usedC, WebPage::kMakingBudget, nullptr);
            allocateMB(heldC, 40);
            EXPECT_GT(ui::WebPageMakingMemoryTestAccess::held(memory), 64 * kMB);
            heldC.clear();
        }
        heldA.clear();
    }
    EXPECT_FALSE(aGaveWay);
    EXPECT_EQ(ui::WebPageMakingMemoryTestAccess::held(memory), 0);
    ui::WebPageMakingMemoryTestAccess::setBudget(memory, 0);
}

// A page whose making gave way waits for the others and is then made, never
// refused for what they held.
TEST(WebPageMakingBudget, APageThatGaveWayIsMadeOnceTheOtherMakingsEnd)
{
    constexpr std::int64_t kMB = 1024 * 1024;
    WebPageMakingMemory& memory = WebPageMakingMemory::shared();
    ui::WebPageMakingMemoryTestAccess::setBudget(memory, 48 * kMB);
    std::promise<void> holding, done;
    std::thread other([&holding, finished = done.get_future()]() mutable {
        std::int64_t used = 0;
        bool gaveWay = false;
        WebPageMakingBudget budget(used, WebPage::kMakingBudget, nullptr);
        budget.givesWayToOtherMakings(&gaveWay);
        std::vector<std::unique_ptr<char[]>> held;
        for (int n = 0; n < 40; ++n)
            held.push_back(std::make_unique<char[]>(std::size_t(kMB)));
        holding.set_value();
        finished.wait();
    });
    holding.get_future().wait();
    std::atomic<int> restarts { 0 };
    auto made = std::async(std::launch::async, [&restarts] {
        WebPage page(
            article(200), "http://h/", nullptr, nullptr, {}, std::nullopt, std::nullopt, [&restarts] { ++restarts; });
        return ui::WebPageTestAccess::peakBytes(page);
    });
    // Until it waits (or, were it not held to the process's budget, ends).
    while (ui::WebPageMakingMemoryTestAccess::waiting(memory) == 0 && made.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    }
    done.set_value();
    other.join();
    std::int64_t peak = 0;
    EXPECT_NO_THROW(peak = made.get());
    EXPECT_GT(peak, 8 * kMB);
    // Told each time it started again, so that its time counts from then (the
    // web view's ceiling and processor time), not from before it waited.
    EXPECT_GE(restarts.load(), 1);
    ui::WebPageMakingMemoryTestAccess::setBudget(memory, 0);
}

// A page whose making gave way counts only the work of its last try: held
// to a limit a little above what it needs alone, it is made, at about the
// count it makes alone (it gave way after most of its work).
TEST(WebPageMakingBudget, APageThatGaveWayCountsOnlyTheWorkOfItsLastTry)
{
    constexpr std::int64_t kMB = 1024 * 1024;
    const std::string html = article(200);  // about 22 MB at its most
    auto alone = std::async(std::launch::async, [&html] { return WebPage(html, "http://h/", nullptr).workSteps(); });
    const std::int64_t needed = alone.get();
    WebPageMakingMemory& memory = WebPageMakingMemory::shared();
    ui::WebPageMakingMemoryTestAccess::setBudget(memory, 48 * kMB);
    std::promise<void> holding, done;
    std::thread other([&holding, finished = done.get_future()]() mutable {
        std::int64_t used = 0;
        WebPageMakingBudget budget(used, WebPage::kMakingBudget, nullptr);
        std::vector<std::unique_ptr<char[]>> held;
        for (int n = 0; n < 32; ++n)
            held.push_back(std::make_unique<char[]>(std::size_t(kMB)));
        holding.set_value();
        finished.wait();
    });
    holding.get_future().wait();
    std::atomic<int> restarts { 0 };
    auto made = std::async(std::launch::async, [&html, &restarts, needed] {
        WebPage page(
            html, "http://h/", nullptr, nullptr, {}, std::nullopt, needed * 5 / 4, [&restarts] { ++restarts; });
        return page.workSteps();
    });
    while (ui::WebPageMakingMemoryTestAccess::waiting(memory) == 0
        && made.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) { }
    done.set_value();
    other.join();
    std::int64_t steps = 0;
    EXPECT_NO_THROW(steps = made.get());
    EXPECT_GE(restarts.load(), 1);
    EXPECT_NEAR(double(steps), double(needed), 0.1 * double(needed));
    ui::WebPageMakingMemoryTestAccess::setBudget(memory, 0);
}

// A making that waits for room comes first: while one waits, no other
// making draws, though what it asks for fits.
TEST(WebPageMakingBudget, AMakingThatWaitsForRoomComesFirst)
{
    constexpr std::int64_t kMB = 1024 * 1024;
    WebPageMakingMemory& memory = WebPageMakingMemory::shared();
    ui::WebPageMakingMemoryTestAccess::setBudget(memory, 48 * kMB);
    ASSERT_TRUE(memory.draw(40 * kMB));
    auto waited = std::async(std::launch::async, [&memory] {
        const bool room = memory.waitForRoom(24 * kMB, nullptr);
        memory.giveBack(memory.takeReservation());
        return room;
    });
    while (ui::WebPageMakingMemoryTestAccess::waiting(memory) == 0)
        std::this_thread::yield();
    EXPECT_FALSE(memory.draw(4 * kMB));
    memory.giveBack(40 * kMB);
    EXPECT_TRUE(waited.get());
    EXPECT_EQ(ui::WebPageMakingMemoryTestAccess::held(memory), 0);
    ui::WebPageMakingMemoryTestAccess::setBudget(memory, 0);
}

// A making that waited for room keeps what it was given until it ends,
// whatever it frees on the way: given back at its first free, the room
// went to the others, and it gave way again when it grew.
TEST(WebPageMakingBudget, AMakingThatWaitedKeepsItsRoomUntilItEnds)
{
    constexpr std::int64_t kMB = 1024 * 1024;
    WebPageMakingMemory& memory = WebPageMakingMemory::shared();
    ui::WebPageMakingMemoryTestAccess::setBudget(memory, 48 * kMB);
    ASSERT_TRUE(memory.waitForRoom(32 * kMB, nullptr));
    {
        std::int64_t used = 0;
        WebPageMakingBudget budget(used, WebPage::kMakingBudget, nullptr);
        for (int n = 0; n < 8; ++n)
            std::make_unique<char[]>(std::size_t(kMB)).reset();
        EXPECT_EQ(ui::WebPageMakingMemoryTestAccess::held(memory), 32 * kMB);
    }
    EXPECT_EQ(ui::WebPageMakingMemoryTestAccess::held(memory), 0);
    ui::WebPageMakingMemoryTestAccess::setBudget(memory, 0);
}

// Its room stays its floor after it drew past it: a making that frees what
// it drew past its room gives back only down to that room.
TEST(WebPageMakingBudget, AMakingThatWaitedKeepsItsRoomAfterDrawingPastIt)
{
    constexpr std::int64_t kMB = 1024 * 1024;
    WebPageMakingMemory& memory = WebPageMakingMemory::shared();
    ui::WebPageMakingMemoryTestAccess::setBudget(memory, 96 * kMB);
    ASSERT_TRUE(memory.waitForRoom(32 * kMB, nullptr));
    {
        std::int64_t used = 0;
        WebPageMakingBudget budget(used, WebPage::kMakingBudget, nullptr);
        std::vector<std::unique_ptr<char[]>> held;
        for (int n = 0; n < 48; ++n)
            held.push_back(std::make_unique<char[]>(std::size_t(kMB)));
        EXPECT_GT(ui::WebPageMakingMemoryTestAccess::held(memory), 48 * kMB);
        held.clear();
        EXPECT_EQ(ui::WebPageMakingMemoryTestAccess::held(memory), 32 * kMB);
    }
    EXPECT_EQ(ui::WebPageMakingMemoryTestAccess::held(memory), 0);
    ui::WebPageMakingMemoryTestAccess::setBudget(memory, 0);
}

// A page made for a web view (which holds it once made) keeps what it
// holds drawn from the process's making memory between its making's steps
// (its parse and style, its first layout) until it is freed. Given back
// between them, a making waiting for room was given it while the page
// still held it: eight views asking 1 to 2 MB articles peaked at 330 MB
// and more.
TEST(WebPageMakingBudget, APageKeepsWhatItHoldsDrawnBetweenItsMakingsScopes)
{
    constexpr std::int64_t kMB = 1024 * 1024;
    WebPageMakingMemory& memory = WebPageMakingMemory::shared();
    const std::int64_t before = ui::WebPageMakingMemoryTestAccess::held(memory);
    onMakingThread([&] {
        WebPage::GivingWay givingWay;
        WebPage page(article(200), "http://h/", nullptr, nullptr, {}, std::nullopt, std::nullopt, nullptr, &givingWay);
        EXPECT_GT(page.madeBytes(), 8 * kMB);
        EXPECT_GE(ui::WebPageMakingMemoryTestAccess::held(memory) - before, page.madeBytes()) << "made, not laid out";
        page.layout(320, 480);
        EXPECT_GE(ui::WebPageMakingMemoryTestAccess::held(memory) - before, page.madeBytes()) << "laid out";
    });
    EXPECT_EQ(ui::WebPageMakingMemoryTestAccess::held(memory), before);
}

// Makings that each need more than half the process's making memory give
// way to each other and end, each made or given up for its size, in turn:
// a making that gave way keeps its room, and waits at most for all of it.
// (They gave way to each other for ever.)
TEST(WebPageMakingBudget, MakingsThatEachNeedMoreThanHalfTheMemoryAllEnd)
{
    constexpr std::int64_t kMB = 1024 * 1024;
    WebPageMakingMemory& memory = WebPageMakingMemory::shared();
    const std::string fits = article(255);  // about 30 MB laid out
    const std::string over = article(1024);  // about 120 MB
    ASSERT_GT(WebPage::makingBudgetFor(fits.size()), 48 * kMB);
    for (int makings : { 2, 4 }) {
        SCOPED_TRACE(makings);
        ui::WebPageMakingMemoryTestAccess::setBudget(memory, 48 * kMB);
        std::vector<std::shared_ptr<std::atomic<bool>>> stops;
        std::vector<std::future<std::optional<WebPageStopped>>> ended;
        for (int n = 0; n < makings; ++n) {
            stops.push_back(std::make_shared<std::atomic<bool>>(false));
            const std::string& html = n % 2 ? over : fits;
            ended.push_back(std::async(std::launch::async, [&html, stop = stops.back()]() -> std::optional<WebPageStopped> {
                try {
                    WebPage page(html, "http://h/", nullptr, stop);
                    page.layout(320, 480);
                    return std::nullopt;
                } catch (const WebPageStopped& stopped) {
                    return stopped;
                }
            }));
        }
        for (int n = 0; n < makings; ++n) {
            // An event, not a time: a generous deadline for all of them.
            if (ended[std::size_t(n)].wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
                ADD_FAILURE() << "making " << n << " never ended";
                for (auto& stop : stops)
                    stop->store(true);
            }
            const std::optional<WebPageStopped> stopped = ended[std::size_t(n)].get();
            if (n % 2 == 0) {
                EXPECT_FALSE(stopped) << "the page that fits was given up";
            } else {
                ASSERT_TRUE(stopped);
                EXPECT_EQ(stopped->bound, WebPageStopped::Bound::Memory);
                EXPECT_GT(stopped->count, 48 * kMB);
            }
        }
        EXPECT_EQ(ui::WebPageMakingMemoryTestAccess::held(memory), 0);
    }
    ui::WebPageMakingMemoryTestAccess::setBudget(memory, 0);
}

namespace {

// The pages a person opens, and one of each kind of hostile page, each
// ended by one of the bounds.
// A page made slowly; the large articles are left to the plain build (one
// to two minutes each under the sanitizers, spinning at each look: the same
// making and its looks at its work run there on the smaller articles and
// the hostile pages).
struct PageMadeSlowly {
    const char* name;
    std::function<std::string()> make;
    bool plainBuildOnly { false };
};

const PageMadeSlowly kPagesMadeSlowly[] = {
    { "a tab's page", [] {
         return "<html><head><style>body{margin:0}.card{margin:10px;padding:10px 12px;border:1px solid #e0e0e0}"
                "</style></head><body><div class=\"card\"><h3>今日策略</h3><p>美元指数高位震荡，黄金日内以区间思路对待"
                "</p><ol><li>入场：回调至支撑位企稳</li><li>止损：跌破支撑 3 美元</li></ol></div><div class=\"card\"><table>"
             + repeated("<tr><td>品种</td><td>1275.40</td><td>+0.25%</td></tr>", 8) + "</table></div></body></html>";
     } },
    { "a 20 KB article", [] { return article(20); } },
    { "a 200 KB article", [] { return article(200); } },
    { "a 1.25 MB English article", [] { return testsupport::englishArticle(1280 * 1024); }, true },
    { "a 2 MB English article", [] { return testsupport::englishArticle(2048 * 1024); }, true },
    { "a 1.5 MB Chinese article", [] { return testsupport::plainChineseArticle(1536 * 1024); }, true },
    { "a 2 MB Chinese article", [] { return article(2048); }, true },
    { "a 1.9 MB technical page", [] { return testsupport::technicalPage(1900 * 1024); }, true },
    { "list items in tables", [] { return "<a\"b>" + repeated("<table><tr><td>", 8) + repeated("<li>x", 1200); } },
    { "floats in a 0vw box",
        [] { return "<div style='width:0vw'>" + repeated("<i style='float:left;width:1px;height:1px'></i>", 2100); } },
    { "1 MB of one-letter words", [] { return "<p>" + repeated("a ", 512 * 1024) + "</p>"; } },
    { "4 MB of <p>x", [] { return repeated("<p>x", int(WebPage::kMaxInput / 4)); } },
};

// How a making ended: made (its steps then), or given up (the bound and
// its count).
struct MakingEnd {
    bool made { false };
    WebPageStopped::Bound bound { WebPageStopped::Bound::Stopped };
    std::int64_t count { 0 };
    bool operator==(const MakingEnd&) const = default;
};

MakingEnd makingEnd(const std::string& html)
{
    MakingEnd end;
    onMakingThread([&html, &end] {
        try {
            WebPage page(html, "http://h/", nullptr);
            page.layout(320, 480);
            end = { true, WebPageStopped::Bound::Stopped, page.workSteps() };
        } catch (const WebPageStopped& stopped) {
            end = { false, stopped.bound, stopped.count };
        }
    });
    return end;
}

}  // namespace

class PagesMadeSlowly : public ::testing::TestWithParam<std::size_t> {};

// A page ends the same way, at the same count, however slowly its making
// runs (a busy machine's, here slowed at each look at its work): its
// bounds count work and bytes, not time. The thread's caches are filled
// first by a making of its own.
TEST_P(PagesMadeSlowly, EndTheSameWayAtTheSameCount)
{
    [[maybe_unused]] const auto& [name, make, plainBuildOnly] = kPagesMadeSlowly[GetParam()];
    SCOPED_TRACE(name);
#if BRENMOOR_ADDRESS_SANITIZER || BRENMOOR_THREAD_SANITIZER
    if (plainBuildOnly)
        GTEST_SKIP() << "one to two minutes under the sanitizers, spinning at each look; the same making and its "
                        "looks at its work run there on the smaller articles and the hostile pages";
#endif
    const std::string html = make();
    makingEnd(html);
    const MakingEnd quick = makingEnd(html);
    // Each look spins for 200 microseconds of the thread's processor time,
    // as a thread that shares its processor runs slower.
    WebPageMakingBudgetTestAccess::setWorkLookedAt([] {
        timespec start {}, now {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        do
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        while ((now.tv_sec - start.tv_sec) * 1'000'000'000 + (now.tv_nsec - start.tv_nsec) < 200'000);
    });
    const MakingEnd slow = makingEnd(html);
    WebPageMakingBudgetTestAccess::setWorkLookedAt(nullptr);
    EXPECT_EQ(slow.made, quick.made);
    EXPECT_EQ(slow.bound, quick.bound);
    EXPECT_GT(quick.count, 0);
    // Steps to the one; bytes held to what the thread's font caches took
    // on the way, which differs by a few bytes from one making to the next.
    if (quick.bound == WebPageStopped::Bound::Memory)
        EXPECT_NEAR(double(slow.count), double(quick.count), 64 * 1024);
    else
        EXPECT_EQ(slow.count, quick.count);
}

INSTANTIATE_TEST_SUITE_P(
    WebPageMakingBudget, PagesMadeSlowly, ::testing::Range(std::size_t(0), std::size(kPagesMadeSlowly)));
