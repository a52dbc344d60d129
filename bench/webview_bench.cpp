// The web view's costs: one scroll step of a long article at scale 2 (the
// visible part painted again, the layout kept), to set against the K-line
// pan step run in the same program (chartview_bench.cpp); the frame of a
// scroll that leaves the page's tile, on articles of 20 KB to 2 MB (the
// 20 KB one the baseline: it should cost no more on a longer page); the layout of a
// 200 KB article and of a few hundred bytes of nested tables; a tab's page
// from markup to its first paint; a tab's page opened in a web view after
// the app sat idle, against the same page made on the main loop; and a key
// typed into a field of the 开户 booking page as the simulator serves it,
// with the frame the desktop window then draws (the key after many, the
// first after the page's tile was painted, the first after a relayout),
// against a key typed into a native text field; and a scroll frame of a
// long page at fractional offsets, with and without a field typed into; and
// what a press and a wheel step cost the main thread on articles of 20 KB
// to 2 MB, against the engine's lookup from the page's root.
#include "bench/ShownWebPage.h"
#include "platform/desktop/DesktopWindow.h"
#include "platform/desktop/EventTranslator.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/InFlight.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/RasterContext.h"
#include "platform/uikit/DisplayChanges.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/Window.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebView.h"
#include "tests/fakes/FakeHttpServer.h"
#include "tests/fakes/FakeMarketSimulation.h"
#include "tools/simulator/SimulatorWebPages.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kWidth = 320;
constexpr double kHeight = 568;

// A news article of about `bytes` of markup: headings, paragraphs of
// Chinese with figures, a table and a list now and then.
std::string article(std::size_t bytes)
{
    std::string html = "<html><head><style>body{margin:10px;font-size:16px;line-height:1.6}"
                       "h2{color:#c62828}td{border-bottom:1px solid #ddd;padding:4px}</style></head><body>"
                       "<h1>黄金周评：避险需求升温，金价站上关键阻力</h1>";
    for (int n = 1; html.size() < bytes; ++n) {
        if (n % 12 == 0)
            html += ns::format("<h2>第%d节 市场回顾</h2>", n / 12);
        html += ns::format("<p>本周国际黄金震荡上行，周五收于 %d.%02d 美元/盎司，较上周上涨 %d.%02d%%。"
                           "美元指数回落至 96.5 附近，美国十年期国债收益率下行，市场对美联储年内降息的预期升温，"
                           "Fed watchers expect a cut in the coming months. 实物需求方面，亚洲市场折价收窄。</p>",
            1200 + n % 90, n % 100, n % 3, (n * 7) % 100);
        if (n % 20 == 0)
            html += "<table><tr><td>黄金</td><td>1275.40</td><td>+1.25%</td></tr>"
                    "<tr><td>白银</td><td>16.82</td><td>-0.40%</td></tr></table>"
                    "<ul><li>关注非农数据</li><li>关注议息会议</li></ul>";
    }
    return html + "</body></html>";
}

// A tab's page as the simulator serves the strategy tab.
std::string tabPage()
{
    std::string rows;
    for (int i = 0; i < 8; ++i)
        rows +=
            ns::format("<tr><td>品种%d</td><td>1275.%02d</td><td class=\"up\">+0.%02d%%</td></tr>", i, i * 7, i * 3);
    return "<html><head><style>body{margin:0;background-color:#f4f4f4}.top{background-color:#c62828;color:#fff;"
           "padding:10px 14px;font-size:18px;font-weight:bold}.card{background-color:#fff;margin:10px;padding:10px "
           "12px;"
           "border:1px solid #e0e0e0;border-radius:6px}h3{color:#c62828}.up{color:#d32f2f}table{width:100%}</style>"
           "</head><body><div class=\"top\">交易策略</div><div class=\"card\"><h3>今日策略</h3><p>美元指数高位震荡，"
           "黄金日内以区间思路对待：下方支撑附近轻仓做多，上方压力附近减仓。</p><ol><li>入场：回调至支撑位企稳</li>"
           "<li>止损：跌破支撑 3 美元</li><li>目标：前高附近</li></ol></div><div class=\"card\"><table>"
        + rows + "</table></div></body></html>";
}

// The visible part of the page at an offset, painted again over the web
// view's white background.
[[gnu::noinline]] void paintAt(const ui::WebPage& page, cg::Context& context, double offset)
{
    context.setFillColor(cg::Color::white());
    context.fillRect({ 0, 0, kWidth, kHeight });
    context.save();
    context.translate(0, -offset);
    page.draw(context, { 0, offset, kWidth, kHeight }, cg::Color::white());
    context.restore();
}

// Argument: the step in points a finger moves the page each frame.
void BM_WebArticleScrollStep(benchmark::State& state)
{
    ui::WebPage page(article(200 * 1024), "http://127.0.0.1/article", nullptr);
    page.layout(kWidth, kHeight);
    auto canvas = cg::RasterContext::make({ kWidth, kHeight }, 2);
    double step = double(state.range(0));
    double end = page.height() - kHeight;
    double offset = 0;
    paintAt(page, *canvas, offset);
    for (auto _ : state) {
        offset = offset + step > end ? 0 : offset + step;
        paintAt(page, *canvas, offset);
    }
    state.counters["pageHeight"] = page.height();
}
BENCHMARK(BM_WebArticleScrollStep)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);

