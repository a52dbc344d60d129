// How a page of one long run of text grows with its length: from the load
// to its first frame (made and laid out on the making thread, handed back,
// its first tile painted by the desktop window), in real time, for pages
// that break into 6,250 to 50,000 lines at the phone's width. Two shapes:
// one paragraph of words (the baseline), and the same words inside one link,
// whose inline box spans every line. Each should cost the same per line at
// every size (the fitted complexity N), but for the largest: past its
// budget's room (here between 1.25 and 1.9 MB of words) its words and
// spaces go two to an element, and 50,000 lines then cost about what 25,000
// do.
#include "bench/ShownWebPage.h"
#include "platform/foundation/RunLoop.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebView.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace {

using benchsupport::ShownWebPage;
using benchsupport::ShownWindow;

constexpr double kLineHeight = 20;
constexpr const char* kUrl = "http://127.0.0.1/text";

// News words of several lengths, in a fixed order.
std::string words(std::size_t count)
{
    static const char* const kWords[] = { "Gold", "held", "its", "gains", "as", "the", "dollar", "eased", "after",
        "softer", "inflation", "figures,", "and", "traders", "priced", "in", "a", "cut", "before", "summer." };
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += kWords[i % std::size(kWords)];
        text += ' ';
    }
    return text;
}

// `count` words in one paragraph, inside one link when `linked`.
std::string page(std::size_t count, bool linked)
{
    const std::string text = words(count);
    return "<html><head><style>body{margin:10px;font-size:16px;line-height:20px}p{margin:0}</style></head><body><p>"
        + (linked ? "<a href='/more'>" + text + "</a>" : text) + "</p></body></html>";
}

// Words a line holds at the phone's width, from a page laid out once.
double wordsPerLine()
{
    constexpr std::size_t kSample = 4000;
    ui::WebPage sample(page(kSample, false), kUrl, nullptr);
    sample.layout(ShownWindow::kWidth, ShownWindow::kHeight);
    return double(kSample) / ((sample.height() - 20) / kLineHeight);
}

// One window for the whole run: the desktop window opens once.
ShownWebPage* shownPage(benchmark::State& state)
{
    // Kept to the process's end, never destroyed after the desktop's own
    // statics.
    static ShownWebPage* shown = [] {
        auto* page = new ShownWebPage;
        auto empty = [](ui::WebView& web) { web.loadHTMLString("<p>-</p>", kUrl); };
        return page->show(empty, "").empty() ? page : nullptr;
    }();
    if (!shown)
        state.SkipWithError("no desktop window");
    return shown;
}

// Argument: the lines.
void firstFrame(benchmark::State& state, bool linked)
{
    ShownWebPage* shown = shownPage(state);
    if (!shown)
        return;
    static const double perLine = wordsPerLine();
    const std::string html = page(std::size_t(double(state.range(0)) * perLine), linked);
    ui::WebView::setPageMakingTimeout(300);
    auto& web = *shown->web;
    auto& loop = ns::RunLoop::main();
    auto load = [&](const std::string& markup) {
        web.loadHTMLString(markup, kUrl);
        loop.runUntil([&] { return !web.isLoading(); }, 600);
        return web.page() != nullptr;
    };
    double lines = 0;
    for (auto _ : state) {
        // The page before is let go, and freed, outside the time.
        load("<p>-</p>");
        loop.runUntil([] { return false; }, 0.2);
        const auto start = std::chrono::steady_clock::now();
        const bool made = load(html);
        if (made)
            shown->shown.desktop->drawFrame();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!made) {
            state.SkipWithError("the page was not made");
            return;
        }
        lines = (web.page()->height() - 20) / kLineHeight;
    }
    state.SetComplexityN(state.range(0));
    state.counters["lines"] = lines;
    state.counters["bytes"] = double(html.size());
}

void BM_LongParagraphFirstFrame(benchmark::State& state) { firstFrame(state, false); }
BENCHMARK(BM_LongParagraphFirstFrame)
    ->Arg(6250)->Arg(12500)->Arg(25000)->Arg(50000)
    ->Iterations(3)->UseManualTime()->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

void BM_LongLinkFirstFrame(benchmark::State& state) { firstFrame(state, true); }
BENCHMARK(BM_LongLinkFirstFrame)
    ->Arg(6250)->Arg(12500)->Arg(25000)->Arg(50000)
    ->Iterations(3)->UseManualTime()->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