// A frame whose visible part has left the page's tile: the tile is painted
// again, at scale 2. Argument: the article's size in KB.
void BM_WebTileRepaint(benchmark::State& state)
{
    ui::WebPage page(article(std::size_t(state.range(0)) * 1024), "http://127.0.0.1/article", nullptr);
    page.layout(kWidth, kHeight);
    auto canvas = cg::RasterContext::make({ kWidth, kHeight }, 2);
    // Down the page a tile at a time, each frame on words not painted
    // before (on the 20 KB one, again and again).
    double offset = 0;
    paintAt(page, *canvas, offset);
    for (auto _ : state) {
        offset += ui::WebPage::kTileScreens * kHeight;
        if (offset + kHeight > page.height())
            offset = 0;
        paintAt(page, *canvas, offset);
    }
    state.counters["pageHeight"] = page.height();
}
BENCHMARK(BM_WebTileRepaint)->Arg(20)->Arg(200)->Arg(1250)->Arg(2048)->Unit(benchmark::kMillisecond);

void BM_WebArticleLayout(benchmark::State& state)
{
    std::string html = article(std::size_t(state.range(0)) * 1024);
    for (auto _ : state) {
        ui::WebPage page(html, "http://127.0.0.1/article", nullptr);
        page.layout(kWidth, kHeight);
        benchmark::DoNotOptimize(page.height());
    }
    state.counters["bytes"] = double(html.size());
}
BENCHMARK(BM_WebArticleLayout)->Arg(200)->Unit(benchmark::kMillisecond);

// A few hundred bytes of tables nested without end tags, behind a tag with
// a quote in its name. Argument: the levels.
void BM_WebNestedTablesLayout(benchmark::State& state)
{
    std::string html = "<a\"b>";
    for (int level = 0; level < state.range(0); ++level)
        html += "<table><tr><td>";
    html += "\n";
    for (auto _ : state) {
        ui::WebPage page(html, "http://127.0.0.1/page", nullptr);
        page.layout(kWidth, kHeight);
        benchmark::DoNotOptimize(page.height());
    }
    state.counters["bytes"] = double(html.size());
}
BENCHMARK(BM_WebNestedTablesLayout)->Arg(17)->Arg(19)->Unit(benchmark::kMillisecond);

// From the page's markup to its first screen painted at scale 2.
void BM_WebTabFirstPaint(benchmark::State& state)
{
    std::string html = tabPage();
    auto canvas = cg::RasterContext::make({ kWidth, kHeight }, 2);
    for (auto _ : state) {
        ui::WebPage page(html, "http://127.0.0.1/index.php?m=wap&a=jycl", nullptr);
        page.layout(kWidth, kHeight);
        paintAt(page, *canvas, 0);
    }
}
BENCHMARK(BM_WebTabFirstPaint)->Unit(benchmark::kMicrosecond);

// The processor time the whole process has used, its threads included.
double processorSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A tab's page opened after the app sat idle long enough for idle threads
// to have gone (the dispatch pool lets a worker go after 5 s): from the load
// to the page made (parsed, styled, laid out), in real time, with the
// processor time of the whole process per open. Argument 0: made on the
// main loop, as the web view once did (the baseline); 1: opened in a web
// view, which makes it on its making thread and hands it back.
void BM_WebTabOpenedAfterIdle(benchmark::State& state)
{
    const bool inView = state.range(0) == 1;
    const std::string html = tabPage();
    const std::string url = "http://127.0.0.1/index.php?m=wap&a=jycl";
    auto view = std::make_shared<ui::WebView>(ui::Rect { 0, 0, kWidth, kHeight });
    auto open = [&] {
        if (inView) {
            view->loadHTMLString(html, url);
            ns::RunLoop::main().runUntil([&] { return !view->isLoading(); }, 60);
            benchmark::DoNotOptimize(view->page()->height());
        } else {
            ui::WebPage page(html, url, nullptr);
            page.layout(kWidth, kHeight);
            benchmark::DoNotOptimize(page.height());
        }
    };
    // Once, untimed, either way: the main loop's fonts are set up as the
    // making thread sets up its own when it starts (else the baseline's
    // first open pays it: 50 ms against 2.5 ms warm).
    open();
    double processor = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::seconds(6));
        state.ResumeTiming();
        const double before = processorSeconds();
        open();
        processor += processorSeconds() - before;
    }
    state.counters["processor_ms"] = benchmark::Counter(processor * 1000 / double(state.iterations()));
}
BENCHMARK(BM_WebTabOpenedAfterIdle)->Arg(0)->Arg(1)->Iterations(4)->UseRealTime()->Unit(benchmark::kMillisecond);

// An English news article of about `bytes`, a link in every paragraph.
std::string linkedArticle(std::size_t bytes)
{
    std::string html = "<html><head><style>body{margin:10px;font-size:16px;line-height:1.5}</style></head><body>"
                       "<h1>Gold holds its gains as the dollar eases</h1>";
    for (int n = 1; html.size() < bytes; ++n)
        html += ns::format("<p>Gold closed the week at %d.%02d dollars an ounce, up %d.%02d percent, as the dollar "
                           "index slipped and Treasury yields fell. <a href=\"/news/%d\">Fed watchers</a> expect a "
                           "cut in the coming months; physical demand in Asia firmed as discounts narrowed.</p>",
            1200 + n % 90, n % 100, n % 3, (n * 7) % 100, n);
    return html + "</body></html>";
}

// Refuses every load, so that a tap on a link costs what the press does.
struct NoLoads : ui::WebViewDelegate {
    int asked { 0 };
    bool shouldStartLoad(ui::WebView&, const std::string&, ui::WebViewNavigationType) override
    {
        ++asked;
        return false;
    }
};

// A linked article of the kilobytes asked shown in a web view in a window,
// scrolled half way; one at a time, kept for the next run of the same size.
struct ShownArticle {
    std::int64_t kilobytes { 0 };
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::WebView> view;
    std::shared_ptr<NoLoads> delegate = std::make_shared<NoLoads>();

    static ShownArticle& of(std::int64_t kilobytes)
    {
        static ShownArticle shown;
        if (shown.kilobytes != kilobytes) {
            shown.view.reset();
            shown.window.reset();
            ns::RunLoop::main().runUntil([] { return false; }, 0.5);  // the page let go is freed
            shown.kilobytes = kilobytes;
            shown.window = std::make_shared<ui::Window>(ui::Rect { 0, 0, kWidth, kHeight });
            shown.view = std::make_shared<ui::WebView>(ui::Rect { 0, 0, kWidth, kHeight });
            shown.window->addSubview(shown.view);
            ui::WebView::setPageMakingTimeout(120);
            shown.view->loadHTMLString(linkedArticle(std::size_t(kilobytes) * 1024), "http://127.0.0.1/article");
            ns::RunLoop::main().runUntil([&] { return !shown.view->isLoading(); }, 300);
            shown.view->setDelegate(shown.delegate);
            if (shown.view->page())
                shown.view->setContentOffset({ 0, shown.view->page()->height() / 2 });
            shown.window->layoutIfNeeded();
        }
        return shown;
    }
};

// What a press and a wheel step cost the main thread before the frame they
// bring (the window laid out again, the drawing apart), on articles of 20
// KB to 2 MB: the processor time of the main thread. Arguments: the
// article's kilobytes, and 0 for the engine's lookup of a point from the
// page's root, which a press made before it looked the index up (the
// baseline); 1 a tap on a link (its load refused); 2 a wheel step as the
// desktop makes it, a drag of four moves, up and down in turn.
void BM_WebPressAndWheelStep(benchmark::State& state)
{
    ShownArticle& shown = ShownArticle::of(state.range(0));
    const ui::WebPage* page = shown.view->page();
    if (!page) {
        state.SkipWithError(shown.view->loadFailed() ? "the article's making failed" : "the article was not made");
        return;
    }
    // A point on a link in the middle of the screen.
    const double top = shown.view->contentOffset().y;
    std::optional<ui::Point> onLink;
    for (double y = top + 100; y < top + kHeight - 100 && !onLink; y += 2)
        for (double x = 10; x < kWidth - 10 && !onLink; x += 4)
            if (const auto* target = page->pressIndex()->at({ x, y });
                target && target->kind == ui::WebPressIndex::Target::Kind::Link)
                onLink = ui::Point { x, y };
    if (!onLink) {
        state.SkipWithError("no link on the screen");
        return;
    }
    const ui::Point at = shown.view->convertPointToWindow(*onLink);
    const int asked = shown.delegate->asked;
    double direction = 1, scrolled = 0;
    for (auto _ : state) {
        switch (state.range(1)) {
        case 0:
            benchmark::DoNotOptimize(page->textFieldAt(*onLink));
            benchmark::DoNotOptimize(page->navigationAt(*onLink));
            break;
        case 1:
            shown.window->tap(at);
            shown.window->layoutIfNeeded();
            break;
        default: {
            const double offset = shown.view->contentOffset().y;
            shown.window->drag(at, { at.x, at.y + direction * desktop::EventTranslator::kPointsPerWheelStep }, 4);
            direction = -direction;
            shown.window->layoutIfNeeded();
            scrolled += std::abs(shown.view->contentOffset().y - offset);
            break;
        }
        }
    }
    state.counters["pageHeight"] = page->height();
    // What each iteration did: a link's load asked for, points scrolled.
    state.counters["linksPressed"] = benchmark::Counter(shown.delegate->asked - asked, benchmark::Counter::kAvgIterations);
    state.counters["scrolled"] = benchmark::Counter(scrolled, benchmark::Counter::kAvgIterations);
}
// Size by size: each article is made once.
BENCHMARK(BM_WebPressAndWheelStep)
    ->Args({ 20, 0 })->Args({ 20, 1 })->Args({ 20, 2 })
    ->Args({ 200, 0 })->Args({ 200, 1 })->Args({ 200, 2 })
    ->Args({ 1250, 0 })->Args({ 1250, 1 })->Args({ 1250, 2 })
    ->Args({ 2048, 0 })->Args({ 2048, 1 })->Args({ 2048, 2 })
    ->Unit(benchmark::kMicrosecond);

// The processor time of the calling thread alone.
double threadProcessorSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// What a relayout at a new width costs the main thread, on articles of 20
// KB to 2 MB: the web view made 20 points narrower (or wide again) and the
// window laid out, and the window's layout that then swaps in a page made
// again away from the loop (the frames' drawing apart): the main thread's
// processor time in those layouts, not while its loop waits for the making
// (which the run loop's polling would count). A page that lays out quickly
// is laid out on the loop; a slower one is made again on a making thread.
// Second argument 0: the page laid out at the new width on this thread, as
// a relayout on the loop would (the baseline).
void BM_WebRelayout(benchmark::State& state)
{
    double width = kWidth;
    if (state.range(1) == 0) {
        ui::WebPage page(linkedArticle(std::size_t(state.range(0)) * 1024), "http://127.0.0.1/article", nullptr);
        page.layout(width, kHeight);
        for (auto _ : state) {
            width = width == kWidth ? kWidth - 20 : kWidth;
            const double before = threadProcessorSeconds();
            page.layout(width, kHeight);
            state.SetIterationTime(threadProcessorSeconds() - before);
        }
        return;
    }
    ShownArticle& shown = ShownArticle::of(state.range(0));
    if (!shown.view->page()) {
        state.SkipWithError("the article was not made");
        return;
    }
    for (auto _ : state) {
        width = width == kWidth ? kWidth - 20 : kWidth;
        const double before = threadProcessorSeconds();
        shown.view->setFrame({ 0, 0, width, kHeight });
        shown.window->layoutIfNeeded();
        double spent = threadProcessorSeconds() - before;
        auto laidOutAtWidth = [&] {
            const ui::WebPage* page = shown.view->page();
            return page && page->width() <= width + 1 && !shown.view->needsLayout();
        };
        while (!laidOutAtWidth()) {
            ns::RunLoop::main().runUntil([&] { return shown.view->needsLayout() || laidOutAtWidth(); }, 300);
            const double swapping = threadProcessorSeconds();
            shown.window->layoutIfNeeded();
            spent += threadProcessorSeconds() - swapping;
        }
        state.SetIterationTime(spent);
    }
}
BENCHMARK(BM_WebRelayout)
    ->Args({ 20, 0 })->Args({ 20, 1 })->Args({ 200, 0 })->Args({ 200, 1 })
    ->Args({ 1250, 0 })->Args({ 1250, 1 })->Args({ 2048, 0 })->Args({ 2048, 1 })
    ->Iterations(6)->UseManualTime()->Unit(benchmark::kMicrosecond);

using benchsupport::ShownWindow;

// A key as the desktop delivers it: a character typed, or Backspace.
struct Keys {
    SDL_Event text {};
    SDL_Event backspace {};
    Keys()
    {
        text.type = SDL_TEXTINPUT;
        strcpy(text.text.text, "王");
        backspace.type = SDL_KEYDOWN;
        backspace.key.keysym.sym = SDLK_BACKSPACE;
    }
    // The key and the frame drawn for it: characters, then as many
    // Backspaces, so the text stays as long.
    void typeAndDraw(desktop::DesktopWindow& desktop, int key, int run = 1)
    {
        SDL_PushEvent(key % (2 * run) < run ? &text : &backspace);
        desktop.pumpEvents();
        desktop.drawFrame();
    }
};

// Each iteration a key as the desktop delivers it (ten characters typed,
// then ten Backspaces), and the frame drawn.
void typeKeysAndDraw(benchmark::State& state, desktop::DesktopWindow& desktop)
{
    Keys keys;
    int key = 0;
    const double before = processorSeconds();
    for (auto _ : state)
        keys.typeAndDraw(desktop, key++, 10);
    state.counters["processor_ms"] =
        benchmark::Counter((processorSeconds() - before) * 1000 / double(state.iterations()));
    state.counters["frame_pixels"] = 0;
    for (const ui::Rect& area : desktop.lastFrameAreas())
        state.counters["frame_pixels"] += area.width() * area.height();
}

using benchsupport::ShownWebPage;

// The 开户 booking page as the simulator serves it, its name field tapped.
struct ShownBookingPage : ShownWebPage {
    std::shared_ptr<fakes::FakeMarketSimulation> market = std::make_shared<fakes::FakeMarketSimulation>();
    fakes::FakeHttpServer productSite, contentServer, toolsServer;
    SimulatorWebPages pages { market };

    std::string show()
    {
        pages.serveOn(productSite, contentServer, toolsServer);
        return ShownWebPage::show(
            [&](ui::WebView& web) { web.loadRequest(productSite.url("/index.php?m=wap&a=yykh")); }, "name");
    }
};

// The key after many: the page's tile and the field's bare box kept.
void BM_KeyTypedIntoAWebField(benchmark::State& state)
{
    ShownBookingPage page;
    if (auto error = page.show(); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    typeKeysAndDraw(state, *page.shown.desktop);
    state.counters["typed"] = double(page.web->textFieldText("name").size());
}
BENCHMARK(BM_KeyTypedIntoAWebField)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// A 200 KB article with a form at its top, its name field tapped.
struct ShownLongPage : ShownWebPage {
    std::string show()
    {
        std::string html = article(200 * 1024);
        html.insert(html.find("<h1>"), "<form action='/send'><p>姓名 <input type='text' name='name'></p></form>");
        return ShownWebPage::show(
            [&](ui::WebView& web) { web.loadHTMLString(html, "http://127.0.0.1/article"); }, "name");
    }
};

// The page of the argument shown, its name field tapped: 0 the booking
// page, 1 the long article; none when it cannot be.
std::unique_ptr<ShownWebPage> showFormPage(benchmark::State& state)
{
    std::unique_ptr<ShownWebPage> page;
    std::string error;
    if (state.range(0) == 0) {
        auto booking = std::make_unique<ShownBookingPage>();
        error = booking->show();
        page = std::move(booking);
    } else {
        auto article = std::make_unique<ShownLongPage>();
        error = article->show();
        page = std::move(article);
    }
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return nullptr;
    }
    return page;
}

// The first key after `change` (untimed, with the frame that shows it),
// key after key, on the page of the argument.
void firstKeyAfter(benchmark::State& state, const std::function<void(ShownWebPage&, int key)>& change)
{
    auto page = showFormPage(state);
    if (!page)
        return;
    Keys keys;
    int key = 0;
    for (auto _ : state) {
        state.PauseTiming();
        change(*page, key);
        page->shown.desktop->drawFrame();
        state.ResumeTiming();
        keys.typeAndDraw(*page->shown.desktop, key++);
    }
}

// The first key after the tap that starts editing, on a page shown anew
// before it (its tile painted for another backdrop, as a page first shows).
void BM_FirstKeyAfterATap(benchmark::State& state)
{
    firstKeyAfter(state, [](ShownWebPage& page, int key) {
        page.web->resignFirstResponder();
        page.web->setBackgroundColor(key % 2 ? cg::Color::white() : cg::Color::fromRGB(0xFEFEFE));
        page.shown.desktop->drawFrame();
        const ui::Point at = page.web->convertPointToWindow(page.web->textFieldFrame("name")->mid());
        page.shown.window->touchDown(at);
        page.shown.window->touchUp(at);
    });
}
BENCHMARK(BM_FirstKeyAfterATap)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// The first key after the page's tile was painted again (as a scroll past
// the tile or a new scale does): here the view's background, the tile's
// backdrop, changes between two whites.
void BM_FirstKeyAfterAWebTilePainted(benchmark::State& state)
{
    firstKeyAfter(state, [](ShownWebPage& page, int key) {
        page.web->setBackgroundColor(key % 2 ? cg::Color::white() : cg::Color::fromRGB(0xFEFEFE));
    });
}
BENCHMARK(BM_FirstKeyAfterAWebTilePainted)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// The first key after the page was laid out again for a view a point
// narrower or as wide as before.
void BM_FirstKeyAfterAWebRelayout(benchmark::State& state)
{
    firstKeyAfter(state, [](ShownWebPage& page, int key) {
        page.web->setFrame({ 0, 0, kWidth - double(key % 2), kHeight });
    });
}
BENCHMARK(BM_FirstKeyAfterAWebRelayout)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// One scroll frame of a 200 KB article with a form at its top, at
// fractional offsets (steps of 4.25 points: half a pixel at scale 2),
// within the first screen so the field stays in the tile. Argument 0:
// nothing typed; 1: a key typed into its field first, editing still on.
void BM_WebScrollFrameAfterTyping(benchmark::State& state)
{
    const bool typed = state.range(0) == 1;
    std::string html = article(200 * 1024);
    html.insert(html.find("<h1>"), "<form action='/send'><p>姓名 <input type='text' name='name'></p></form>");
    ShownWebPage page;
    auto load = [&](ui::WebView& web) { web.loadHTMLString(html, "http://127.0.0.1/article"); };
    if (auto error = page.show(load, typed ? "name" : ""); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    if (typed)
        Keys().typeAndDraw(*page.shown.desktop, 0);
    double offset = 0;
    for (auto _ : state) {
        offset = offset + 4.25 > kHeight ? 4.25 : offset + 4.25;
        page.web->setContentOffset({ 0, offset });
        page.shown.desktop->drawFrame();
    }
    state.counters["typed"] = double(page.web->textFieldText("name").size());
}
BENCHMARK(BM_WebScrollFrameAfterTyping)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

// The baseline: a text field on a screen of labels, as a native form.
void BM_KeyTypedIntoANativeField(benchmark::State& state)
{
    ShownWindow shown;
    auto title = std::make_shared<ui::Label>(ui::Rect { 0, 20, kWidth, 44 });
    title->setText("意见反馈");
    auto hint = std::make_shared<ui::Label>(ui::Rect { 12, 80, kWidth - 24, 24 });
    hint->setText("请留下您的意见与联系方式");
    auto field = std::make_shared<ui::TextField>(ui::Rect { 12, 120, kWidth - 24, 36 });
    field->setPlaceholder("请输入您的意见");
    for (auto view : std::initializer_list<std::shared_ptr<ui::View>> { title, hint, field })
        shown.window->addSubview(view);
    if (!shown.show()) {
        state.SkipWithError("no desktop window");
        return;
    }
    field->becomeFirstResponder();
    shown.desktop->drawFrame();
    typeKeysAndDraw(state, *shown.desktop);
}
BENCHMARK(BM_KeyTypedIntoANativeField)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);


// A page's making as the making thread does it (parsed, styled, laid out
// once, its press index and paint culling made), for instructions counted
// side by side with another build (callgrind, --toggle-collect on this).
// Arguments: 0 the tab's page, else the kilobytes of an article, English
// with a link in every paragraph (second argument 0) or Chinese (1).
void BM_WebPageMaking(benchmark::State& state)
{
    const std::string html = state.range(0) == 0 ? tabPage()
        : state.range(1) == 0                     ? linkedArticle(std::size_t(state.range(0)) * 1024)
                                                  : article(std::size_t(state.range(0)) * 1024);
    for (auto _ : state) {
        ui::WebPage page(html, "http://127.0.0.1/article", nullptr);
        page.layout(kWidth, kHeight);
        benchmark::DoNotOptimize(page.height());
    }
}
BENCHMARK(BM_WebPageMaking)
    ->Args({ 0, 0 })->Args({ 20, 0 })->Args({ 200, 0 })->Args({ 1250, 0 })->Args({ 200, 1 })
    ->Iterations(2)->Unit(benchmark::kMillisecond);

// One paragraph of English words, `bytes` long.
std::string oneParagraph(std::size_t bytes)
{
    std::string html = "<html><body><p>";
    for (int n = 0; html.size() < bytes; ++n)
        html += ns::format("word%d gold ", n % 1000);
    return html + "</p></body></html>";
}

// The linked article with `inside` put at the end of each paragraph.
std::string eachParagraphWith(std::size_t bytes, const std::string& inside, const std::string& paragraph = "<p>")
{
    std::string html = linkedArticle(bytes);
    for (std::size_t at = 0; (at = html.find("</p>", at)) != std::string::npos; at += inside.size() + 4)
        html.insert(at, inside);
    for (std::size_t at = 0; paragraph != "<p>" && (at = html.find("<p>", at)) != std::string::npos;
         at += paragraph.size())
        html.replace(at, 3, paragraph);
    return html;
}

// The article with its body in a table that starts with `open` and ends
// with `close`, each paragraph a row that starts with `row` and ends with
// `rowEnd`.
std::string asTableRows(std::string html, const std::string& open, const std::string& close, const std::string& row,
    const std::string& rowEnd)
{
    for (std::size_t at = 0; (at = html.find("<p>", at)) != std::string::npos; at += row.size())
        html.replace(at, 3, row);
    for (std::size_t at = 0; (at = html.find("</p>", at)) != std::string::npos; at += rowEnd.size())
        html.replace(at, 4, rowEnd);
    html.replace(html.find("<body>"), 6, "<body>" + open);
    html.replace(html.find("</body>"), 7, close + "</body>");
    return html;
}

// A page of each family the frames are timed on: 0 an English article with a
// link in every paragraph, 1 a Chinese one, 2 the English one under a fixed
// menu, 3 the English one laid out as the rows of one table, 4 the English
// one with a block of negative margins in each paragraph, 5 a form of text
// fields (about 32,000 in 1.25 MB), 6 the English one with an absolute box
// far below each paragraph, 7 with a relative box moved far down in each
// paragraph, 8 sibling blocks of a few words (about 65,000 in 1.25 MB), 9
// one paragraph of words (at 1 MB just under the size whose text is made
// compact), 10 the English one laid out as the rows of a table made so by
// its style sheet alone.
std::string framedPage(std::int64_t kind, std::size_t bytes)
{
    switch (kind) {
    case 1:
        return article(bytes);
    case 2:
        return "<div style='position:fixed;top:0;left:0;width:320px;height:40px;background:#c62828'>"
               "<a href='/menu' style='color:#fff'>菜单</a></div>"
            + linkedArticle(bytes);
    case 3:
        return asTableRows(linkedArticle(bytes), "<table>", "</table>", "<tr><td>", "</td></tr>");
    case 4:
        return eachParagraphWith(
            bytes, "<span style='display:block;margin:-40px 0 0 -8px;color:#888'>note</span>");
    case 5: {
        std::string html = "<html><body><form action='/send'>";
        for (int n = 0; html.size() < bytes; ++n)
            html += ns::format("<p>F%d <input type='text' name='f%d'></p>", n, n);
        return html + "</form></body></html>";
    }
    case 6:
        return eachParagraphWith(
            bytes, "<span style='position:absolute;left:0;top:6000px'>&dagger;</span>", "<p style='position:relative'>");
    case 7:
        return eachParagraphWith(bytes, "<span style='position:relative;top:6000px'>&dagger;</span>");
    case 8: {
        std::string html = "<html><body>";
        for (int n = 0; html.size() < bytes; ++n)
            html += ns::format("<div>w %d</div>", n);
        return html + "</body></html>";
    }
    case 9:
        return oneParagraph(bytes);
    case 10:
        return asTableRows(linkedArticle(bytes),
            "<style>.t{display:table}.r{display:table-row}.c{display:table-cell}</style><div class='t'>", "</div>",
            "<div class='r'><div class='c'>", "</div></div>");
    default:
        return linkedArticle(bytes);
    }
}

// Runs the main loop until `done`, counting into `spent` the main thread's
// processor time in the turns that changed what the web view shows or
// asked for a frame (the layouts, swaps and frames a making's end brings).
// Not the turns that only waited for the making (the desktop's event pump,
// 0.1 ms each, 5 ms a second of it; on a loaded machine, each a wait of
// its own for the processor): no person waits for them. Ends too once
// nothing has been in flight for a quarter of a second (a making given up
// swaps nothing in).
void runCountingWork(const ui::WebView& web, const std::function<bool()>& done, double& spent)
{
    auto& loop = ns::RunLoop::main();
    auto shown = [&] {
        const ui::WebPage* page = web.page();
        return std::tuple(web.isLoading(), page, page ? page->width() : 0.0, ui::DisplayChanges::count(),
            ui::DisplayChanges::isPending());
    };
    std::optional<std::chrono::steady_clock::time_point> quietSince;
    while (!done()) {
        const auto now = std::chrono::steady_clock::now();
        if (ns::InFlight::count() > 0)
            quietSince.reset();
        else if (!quietSince)
            quietSince = now;
        else if (now - *quietSince > std::chrono::milliseconds(250))
            return;
        const auto before = shown();
        const double started = threadProcessorSeconds();
        loop.runOnce(0.01);
        const double took = threadProcessorSeconds() - started;
        if (shown() != before)
            spent += took;
    }
}

// What a person waits for on the main thread, frames included, as the
// desktop window draws them (its own frames, at the pace of the display,
// and one more asked for after the work): the first frame of a page after
// its load (the load's main-loop turns, and the frame: its first tile
// painted), a relayout at a new width with its frames (laid out on the
// loop, or made again away and swapped in at a later layout, with the
// frame after the swap), a frame that leaves the tile (a new one painted),
// and a wheel step with its frame (a drag of four moves, down and up in
// turn). The main thread's processor time, in the loop's turns that
// changed what the view shows (runCountingWork); the 20 KB page of each family
// is the baseline the others are held to. Arguments: the family
// (framedPage), the kilobytes, and what is timed: 0 the first frame after
// a load, 1 a relayout with its frames, 2 a new tile, 3 a wheel step.
void BM_WebPageFrames(benchmark::State& state)
{
    // Kept to the process's end, never destroyed after the desktop's own
    // statics (which freed it twice at exit).
    static std::unique_ptr<ShownWebPage>& shown = *new std::unique_ptr<ShownWebPage>;
    static std::pair<std::int64_t, std::int64_t> of;
    const std::string html = framedPage(state.range(0), std::size_t(state.range(1)) * 1024);
    const std::string url = "http://127.0.0.1/article";
    ui::WebView::setPageMakingTimeout(120);
    auto& loop = ns::RunLoop::main();
    if (!shown || of != std::pair(state.range(0), state.range(1))) {
        shown.reset();
        loop.runUntil([] { return false; }, 0.5);  // the page let go is freed
        shown = std::make_unique<ShownWebPage>();
        of = { state.range(0), state.range(1) };
        if (auto error = shown->show([&](ui::WebView& web) { web.loadHTMLString(html, url); }, ""); !error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    if (!shown->web->page()) {
        state.SkipWithError("the page was not made");
        return;
    }
    auto& web = *shown->web;
    auto& desktop = *shown->shown.desktop;
    double width = kWidth, direction = 1;
    bool fine = true;
    int notSwapped = 0;
    double moved = 0;  // points the wheel steps scrolled
    int stillSteps = 0;  // wheel steps that scrolled nothing: timed no scroll
    std::vector<double> each;  // each iteration's time
    for (auto _ : state) {
        double spent = 0;
        auto timed = [&](const std::function<void()>& work) {
            const double before = threadProcessorSeconds();
            work();
            spent += threadProcessorSeconds() - before;
        };
        switch (state.range(2)) {
        case 0: {
            // The load, and the turn that hands its markup to the making.
            // The markup is moved in, as a fetched body is: the copy kept
            // for the next iteration is this benchmark's work, not the
            // view's (on a large page, most of the first frame's time).
            std::string given = html;
            timed([&] {
                web.loadHTMLString(std::move(given), url);
                loop.runOnce(0);
            });
            runCountingWork(web, [&] { return !web.isLoading(); }, spent);
            fine = fine && web.page();
            timed([&] { desktop.drawFrame(); });
            break;
        }
        case 1: {
            width = width == kWidth ? kWidth - 20 : kWidth;
            timed([&] {
                web.setFrame({ 0, 0, width, kHeight });
                desktop.drawFrame();
            });
            // A page made again away is swapped in at the layout after it
            // is made, which a frame of the desktop's own draws.
            auto atWidth = [&] { return (web.page() && std::abs(web.page()->width() - width) < 1) || web.loadFailed(); };
            runCountingWork(web, atWidth, spent);
            // A making given up leaves the page shown as it was laid out.
            notSwapped += atWidth() ? 0 : 1;
            timed([&] { desktop.drawFrame(); });
            break;
        }
        case 2: {
            const double end = web.page()->height() - kHeight;
            double offset = web.contentOffset().y + ui::WebPage::kTileScreens * kHeight;
            timed([&] {
                web.setContentOffset({ 0, offset > end ? 0 : offset });
                desktop.drawFrame();
            });
            break;
        }
        default: {
            // The middle of what shows: the view's bounds start at its
            // content offset, so a fixed point of them leaves the window
            // once the page is scrolled past half a screen.
            const ui::Point at = web.convertPointToWindow(web.bounds().mid());
            const double from = web.contentOffset().y;
            timed([&] {
                shown->shown.window->drag(
                    at, { at.x, at.y + direction * desktop::EventTranslator::kPointsPerWheelStep }, 4);
                desktop.drawFrame();
            });
            // Down the page, and up again at its end.
            const double offset = web.contentOffset().y;
            moved += std::abs(offset - from);
            stillSteps += offset == from ? 1 : 0;
            if (offset <= 0 || offset >= web.page()->height() - kHeight - 1)
                direction = -direction;
            break;
        }
        }
        state.SetIterationTime(spent);
        each.push_back(spent);
    }
    // The mean (the time) of a few iterations moves with one of them: a
    // small page whose layout takes about kMainThreadLayout is laid out on
    // the loop at one width and made away at the next. The median is what
    // an iteration costs, the longest what a person waited at worst.
    std::sort(each.begin(), each.end());
    if (!each.empty()) {
        state.counters["median_ms"] = (each[(each.size() - 1) / 2] + each[each.size() / 2]) / 2 * 1000;
        state.counters["max_ms"] = each.back() * 1000;
    }
    if (!fine)
        state.SkipWithError("the page was not made again");
    state.counters["pageHeight"] = web.page() ? web.page()->height() : 0;
    if (state.range(2) == 1)
        state.counters["notSwapped"] = notSwapped;
    if (state.range(2) == 3) {
        state.counters["moved"] = benchmark::Counter(moved, benchmark::Counter::kAvgIterations);
        if (stillSteps > 0)
            state.SkipWithError("a wheel step scrolled nothing");
    }
}
// The first frame after a load makes the page each time: a few turns.
// The turns that hand a page's markup over to its making, as a fetched
// body is handed over (moved, not copied): the main thread's processor
// time, with the 20 KB page as the baseline. A copy of the markup there
// grows with the page; the hand-over should not.
void BM_WebPageHandOver(benchmark::State& state)
{
    const std::string html = linkedArticle(std::size_t(state.range(0)) * 1024);
    auto web = std::make_shared<ui::WebView>(ui::Rect { 0, 0, kWidth, kHeight });
    auto& loop = ns::RunLoop::main();
    for (auto _ : state) {
        std::string given = html;
        const double before = threadProcessorSeconds();
        web->loadHTMLString(std::move(given), "http://127.0.0.1/article");
        // The load's turn, and the one that hands the markup over.
        loop.runOnce(0);
        loop.runOnce(0);
        state.SetIterationTime(threadProcessorSeconds() - before);
        if (!web->isLoading())
            state.SkipWithError("the page was not being made");
        web->stopLoading();
        loop.runUntil([] { return false; }, 0.05);  // the making stopped is let go
    }
}
BENCHMARK(BM_WebPageHandOver)->Arg(20)->Arg(1250)->Arg(2048)->Iterations(30)->UseManualTime()->Unit(
    benchmark::kMillisecond);

BENCHMARK(BM_WebPageFrames)
    ->ArgsProduct({ { 0, 1 }, { 20, 200, 1250, 2048 }, { 0 } })
    ->ArgsProduct({ { 2, 3, 4, 5, 6, 7, 8, 10 }, { 20, 1250 }, { 0 } })
    ->ArgsProduct({ { 9 }, { 20, 1024 }, { 0 } })
    ->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebPageFrames)
    ->ArgsProduct({ { 0, 1 }, { 20, 200, 1250, 2048 }, { 1, 2, 3 } })
    ->ArgsProduct({ { 2, 3, 4, 5, 6, 7, 8, 10 }, { 20, 1250 }, { 1, 2, 3 } })
    ->ArgsProduct({ { 9 }, { 20, 1024 }, { 1, 2, 3 } })
    ->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
